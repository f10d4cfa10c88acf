#pragma once

#include "applib/application/views/controls/AppButton.h"
#include "platform/Value.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class EditorController;

// A bar button that shows a property's current value as a filled circle in a
// ring over its pill. The values come from a function handed to it (a
// component's live property map, or a kind's current defaults, or none), and
// the button draws again whenever the editor reports "EditorPropertyChanged",
// as well as after its build, every look change and every press it reports.
class PropertyAppBarButton : public AppButton {
public:
    using ValuesSource = std::function<Value()>;

    PropertyAppBarButton(const std::shared_ptr<EditorController> &controller, ValuesSource source);
    ~PropertyAppBarButton() override;

    void buildView() override;
    // The button's disposal, then the end of the subscription.
    void dispose() override;
    virtual void drawColor(bool pressed = false);

    // The circle's box in the button's units (it depends on the size and on
    // whether the help label is shown).
    QRectF circleRect() const;

    // A colour as the stored data writes it: a number, or text "0x…", "0X…",
    // "#…" or decimal; none for anything else.
    static std::optional<quint32> readColour(const Value &value);
    // An opacity from a number or its text, within 0 and 1; 0 for anything that is no number.
    static double readAlpha(const Value &value);

protected:
    void showSelectedState(bool pressed = false) override;
    void handleSelect() override;
    virtual void onPropertyChanged(Event &event);

    // What the circle shows for the source's values: nothing at all (only the
    // pill), the ring alone, or the ring round a fill.
    struct Swatch {
        bool ring = false;
        std::optional<quint32> colour;
        double alpha = 1;
    };
    virtual Swatch swatch(const Value &values) const = 0;

    ValuesSource _propertyMethod;

private:
    void unsubscribe();

    // Held weakly: the editor may go before its bars' buttons.
    std::weak_ptr<EditorController> _editor;
    EventDispatcher::Token _changedToken = 0;
};

} // namespace kestro
