/*
 * Builds the lower part of the password dialog under the inherited field: an "OR" line, the reset
 * button and an explanation, each placed from the bottom of the one above. Two paths lead out of
 * it. Go on the field runs submit(), whose result reaches onSignIn(): success closes the dialog,
 * any other code shows an alert and leaves it open for another try. The button runs
 * onForgotSelect(), whose alert leads to sendReset(), which closes the dialog and then calls the
 * server. Callbacks that use the dialog test a lifetime watch first, since they can run after it
 * is destroyed.
 */
#include "ForgotPasswordModal.h"

#include "application/controllers/WelcomeController.h"
#include "application/views/controls/AccountField.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "managers/KestroService.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"
#include "platform/urlopen/UrlOpener.h"

#include <cmath>

namespace kestro {

ForgotPasswordModal::ForgotPasswordModal(WelcomeController *controller, const QString &email)
    : PasswordModal(controller, SHOW_FIELD_MS), _email(email)
{
    setName(QStringLiteral("Account Exists"));
}

void ForgotPasswordModal::buildView()
{
    // Must come first: it creates the field from which fieldBottom() places everything below.
    PasswordModal::buildView();
    const double width = viewWidth();
    const double inner = std::round(width * 0.9);

    TextFormat format;
    format.font = Fonts::family();
    format.size = 30;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;

    _orLabel = std::make_shared<TextField>();
    _orLabel->setDefaultTextFormat(format);
    _orLabel->setMouseEnabled(false);
    _orLabel->setWidth(width);
    _orLabel->setText(QStringLiteral("OR"));
    // Measured only once the width and text are set, as both decide textHeight(); the gutter is
    // added for top and bottom.
    _orLabel->setHeight(std::ceil(_orLabel->textHeight()) + 2 * TextField::GUTTER);
    _orLabel->setY(fieldBottom() + 35);
    addChild(_orLabel);

    _forgotButton = std::make_shared<ActionButton>(0xFFFFFF, 0xFFFFFF, themeColor);
    _forgotButton->setName(QStringLiteral("Forgot Password?"));
    _forgotButton->label = QStringLiteral("Forgot Password?");
    _forgotButton->fontSize = 30;
    _forgotButton->highlightFillColor = highlightColor;
    _forgotButton->highlightBorderColor = highlightColor;
    _forgotButton->highlightTextColor = 0xFFFFFF;
    _forgotButton->setSize(inner, 70);
    const double inset = _forgotButton->borderSize - 1.0; // the face is drawn inset by the border
    // Shifts the button out by the inset so that its visible face, not its box, lines up with the
    // field. For a width of 640, inner is 576 and the margin 32; with a borderSize of 3 the inset
    // is 2, so the button sits at x 30 and its face at 32.
    _forgotButton->setPosition(std::round((width - inner) / 2) - inset, _orLabel->y() + _orLabel->boxHeight() + 10 - inset);
    _forgotButton->buildView();
    _forgotToken = _forgotButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onForgotSelect(); });
    addChild(_forgotButton);

    _description = std::make_shared<TextField>();
    _description->setDefaultTextFormat(format);
    _description->setMouseEnabled(false);
    _description->setWordWrap(true);
    _description->setMultiline(true);
    _description->setWidth(inner);
    _description->setText(Configuration::Instance().isIOS()
                              ? QStringLiteral("The button above will take you to your inbox where you will find a link to reset your password")
                              : QStringLiteral("The button above will send you an email to reset your password."));
    _description->setHeight(std::ceil(_description->textHeight()) + 2 * TextField::GUTTER);
    // Adding the inset back gives the top of the visible face; 70 is its height and 50 the gap
    // below it.
    _description->setPosition(std::round((width - inner) / 2), _forgotButton->y() + inset + 70 + 50);
    addChild(_description);
}

void ForgotPasswordModal::submit()
{
    WelcomeController *controller = welcome();
    if (!controller || controller->isSigningIn())
        return;
    // Set before the call, so that an answer arriving at once still clears it last; set
    // afterwards, it would stay true and block every later Go.
    _submitting = true;
    const Lifetime::Watch alive = watch();
    controller->signInEmail(_email, _textArea ? _textArea->text() : QString(), [this, alive](int code) {
        if (!alive.expired())
            onSignIn(code);
    });
}

void ForgotPasswordModal::onSignIn(int code)
{
    // Cleared for every code, before the early return, so that Go works again after a refused
    // password.
    _submitting = false;
    if (_closing)
        return;
    if (code == Auth::SUCCESS) {
        close();
        return;
    }
    Alert::Instance().show(QStringLiteral("Sign in"), code == Auth::UNREACHABLE ? WelcomeController::CONNECTION_MESSAGE
                                                                                : QStringLiteral("Incorrect password"));
}

void ForgotPasswordModal::onForgotSelect()
{
    if (_closing)
        return;
    const Lifetime::Watch alive = watch();
    Alert::Instance().show(QStringLiteral("Reset Password"),
                           QStringLiteral("You have been emailed a link to reset your passord. This may take a couple minutes."),
                           QStringLiteral("OK"), Value::callback([this, alive](const ValueList &) {
                               // The alert can outlast the dialog, so the watch is tested before
                               // sendReset() reads _email.
                               if (!alive.expired())
                                   sendReset();
                           }));
}

void ForgotPasswordModal::sendReset()
{
    // The request outlives the dialog, which closes first.
    const QString email = _email;
    // The address was copied above because nothing may rely on this object's members once it has
    // closed.
    close();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("resetPassword")),
                             {Value(email), Value::callback([](const ValueList &) {
                                  // Captures nothing from the dialog, so it needs no lifetime
                                  // watch.
                                  const QUrl inbox(INBOX_URL);
                                  UrlOpener &opener = UrlOpener::instance();
                                  if (opener.canOpen(inbox))
                                      opener.open(inbox);
                              })});
}

void ForgotPasswordModal::dispose()
{
    // Null when the dialog is disposed of before it was built.
    if (_forgotButton)
        _forgotButton->removeEventListener(_forgotToken);
    _forgotToken = 0;
    PasswordModal::dispose();
}

} // namespace kestro
