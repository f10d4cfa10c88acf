/*
 * Lays out the account dialog and carries out the actions of its four buttons. buildView creates
 * the fields, then the buttons, and starts the timer that shows the fields; each button's SELECT
 * runs a listener that picks the action by the button's label. An update leaves through onUpdate
 * and its answer comes back to onUpdated, with _updating holding off a second request in between.
 * close hides the fields before the base class closes, while dispose takes off the listeners and
 * then releases the fields.
 */
#include "SettingsModal.h"

#include "application/controllers/MainController.h"
#include "application/views/EmailRule.h"
#include "application/views/Replies.h"
#include "application/views/controls/AccountField.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/User.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Tips.h"
#include "applib/utilities/Helper.h"
#include "events/AppEvent.h"
#include "managers/KestroService.h"
#include "platform/display/DisplayEvent.h"
#include "platform/textentry/NativeTextInput.h"
#include "platform/urlopen/UrlOpener.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace kestro {

namespace {

// A scale that is zero, negative, infinite or NaN becomes 1, so sizes multiplied by it stay
// usable: 1.5 is kept, 0 gives 1.
double scale()
{
    const double s = Configuration::Instance().getSize().get(QStringLiteral("scale")).toNumber();
    return std::isfinite(s) && s > 0 ? s : 1;
}

// Returns an empty string both when nobody is signed in and when the property is nullish, so a
// caller cannot tell the two apart. The nullish test comes before toString so that no text form of
// a missing value gets into a field.
QString userText(const char *key)
{
    const auto user = ApplicationController::current_user();
    if (!user)
        return QString();
    const Value value = user->getProperty(QLatin1String(key));
    return value.isNullish() ? QString() : value.toString();
}

} // namespace

SettingsModal::SettingsModal(MainController *controller) : Modal(controller)
{
    setName(QStringLiteral("Settings"));
}

// Covers a dialog destroyed without dispose: a pending timer is cancelled and the fields are
// released here too. The field pointers are null if buildView never ran.
SettingsModal::~SettingsModal()
{
    Helper::cancel(_showFields);
    for (const auto &field : {_usernameTextArea, _emailTextArea, _passwordTextArea})
        if (field)
            field->release();
}

MainController *SettingsModal::main() const
{
    // The cast is not checked at run time; it relies on the constructor, which accepts only a
    // MainController.
    return static_cast<MainController *>(controller());
}

QUrl SettingsModal::feedbackURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(FEEDBACK_ADDRESS);
    QUrlQuery query;
    // The subject is percent-encoded before it becomes a query item, so its space travels as %20
    // and the query reads "subject=Kestro%20Feedback".
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(FEEDBACK_SUBJECT)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Needs _inputBox to exist and to have its size, because the field joins it and takes its width
// from it. Anything but a password gets the Email kind, the username included.
std::shared_ptr<AccountField> SettingsModal::makeField(const QString &hint, bool password, double y)
{
    auto field = std::make_shared<AccountField>(hint, password ? AccountField::Kind::Password : AccountField::Kind::Email);
    // Callers give y in the dialog's coordinates, but the field's parent already sits at
    // INPUT_TOP. The second row, at 150 + 75 + 40 = 265, thus lands at 115 inside the box.
    field->setY(y - INPUT_TOP);
    _inputBox->addChild(field);
    field->build(_inputBox->componentWidth(), ROW_HEIGHT);
    return field;
}

// The label is more than a caption: the listener below compares it to choose the action, so a
// changed text must be changed in both places or the button does nothing.
std::shared_ptr<ActionButton> SettingsModal::makeButton(const QString &label, quint32 fill, quint32 text, double y)
{
    const double width = std::round(viewWidth() * 0.9);
    auto button = std::make_shared<ActionButton>(fill, fill, text);
    button->setName(label);
    button->label = label;
    button->fontSize = BUTTON_TEXT;
    button->highlightFillColor = highlightColor;
    button->highlightBorderColor = highlightColor;
    button->highlightTextColor = 0xFFFFFF;
    button->setSize(width, BUTTON_HEIGHT);
    // The face is drawn inset by the border.
    const double inset = button->borderSize - 1.0;
    // Shifting by the inset puts the drawn face, not the edge of the view, at the wanted place:
    // with a borderSize of 4 and y 495, the view goes to 492.
    button->setPosition(std::round((viewWidth() - width) / 2) - inset, y - inset);
    button->buildView();
    const std::weak_ptr<ActionButton> weak = button;
    // The listener holds a bare this, so its token is kept for dispose to remove. The weak pointer
    // lets the token list refer to the button without keeping it alive.
    _buttonTokens.emplace_back(weak, button->addEventListener(QLatin1String(DisplayEvent::SELECT), [this, label](Event &) {
        // Presses that arrive while the dialog is closing are dropped, so no action starts or
        // closes it again.
        if (_closing)
            return;
        if (label == QLatin1String("Update"))
            onUpdate();
        else if (label == QLatin1String("View tutorial"))
            onTutorial();
        else if (label == QLatin1String("Give feedback"))
            onFeedback();
        else if (label == QLatin1String("Log out"))
            onLogout();
    }));
    addChild(button);
    return button;
}

