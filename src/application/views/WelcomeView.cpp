#include "WelcomeView.h"

#include "EmailRule.h"
#include "application/controllers/WelcomeController.h"
#include "application/views/controls/AccountField.h"
#include "application/views/modals/ForgotPasswordModal.h"
#include "application/views/modals/UpdatePasswordModal.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/WelcomeScreen.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/textentry/NativeTextInput.h"
#include "platform/tween/DisplayTween.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr quint32 FACEBOOK_BLUE = 0x3B5998;
constexpr quint32 FACEBOOK_PRESSED = 0x2D4373;
// Used for the Facebook button and for the e-mail field, so the two boxes match in height.
constexpr double BUTTON_HEIGHT = 73;
constexpr double BUTTON_TOP = 40;

// Falls back to 1 for a missing, non-finite, zero or negative setting, because callers divide by
// the result.
double appScale()
{
    const double s = Configuration::Instance().getSize().get(QStringLiteral("scale")).toNumber();
    return std::isfinite(s) && s > 0 ? s : 1;
}

} // namespace

WelcomeView::WelcomeView(WelcomeController *controller) : View(controller)
{
    setName(QStringLiteral("WelcomeView"));
}

// Covers a view destroyed without dispose(): the fade, the pending field timer and the field are
// let go here as well.
WelcomeView::~WelcomeView()
{
    stopFade();
    Helper::cancel(_fieldTimer);
    if (_textArea)
        _textArea->release();
}

// The cast holds because the constructor accepts nothing but a WelcomeController. The pointer can
// be null, so callers test it before use.
WelcomeController *WelcomeView::welcome() const
{
    return static_cast<WelcomeController *>(controller());
}

std::shared_ptr<TextField> WelcomeView::label(const QString &text, double size, double width)
{
    auto field = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = size;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;
    field->setDefaultTextFormat(format);
    field->setMouseEnabled(false);
    // The width and format go in before the text, and the height is measured last from the
    // laid-out text: its height rounded up, plus a gutter above and below.
    field->setWidth(width);
    field->setText(text);
    field->setHeight(std::ceil(field->textHeight()) + 2 * TextField::GUTTER);
    return field;
}

// Step 1: the background, and the logo and copyright line, transparent.
void WelcomeView::buildView()
{
    View::buildView();
    const double w = viewWidth(), h = viewHeight();
    graphics().clear();
    graphics().beginFill(highlightColor, 1);
    graphics().drawRect(0, 0, w, h);
    graphics().endFill();

    _logo = std::make_shared<IconImage>();
    _logo->setName(QStringLiteral("Logo"));
    _logo->setMouseEnabled(false);
    _logo->setSize(180, 88);
    _logo->setSource(Value(LOGO_URL));
    _logo->setPosition(w / 2 - 90, h - 50 - 88);
    _logo->setAlpha(0);
    addChild(_logo);

    _logoLabel = label(COPYRIGHT, 22, w);
    // Replaces the measured height from label() so that the line fills exactly the strip reserved
    // under the logo.
    _logoLabel->setHeight(50);
    _logoLabel->setY(h - 50);
    _logoLabel->setAlpha(0);
    addChild(_logoLabel);
}

// Step 2: the splash picture, then the sign-in box.
void WelcomeView::showLogin()
{
    // A repeated call does nothing, so the picture is requested and the sign-in box scheduled
    // once.
    if (_loginShown || _disposed)
        return;
    _loginShown = true;
    _image = std::make_shared<Bitmap>(QImage(), true);
    _image->setName(QStringLiteral("Splash"));
    addChild(_image);
    // The loader may answer after the view has been destroyed. The watch is tested before
    // _disposed, since reading a member of a destroyed view would itself be invalid.
    const Lifetime::Watch alive = watch();
    WelcomeScreen::resourceLoader()(IMAGE_URL, [this, alive](QImage image) {
        if (!alive.expired() && !_disposed)
            onSplashLoaded(std::move(image));
    });
}

