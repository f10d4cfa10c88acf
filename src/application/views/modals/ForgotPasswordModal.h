#pragma once

#include "PasswordModal.h"

#include "platform/EventDispatcher.h"

#include <QString>

namespace kestro {

class ActionButton;
class TextField;

// "Account Exists": opened when an e-mail sign-in without a password was
// refused. It signs in with the typed password, or, after the alert's "OK",
// asks the server to e-mail a reset link and opens the mail app's inbox.
class ForgotPasswordModal : public PasswordModal {
public:
    static constexpr int SHOW_FIELD_MS = 400;
    static inline const QString INBOX_URL = QStringLiteral("message:inbox");

    ForgotPasswordModal(WelcomeController *controller, const QString &email);

    void buildView() override;
    void dispose() override;

    const QString &email() const { return _email; }
    ActionButton *forgotButton() const { return _forgotButton.get(); }
    TextField *orLabel() const { return _orLabel.get(); }
    TextField *description() const { return _description.get(); }

protected:
    void submit() override;

private:
    void onSignIn(int code);
    void onForgotSelect();
    void sendReset();

    QString _email;
    std::shared_ptr<TextField> _orLabel;
    std::shared_ptr<ActionButton> _forgotButton;
    std::shared_ptr<TextField> _description;
    EventDispatcher::Token _forgotToken = 0;
};

} // namespace kestro