void SettingsModal::buildView()
{
    Modal::buildView();
    // The height is taken from the parent before the layout below reads the view's size. If the
    // parent is missing or no UIComponent, the cast gives null and the height stays as it was.
    if (auto *p = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(parent())))
        setHeight(p->componentHeight());
    const QString email = userText("email");
    const QString username = userText("username");

    const double width = std::round(viewWidth() * 0.9);
    _inputBox = std::make_shared<UIComponent>();
    _inputBox->setName(QStringLiteral("InputBox"));
    // Three rows and the two gaps between them: 3 * 75 + 2 * 40 = 305.
    _inputBox->setSize(width, 3 * ROW_HEIGHT + 2 * ROW_GAP);
    _inputBox->setPosition(std::round((viewWidth() - width) / 2), INPUT_TOP);
    addChild(_inputBox);

    const double textSize = AccountField::TEXT_SIZE * scale();
    _usernameTextArea = makeField(username, false, INPUT_TOP);
    _emailTextArea = makeField(email, false, INPUT_TOP + ROW_HEIGHT + ROW_GAP);
    // The account's own values show as text, not as hints.
    for (AccountField *field : {_usernameTextArea.get(), _emailTextArea.get()}) {
        field->disarmFocus();
        if (NativeTextInput *input = field->input()) {
            // The cast cuts the fraction off: a scaled size of 37.5 becomes 37.
            input->setFontSize(int(textSize));
            input->setColor(0x000000);
            input->setAlign(NativeTextInput::Align::Left);
        }
    }
    _passwordTextArea = makeField(QStringLiteral("Password"), true, INPUT_TOP + 2 * (ROW_HEIGHT + ROW_GAP));
    // The flag is set on the first focus and is not reset here. onUpdate needs it because the hint
    // "Password" has eight characters and would pass the length check if it were read as input.
    if (NativeTextInput *input = _passwordTextArea->input())
        _passwordFocusToken = input->addEventListener(QLatin1String(NativeTextInput::FOCUS_IN),
                                                      [this](Event &) { _passwordTouched = true; });

    // The rows end at 150 + 225 + 80 = 455, which puts the Update button at 495 and its lower edge
    // at 565.
    const double rowsBottom = INPUT_TOP + 3 * ROW_HEIGHT + 2 * ROW_GAP;
    _updateButton = makeButton(QStringLiteral("Update"), 0xFFFFFF, themeColor, rowsBottom + ROW_GAP);

    // The other three buttons are laid out upwards from the bottom, 110 apart: a view 1000 high
    // has them at 875, 765 and 655. They stay clear of the Update button while the view is higher
    // than 565 + 345 = 910.
    const double bottom = viewHeight();
    const double logOutTop = bottom - 125;
    _logoutButton = makeButton(QStringLiteral("Log out"), LOG_OUT_COLOR, 0xFFFFFF, logOutTop);
    _feedbackButton = makeButton(QStringLiteral("Give feedback"), 0xFFFFFF, themeColor,
                                 logOutTop - ROW_GAP - BUTTON_HEIGHT);
    _tutorialButton = makeButton(QStringLiteral("View tutorial"), 0xFFFFFF, themeColor,
                                 logOutTop - 2 * (ROW_GAP + BUTTON_HEIGHT));

    // The id is set to 0 as soon as the timer fires, so a later hideFields or dispose does not
    // cancel a timer that is already spent. The watch ties the callback to the dialog's lifetime.
    _showFields = Helper::sleep(SHOW_FIELDS_MS, [this] {
        _showFields = 0;
        showFields();
    }, watch());
}

void SettingsModal::showFields()
{
    // A dialog closed meanwhile shows nothing.
    if (_closing)
        return;
    for (const auto &field : {_usernameTextArea, _emailTextArea, _passwordTextArea})
        if (field)
            field->show();
}