void WelcomeView::onSplashLoaded(QImage image)
{
    hidePreloader();
    _image->setBitmapData(std::move(image));
    // Where the start-up splash stands: it works in stage pixels, this screen
    // in logical units.
    const Stage *s = stage();
    const double stageWidth = s ? s->stageWidth() : viewWidth() * appScale();
    const double stageHeight = s ? s->stageHeight() : viewHeight() * appScale();
    // Converts stage pixels to logical units: a placement of y = 300 at scale 2 becomes 150 here.
    const double top = WelcomeScreen::placement(stageWidth, stageHeight).y / appScale();
    _image->setPosition(viewWidth() / 2 - _image->width() / 2, top);
    // The picture starts where the splash stood and travels SLIDE_UP units upwards. The slide
    // lasts 950 ms while the box is built after 500 ms, so the fade-in begins with the picture
    // still moving.
    if (auto slide = DisplayTween::create(_image, QStringLiteral("y"), top - SLIDE_UP, SLIDE_UP_MS))
        slide->start();
    Helper::sleep(
        BUILD_LOGIN_MS,
        [this] {
            if (_disposed)
                return;
            buildLogin();
            fadeIn();
            // The field follows the fade's start by SHOW_FIELD_MS. The id is kept so that movePage
            // or dispose can cancel the wait.
            _fieldTimer = Helper::sleep(
                SHOW_FIELD_MS,
                [this] {
                    // The timer has fired, so its id is dropped before anything else. A sign-in
                    // already running keeps the field hidden.
                    _fieldTimer = 0;
                    const WelcomeController *controller = welcome();
                    if (!_disposed && _textArea && !(controller && controller->isSigningIn()))
                        _textArea->show();
                },
                watch());
        },
        watch());
}

// Step 3: the sign-in box, transparent until the fade brings it in.
void WelcomeView::buildLogin()
{
    // The box is built once; a second build would replace the members while the first box was
    // still a child of the view.
    if (_loginBox)
        return;
    const double w = viewWidth();
    _loginBox = std::make_shared<UIComponent>();
    _loginBox->setName(QStringLiteral("LoginBox"));
    _loginBox->setSize(w, LOGIN_BOX_HEIGHT);
    _loginBox->setY(viewHeight() - LOGIN_BOX_HEIGHT);
    _loginBox->setAlpha(0);
    addChild(_loginBox);

    // For w = 640 the button is 544 wide and left is 48. Both are rounded to whole units, and the
    // e-mail field reuses them.
    const double buttonWidth = std::round(w * 0.85);
    const double left = std::round((w - buttonWidth) / 2);
    _facebookButton = std::make_shared<ActionButton>(FACEBOOK_BLUE, FACEBOOK_BLUE, 0xFFFFFF);
    _facebookButton->setName(QStringLiteral("Facebook"));
    _facebookButton->label = QStringLiteral("Continue with Facebook");
    _facebookButton->fontSize = 30;
    _facebookButton->borderAlpha = 0;
    _facebookButton->highlightFillColor = FACEBOOK_PRESSED;
    _facebookButton->highlightBorderColor = FACEBOOK_PRESSED;
    _facebookButton->highlightTextColor = 0xFFFFFF;
    _facebookButton->setSize(buttonWidth, BUTTON_HEIGHT);
    // The button draws its face inset by its border: set off so that it lines
    // up with the e-mail box below.
    const double inset = _facebookButton->borderSize - 1.0;
    // With a borderSize of 3 the inset is 2, which places the button at left - 2 and 38.
    _facebookButton->setPosition(left - inset, BUTTON_TOP - inset);
    _facebookButton->buildView();
    _facebookToken = _facebookButton->addEventListener(QLatin1String(DisplayEvent::SELECT),
                                                       [this](Event &) { onFacebookSelect(); });
    _loginBox->addChild(_facebookButton);

    _orLabel = label(QStringLiteral("OR"), 30, w);
    // Comes to 143: the button's top of 40, its height of 73 and a gap of 30. The field and the
    // note below are stacked from here by the actual heights.
    _orLabel->setY(BUTTON_TOP + BUTTON_HEIGHT + 30);
    _loginBox->addChild(_orLabel);

    _textArea = std::make_shared<AccountField>(EMAIL_HINT, AccountField::Kind::Email);
    _textArea->setName(QStringLiteral("EmailBox"));
    _textArea->setPosition(left, _orLabel->y() + _orLabel->boxHeight());
    _loginBox->addChild(_textArea);
    _textArea->build(buttonWidth, BUTTON_HEIGHT);
    // The sign-in is started before the page is lowered. lowerPage hides the field and brings it
    // back after a delay only if no sign-in is running by then, so an accepted address leaves it
    // hidden and a rejected one gets it back.
    _textArea->setCommitHandler([this] {
        signInByEmail(_textArea->text());
        lowerPage();
    });
    listenToField();

    _accountLabel = label(QStringLiteral("creates an account if one doesn't already exist"), 28, w);
    // label() measured the text before wrapping was on, so the height is taken again once the
    // lines can break.
    _accountLabel->setWordWrap(true);
    _accountLabel->setMultiline(true);
    _accountLabel->setHeight(std::ceil(_accountLabel->textHeight()) + 2 * TextField::GUTTER);
    _accountLabel->setY(_textArea->y() + _textArea->componentHeight() + 10);
    _loginBox->addChild(_accountLabel);
}

