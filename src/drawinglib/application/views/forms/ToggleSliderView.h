#pragma once

#include "SelectView.h"

#include <QHash>

namespace kestro {

class ActionButton;
class AppHSlider;

// A chooser whose buttons pick a kind; each kind carries its own values
// ({id, name} entries in its `slider`), shown on a slider with the chosen
// value's name in large type, and its `sliderLabel` as the title. Taps on the
// view do not close it: its action button answers {id: the kind, option: the
// value at the slider} and then it fades out as a SelectView does. Each kind
// shows again the value it had when the user left it.
class ToggleSliderView : public SelectView {
public:
    ToggleSliderView(Controller *controller, const QString &title, const Value &rows, const QString &actionName,
                     const Value &selectId = Value(), const Value &sliderSelectId = Value());
    ~ToggleSliderView() override;

    void buildView() override;
    void dispose() override;

    // The kind chosen now, and the value id at the slider's position.
    const QString &chosenKind() const { return _kind; }
    Value sliderValueId() const;
    AppHSlider *slider() const { return _slider.get(); }
    TextField *valueLabel() const { return _valueLabel.get(); }
    ActionButton *actionButton() const { return _actionButton.get(); }
    UIComponent *sliderArea() const { return _sliderArea.get(); }

protected:
    void onButtonSelect(AppButton &button, const Value &id) override;
    void onMouseClick(Event &event) override;
    // Shows the chosen kind's values, at the pending value (its first one when none is pending).
    virtual void buildSliderOptions();
    // The action button: the answer, then the fade.
    virtual void onSelect();
    virtual void onSliderValueChange();

    std::shared_ptr<AppHSlider> _slider;
    std::shared_ptr<UIComponent> _sliderArea;
    std::shared_ptr<UIComponent> _band;
    std::shared_ptr<TextField> _valueLabel;
    Value _sliderValues;
    Value _sliderSelect;
    QHash<QString, Value> _lastSelected;
    QString _actionName;
    std::shared_ptr<ActionButton> _actionButton;

private:
    Value entryOf(const QString &kind) const;
    void dropSlider();

    QString _kind;
    Value _kindId;
    EventDispatcher::Token _actionToken = 0;
    EventDispatcher::Token _sliderToken = 0;
};

} // namespace kestro
