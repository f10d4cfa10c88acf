#pragma once

#include "applib/application/views/View.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"

#include <QString>

#include <memory>

namespace kestro {

class AccountField;
class ActionButton;
class Bitmap;
class ForgotPasswordModal;
class IconImage;
class TextField;
class UIComponent;
class WelcomeController;

// The app's first screen. It takes over from the start-up splash with the same
// picture, shows the maker's logo and copyright line and, when the stored
// session is not valid, the sign-in box: "Continue with Facebook" and the
// e-mail field. It hands every sign-in to the welcome controller, opens the
// "Account Exists" dialog after a refused e-mail sign-in and the "New
// Password" dialog after a confirmed reset link, slides up while the on-screen
// keyboard is open, and fades its content out while a sign-in runs.
class WelcomeView : public View {
public:
    static inline const QString IMAGE_URL = QStringLiteral("images/splash.png");
    static inline const QString LOGO_URL = QStringLiteral("images/logo.svg");
    static inline const QString COPYRIGHT = QStringLiteral("\u00A9 Halvane. All rights reserved.");
    static inline const QString EMAIL_HINT = QStringLiteral("Your email");
    static constexpr double LOGIN_BOX_HEIGHT = 525;
    static constexpr double FADE_STEP = 0.05;
    static constexpr int BUILD_LOGIN_MS = 500;
    static constexpr int SHOW_FIELD_MS = 100;
    static constexpr int SIGN_IN_FADE_MS = 20;
    static constexpr int SLIDE_UP_MS = 950;
    static constexpr double SLIDE_UP = 220;
    static constexpr int PAGE_MS = 275;
    static constexpr int PAGE_FIELD_MS = 300;
    static constexpr int KEYBOARD_QUIET_MS = 1000;

    explicit WelcomeView(WelcomeController *controller);
    ~WelcomeView() override;

    WelcomeController *welcome() const;

    void buildView() override;
    void dispose() override;

    void showLogin();
    void buildLogin();
    void hidePreloader();
    void fadeIn();
    void fadeOut();
    void fade();
    // After a failed Facebook sign-in: the screen comes back with its field.
    void signInFailed();
    void signInByEmail(const QString &email);
    void showPasswordModal();
    void showUpdatePassword();

    // The e-mail field, or null before the sign-in box exists.
    AccountField *textArea() const { return _textArea.get(); }
    UIComponent *loginBox() const { return _loginBox.get(); }
    ActionButton *facebookButton() const { return _facebookButton.get(); }
    Bitmap *splashImage() const { return _image.get(); }
    IconImage *logo() const { return _logo.get(); }
    TextField *logoLabel() const { return _logoLabel.get(); }
    std::shared_ptr<ForgotPasswordModal> passwordModal() const { return _passwordModal.lock(); }
    bool isFading() const { return _timer != 0; }

private:
    void onSplashLoaded(QImage image);
    void onEmailSignIn(int code);
    void onFacebookSelect();
    void fadeOutWhileSigningIn();
    void onPasswordModalClosed();
    void listenToField();
    void stopListeningToField();
    void raisePage();
    void lowerPage();
    void movePage(double top);
    void stopFade();
    void fadeOutStep();
    void addAlpha(double step);
    std::shared_ptr<TextField> label(const QString &text, double size, double width);

    std::shared_ptr<Bitmap> _image;
    std::shared_ptr<IconImage> _logo;
    std::shared_ptr<TextField> _logoLabel;
    std::shared_ptr<UIComponent> _loginBox;
    std::shared_ptr<ActionButton> _facebookButton;
    std::shared_ptr<TextField> _orLabel;
    std::shared_ptr<TextField> _accountLabel;
    std::shared_ptr<AccountField> _textArea;
    std::weak_ptr<ForgotPasswordModal> _passwordModal;
    Clock::TimerId _timer = 0;
    Clock::TimerId _fieldTimer = 0;
    bool _loginShown = false;
    bool _disposed = false;
    qint64 _keyboardQuietUntil = -1;
    EventDispatcher::Token _facebookToken = 0;
    EventDispatcher::Token _keyboardOpenToken = 0;
    EventDispatcher::Token _keyboardCloseToken = 0;
    EventDispatcher::Token _modalToken = 0;
};

} // namespace kestro