// Subscribes to the field's keyboard events at most once: a non-zero _keyboardOpenToken means the
// listeners are in place. Called when the box is built and again when the password dialog closes.
void WelcomeView::listenToField()
{
    NativeTextInput *input = _textArea ? _textArea->input() : nullptr;
    if (!input || _keyboardOpenToken)
        return;
    _textArea->armFocus();
    _keyboardOpenToken = input->addEventListener(QLatin1String(NativeTextInput::SOFT_KEYBOARD_ACTIVATE),
                                                 [this](Event &) { raisePage(); });
    _keyboardCloseToken = input->addEventListener(QLatin1String(NativeTextInput::SOFT_KEYBOARD_DEACTIVATE), [this](Event &) {
        // A close the user made silences the closes of the next second.
        const qint64 now = Clock::instance().now();
        // A close at 5000 ms lowers the page and sets the limit to 6000: another at 5400 is
        // dropped, one at 6000 counts again. The initial limit of -1 lets the first close through.
        if (now < _keyboardQuietUntil)
            return;
        _keyboardQuietUntil = now + KEYBOARD_QUIET_MS;
        lowerPage();
    });
}

// Undoes listenToField. Zeroing the tokens is what allows a later listenToField to subscribe
// again.
void WelcomeView::stopListeningToField()
{
    if (!_textArea)
        return;
    _textArea->disarmFocus();
    if (NativeTextInput *input = _textArea->input()) {
        input->removeEventListener(_keyboardOpenToken);
        input->removeEventListener(_keyboardCloseToken);
    }
    _keyboardOpenToken = _keyboardCloseToken = 0;
}

void WelcomeView::onFacebookSelect()
{
    WelcomeController *controller = welcome();
    // A press during a running sign-in is ignored, so two requests never overlap from here.
    if (!controller || controller->isSigningIn() || _disposed)
        return;
    controller->signInFacebook();
    fadeOutWhileSigningIn();
}

// Asks the controller after a short delay instead of fading at once. Fading out after a quick
// answer would hide a screen that signInFailed or onEmailSignIn had just brought back.
void WelcomeView::fadeOutWhileSigningIn()
{
    // A sign-in answered within the delay has faded the screen back in already.
    Helper::sleep(
        SIGN_IN_FADE_MS,
        [this] {
            const WelcomeController *controller = welcome();
            if (controller && controller->isSigningIn())
                fadeOut();
        },
        watch());
}

