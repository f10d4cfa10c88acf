#pragma once

#include "Form.h"

namespace kestro {

class ActionButton;
class TextField;

// A short message in a black rounded box across the screen: it fades in,
// stays for its delay and fades out and leaves by itself. A modal tip dims the
// screen and takes every touch; a tapable one hides its box at the first tap
// anywhere; a dismissable one carries a button that sends "FormHide".
class HelperTipForm : public Form {
public:
    // A delay that never ends the tip.
    static constexpr int NEVER = -1;

    HelperTipForm(Controller *controller, const QString &label, bool modal = false, int delay = 750);

    void dispose() override;
    void buildView() override;
    virtual void hideTip();
    virtual void onDismissSelect();
    virtual void onTapClick();
    virtual void onHideFormDelay();

    UIComponent *container() const { return _container.get(); }
    ActionButton *dismissButton() const { return _dismissButton.get(); }
    TextField *textField() const { return _text.get(); }
    int delay() const { return _delay; }
    bool isModalTip() const { return _modal; }

    bool tapable = false;
    bool dismissable = false;
    QString dismissableLabel = QStringLiteral("Dismiss");

protected:
    QString _label;
    int _delay;
    bool _modal;
    std::shared_ptr<UIComponent> _container;
    std::shared_ptr<ActionButton> _dismissButton;
    std::shared_ptr<TextField> _text;

private:
    void stopTapWatch();

    EventDispatcher::Token _tapToken = 0;
    EventDispatcher::Token _dismissToken = 0;
    std::weak_ptr<DisplayObject> _stage;
    Clock::TimerId _hideTimer = 0;
};

} // namespace kestro
