#pragma once

#include "applib/application/views/View.h"
#include "platform/input/KeyRoute.h"

namespace kestro {

class AppButton;
class KeyboardEvent;

// A page that covers its parent view, with header buttons, a result status
// and a close that takes it away and tells its owner through "FormClosed".
class Form : public View {
public:
    explicit Form(Controller *controller);
    ~Form() override;

    void buildView() override;
    void dispose() override;

    // The form stack places and slides its forms across through this; a form
    // that stays where its owner put it overrides it. (It stands in for the
    // display object's own setter wherever a form is held as a form.)
    virtual void setX(double x) { View::setX(x); }

    virtual void drawBackground();
    // Takes the form off its parent and sends "FormClosed" with the status;
    // once closing, further calls do nothing.
    virtual void close();
    bool isClosing() const { return _closing; }

    virtual std::shared_ptr<AppButton> buildHeaderRightButton(const QString &name);
    virtual std::shared_ptr<AppButton> buildOkButton();
    virtual std::shared_ptr<AppButton> buildCloseButton();
    virtual std::shared_ptr<AppButton> buildBackButton(const QString &label = QString());
    virtual std::shared_ptr<AppButton> buildButton(const QString &name);

    virtual void onCloseSelect();
    virtual void onKeyDown(KeyboardEvent &event);
    virtual void onClick() {}

    bool status() const { return _status; }
    AppButton *closeButton() const { return _closeButton.get(); }

    bool modal = true;
    double backgroundAlpha;

protected:
    // Sends "FormClosed" with the status on the form.
    void dispatchClosed();
    // Takes the form off its parent, through the parent view's form stack when it has one.
    virtual void leaveParent();
    // Listens on the app-wide key road until close or dispose.
    void listenForKeys();
    void stopListeningForKeys();

    std::shared_ptr<AppButton> _closeButton;
    bool _status = true;
    bool _closing = false;

private:
    EventDispatcher::Token _tapToken = 0;
    EventDispatcher::Token _closeSelectToken = 0;
    EventDispatcher::Token _backSelectToken = 0;
    std::weak_ptr<AppButton> _backButton;
    KeyRoute::Token _keyToken = 0;
};

} // namespace kestro