// Step 6.
void WelcomeView::signInByEmail(const QString &email)
{
    WelcomeController *controller = welcome();
    if (!controller || controller->isSigningIn() || _disposed)
        return;
    // An address that fails the rule stops here with an alert: no request goes out and no fade
    // starts.
    if (!EmailRule::accepts(email)) {
        Alert::Instance().show(QStringLiteral("Sign in"), QStringLiteral("Invalid email"));
        return;
    }
    // The answer may arrive after the view is gone, so the watch is tested before any member is
    // used.
    const Lifetime::Watch alive = watch();
    controller->signInEmail(email, QString(), [this, alive](int code) {
        if (!alive.expired())
            onEmailSignIn(code);
    });
    fadeOutWhileSigningIn();
}

// Step 7: a refusal means the account exists; a request that never reached
// the server says so instead.
void WelcomeView::onEmailSignIn(int code)
{
    // Success needs no work here. Of the other codes, UNREACHABLE restores the screen and its
    // field, and the rest open the password dialog.
    if (_disposed || code == Auth::SUCCESS)
        return;
    if (code == Auth::UNREACHABLE) {
        Alert::Instance().show(QStringLiteral("Sign in"), WelcomeController::CONNECTION_MESSAGE);
        signInFailed();
        return;
    }
    showPasswordModal();
    // The content may have faded out while the request ran. Only the alpha returns; the field was
    // hidden for the dialog and stays so until that closes.
    fadeIn();
}

// Brings the content back after a failure. The field is shown only when no password dialog is
// alive, since it would otherwise appear along with the dialog.
void WelcomeView::signInFailed()
{
    if (_disposed)
        return;
    fadeIn();
    if (_textArea && !_passwordModal.lock())
        _textArea->show();
}

// Step 8.
void WelcomeView::showPasswordModal()
{
    if (_disposed)
        return;
    // The field is hidden and its listeners removed before the dialog opens, so its keyboard
    // events cannot move the page behind the dialog. Its text is still read to hand the typed
    // address on.
    if (_textArea)
        _textArea->hide();
    stopListeningToField();
    auto modal = std::make_shared<ForgotPasswordModal>(welcome(), _textArea ? _textArea->text() : QString());
    _modalToken = modal->addEventListener(FormEvent::CLOSED, [this](Event &) { onPasswordModalClosed(); });
    // Held weakly, so lock() doubles as the test for a dialog that is still alive.
    _passwordModal = modal;
    addModal(modal);
    if (WelcomeController *controller = welcome())
        controller->clearReset();
}

// Reverses what showPasswordModal did to the field. During dispose it returns at once, because
// _disposed is set before the dialog is closed.
void WelcomeView::onPasswordModalClosed()
{
    _modalToken = 0;
    if (_disposed || !_textArea)
        return;
    _textArea->show();
    listenToField();
}

// Step 9.
void WelcomeView::raisePage()
{
    // Moves up by a quarter of the height less 50: a view 1000 high goes to y = -200.
    movePage(-(viewHeight() / 4) + 50);
}

void WelcomeView::lowerPage()
{
    movePage(0);
}

// Slides the whole view while the field is hidden, then shows the field after PAGE_FIELD_MS, 25 ms
// longer than the slide. A second move cancels the earlier wait, so the field does not return in
// mid-slide. shared_from_this() requires the view to be owned by a shared_ptr.
void WelcomeView::movePage(double top)
{
    if (auto tween = DisplayTween::create(shared_from_this(), QStringLiteral("y"), top, PAGE_MS))
        tween->start();
    if (!_textArea)
        return;
    _textArea->hide();
    Helper::cancel(_fieldTimer);
    _fieldTimer = Helper::sleep(
        PAGE_FIELD_MS,
        [this] {
            _fieldTimer = 0;
            // Not over a screen that fades for a sign-in, nor under a dialog.
            const WelcomeController *controller = welcome();
            if (_disposed || !_textArea || (controller && controller->isSigningIn()) || _passwordModal.lock())
                return;
            _textArea->show();
        },
        watch());
}

