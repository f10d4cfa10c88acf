#pragma once

#include "applib/application/views/View.h"
#include "platform/Value.h"

#include <QString>

namespace kestro {

class ActionButton;
class AppHSlider;

// A full-screen chooser of one value ({id, name} entries in slider order) on
// a slider, with the chosen value's name in large type. It fades in; its
// action button answers "FormSelect" with the id at the slider's position,
// and that button or a tap on the backdrop (or its "cancel") fades it out and
// takes it off its parent, from the fade's last step.
class SliderView : public View {
public:
    static constexpr double BACKDROP_ALPHA = 0.92;
    static constexpr double FADE_STEP = 0.4;

    SliderView(Controller *controller, const QString &title, const Value &values, const Value &valueId,
               const QString &actionName);
    ~SliderView() override;

    void buildView() override;
    void dispose() override;
    // Fades out and leaves the parent; later calls do nothing.
    virtual void close();

    bool isClosing() const { return _closing; }
    Value sliderValueId() const;
    AppHSlider *slider() const { return _slider.get(); }
    TextField *valueLabel() const { return _valueLabel.get(); }
    TextField *titleLabel() const { return _titleLabel.get(); }
    TextField *cancelLabel() const { return _cancelLabel.get(); }
    ActionButton *actionButton() const { return _actionButton.get(); }
    UIComponent *backdrop() const { return _backdrop.get(); }

protected:
    virtual void onValueChange();
    virtual void onSelect();
    virtual void onMouseClick(Event &event);

    std::shared_ptr<AppHSlider> _slider;
    QString _title;
    Value _values;
    Value _value;
    std::shared_ptr<TextField> _valueLabel;
    QString _actionName;
    std::shared_ptr<ActionButton> _actionButton;

private:
    std::shared_ptr<UIComponent> _backdrop;
    std::shared_ptr<UIComponent> _band;
    std::shared_ptr<TextField> _titleLabel;
    std::shared_ptr<TextField> _cancelLabel;
    bool _closing = false;
    EventDispatcher::Token _backdropToken = 0;
    EventDispatcher::Token _sliderToken = 0;
    EventDispatcher::Token _actionToken = 0;
};

} // namespace kestro