// The timer is cancelled first; otherwise it could show the fields again after they were hidden.
void SettingsModal::hideFields()
{
    Helper::cancel(_showFields);
    _showFields = 0;
    for (const auto &field : {_usernameTextArea, _emailTextArea, _passwordTextArea})
        if (field)
            field->hide();
}

// Checks the e-mail address, then the password, and stops at the first failure with an alert and
// nothing sent.
void SettingsModal::onUpdate()
{
    const auto user = ApplicationController::current_user();
    if (_updating || !user)
        return;
    const QString email = _emailTextArea ? _emailTextArea->text() : QString();
    if (!EmailRule::accepts(email)) {
        Alert::Instance().show(QStringLiteral("Update Error"), QStringLiteral("Invalid email"));
        return;
    }
    // A field that was never focused counts as empty, and an empty password skips the length
    // check: five characters are refused, six pass.
    const QString password = _passwordTouched && _passwordTextArea ? _passwordTextArea->text() : QString();
    if (!password.isEmpty() && password.size() < MIN_PASSWORD) {
        Alert::Instance().show(QStringLiteral("Update Error"),
                               QStringLiteral("Password must be at least six characters long"));
        return;
    }
    // The username is sent in lower case, so "Anna" goes out as "anna"; the e-mail address goes as
    // typed.
    Value fields = Value::record({{QStringLiteral("email"), email},
                                  {QStringLiteral("username"),
                                   (_usernameTextArea ? _usernameTextArea->text() : QString()).toLower()}});
    // Without a typed password the record has no password entry at all, rather than an empty one.
    if (!password.isEmpty())
        fields.set(QStringLiteral("password"), password);
    // Set only after the checks have passed, so refused input leaves the button usable for another
    // try.
    _updating = true;
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("updateUser")),
                             {Value(user->id()), fields, Value::callback([this, alive](const ValueList &a) {
                                  // The answer can come after the dialog is gone, so the watch is
                                  // tested before this is touched.
                                  if (!alive.expired())
                                      onUpdated(Replies::first(a));
                              })});
}

// Only a record with a true status counts as success. Success is handled before the _closing test,
// so its notice still shows if the user closed the dialog meanwhile, while a refusal is then
// dropped.
void SettingsModal::onUpdated(const Value &answer)
{
    _updating = false;
    if (answer.isRecord() && answer.get(QStringLiteral("status")).toBool()) {
        if (MainController *m = main())
            if (const auto view = m->view())
                view->alert(QStringLiteral("Updated"), false, UPDATED_MS);
        close();
        return;
    }
    if (_closing)
        return;
    Alert::Instance().show(QStringLiteral("Update Error"), QStringLiteral("Username already taken"));
}

void SettingsModal::onTutorial()
{
    // The tip is taken off the seen list before the event goes out, so listeners already find it
    // unseen.
    Tips::Instance().removeSeen(TUTORIAL_TIP_ID);
    // A listener may drop the last reference to this dialog; keep holds it until close has
    // returned.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    AppEvent tutorial(AppEvent::SHOW_TUTORIAL);
    dispatchEvent(tutorial);
    close();
}

void SettingsModal::onFeedback()
{
    UrlOpener::instance().open(feedbackURL());
}

void SettingsModal::onLogout()
{
    // Signing out can tear down the views, so the dialog holds itself until close has returned. It
    // closes even when there is no application controller to tell.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    if (ApplicationController *root = ApplicationController::application()) {
        AuthEvent logout(AuthEvent::LOGOUT);
        logout.resignin = false;
        root->dispatchEvent(logout);
    }
    close();
}

void SettingsModal::close()
{
    hideFields();
    Modal::close();
}

void SettingsModal::dispose()
{
    Helper::cancel(_showFields);
    _showFields = 0;
    // A button that is already gone fails the lock and is passed over. Clearing the list
    // afterwards leaves a second dispose with no tokens to remove.
    for (const auto &[button, token] : _buttonTokens)
        if (auto b = button.lock())
            b->removeEventListener(token);
    _buttonTokens.clear();
    // The focus listener comes off while the field still gives access to its input, so this has to
    // precede the release below.
    if (_passwordTextArea && _passwordTextArea->input())
        _passwordTextArea->input()->removeEventListener(_passwordFocusToken);
    _passwordFocusToken = 0;
    for (const auto &field : {_usernameTextArea, _emailTextArea, _passwordTextArea})
        if (field)
            field->release();
    Modal::dispose();
}

} // namespace kestro