// Step 10.
void WelcomeView::stopFade()
{
    if (_timer)
        Clock::instance().cancel(_timer);
    // isFading() reads this id, so zero also reports that no fade is running.
    _timer = 0;
}

void WelcomeView::addAlpha(double step)
{
    for (DisplayObject *part : {static_cast<DisplayObject *>(_logo.get()), static_cast<DisplayObject *>(_logoLabel.get()),
                                static_cast<DisplayObject *>(_loginBox.get())})
        if (part)
            part->setAlpha(std::clamp(part->alpha() + step, 0.0, 1.0));
}

// Replaces any running fade with a repeating timer that ends once the logo is opaque. The logo
// sets the pace for the other parts; from 0 at 0.05 a tick it takes about twenty ticks.
void WelcomeView::fadeIn()
{
    stopFade();
    _timer = Clock::instance().start(
        1, true,
        [this] {
            if (_logo && _logo->alpha() < 1) {
                if (_image && _image->alpha() < 1)
                    _image->setAlpha(std::min(1.0, _image->alpha() + FADE_STEP));
                addAlpha(FADE_STEP);
                return;
            }
            stopFade();
        },
        watch());
}

// One tick of a fade-out, paced by the splash picture: when that is missing or at 0 the fade ends.
// The field is hidden on each tick, so a show() that lands during the fade is undone.
void WelcomeView::fadeOutStep()
{
    if (_image && _image->alpha() > 0) {
        _image->setAlpha(std::max(0.0, _image->alpha() - FADE_STEP));
        addAlpha(-FADE_STEP);
        if (_textArea)
            _textArea->hide();
        return;
    }
    stopFade();
    if (_textArea)
        _textArea->hide();
}

// Hides the field at once, while fade() leaves that to its first tick.
void WelcomeView::fadeOut()
{
    if (_textArea)
        _textArea->hide();
    stopFade();
    _timer = Clock::instance().start(1, true, [this] { fadeOutStep(); }, watch());
}

void WelcomeView::fade()
{
    stopFade();
    _timer = Clock::instance().start(1, true, [this] { fadeOutStep(); }, watch());
}

// Step 11.
void WelcomeView::hidePreloader()
{
    Stage *s = stage();
    if (!s)
        return;
    // Looks among the stage's direct children and takes the first with the splash's name.
    for (const auto &child : s->children()) {
        if (child->name() != WelcomeScreen::NAME)
            continue;
        const std::weak_ptr<WelcomeScreen> splash = std::dynamic_pointer_cast<WelcomeScreen>(child);
        // This timer is not tied to the view's watch, so the splash closes even if this screen
        // goes first. The weak pointer makes it a no-op when the splash has already gone or is of
        // another type.
        Helper::sleep(100, [splash] {
            if (auto screen = splash.lock())
                screen->closeScreen();
        });
        return;
    }
}

// Step 12: on the root view, so it stays once this screen has gone.
void WelcomeView::showUpdatePassword()
{
    if (_textArea)
        _textArea->hide();
    addModal(std::make_shared<UpdatePasswordModal>(welcome()));
}

void WelcomeView::dispose()
{
    // Set first, because closing the dialog below can call onPasswordModalClosed, which would
    // otherwise show the field and subscribe to it again.
    _disposed = true;
    stopFade();
    Helper::cancel(_fieldTimer);
    _fieldTimer = 0;
    if (_facebookButton)
        _facebookButton->removeEventListener(_facebookToken);
    _facebookToken = 0;
    // Comes before release(), because the listeners are reached through the field's input().
    stopListeningToField();
    if (_textArea)
        _textArea->release();
    // The "Account Exists" dialog belongs to the sign-in stage: once the
    // screen has gone (a reset link signed in meanwhile) it would offer a
    // sign-in over the board.
    if (auto modal = _passwordModal.lock())
        modal->close();
    _passwordModal.reset();
    View::dispose();
}

} // namespace kestro
