/*
 * Takes the user from launch to a signed-in session. begin() asks the server for the announced
 * version; an older app stops at an update alert, otherwise the stored session is tried and the
 * login form appears if that fails. Facebook, email and a confirmed reset link are the other ways
 * in, and they meet in beginAuthenticated(), which sends AppEvent::BEGIN once. The main controller
 * disposes this one while that event is going out, so late answers are checked against the
 * Lifetime watch and isWaiting() before they act.
 */
#include "WelcomeController.h"

#include "application/models/AppLink.h"
#include "application/views/WelcomeView.h"
#include "application/views/controls/AccountField.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "events/AppEvent.h"
#include "managers/KestroService.h"
#include "platform/urlopen/UrlOpener.h"

namespace kestro {

namespace {

Value arg(const ValueList &args)
{
    return args.empty() ? Value() : args.front();
}

// Maps a missing field to an empty string, so callers can test isEmpty() and need not handle null
// separately.
QString text(const Value &value)
{
    return value.isNullish() ? QString() : value.toString();
}

} // namespace

WelcomeController::WelcomeController() = default;

WelcomeController::~WelcomeController()
{
    cancelFacebookTimer();
    if (_urlToken)
        Invocation::instance().removeListener(_urlToken);
}

std::shared_ptr<WelcomeView> WelcomeController::welcomeView() const
{
    return std::static_pointer_cast<WelcomeView>(_view);
}

void WelcomeController::begin()
{
    auto view = std::make_shared<WelcomeView>(this);
    _view = view;
    if (_parentView) {
        view->setViewSize(_parentView->viewWidth(), _parentView->viewHeight());
        _parentView->addChild(view);
    }
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getVersion")),
                             {Value::callback([this, alive](const ValueList &a) {
                                 if (!alive.expired())
                                     onVersion(arg(a));
                             })});
    // The hub hands a listener the address that launched the app as well as later ones.
    _urlToken = Invocation::instance().addListener([this, alive](const QUrl &url) {
        if (!alive.expired())
            openUrn(url);
    });
}

// ---- the version gate

std::array<qint64, 3> WelcomeController::versionParts(const QString &text)
{
    // Takes the leading digits of up to three dot-separated parts; a missing or non-numeric part
    // counts as 0, so "2.10b" gives {2, 10, 0}. The 15-digit limit keeps each number within
    // qint64, so toLongLong() cannot overflow.
    std::array<qint64, 3> parts{0, 0, 0};
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        const QString piece = pieces.at(i).trimmed();
        int digits = 0;
        while (digits < piece.size() && digits < 15 && piece.at(digits) >= QLatin1Char('0') && piece.at(digits) <= QLatin1Char('9'))
            ++digits;
        parts[size_t(i)] = digits ? piece.left(digits).toLongLong() : 0;
    }
    return parts;
}

bool WelcomeController::isOlder(const QString &own, const QString &announced)
{
    // Arrays compare part by part as numbers: 1.9.3 is older than 1.10 because 9 is less than 10,
    // where a text comparison would say the opposite. 1.2 and 1.2.0 are equal, so neither is
    // older.
    return versionParts(own) < versionParts(announced);
}

void WelcomeController::onVersion(const Value &reply)
{
    if (!isWaiting())
        return;
    const QString device = Configuration::Instance().deviceType();
    // The reply is keyed by device type: for a type x the fields are x_version and x_store_url. A
    // reply that is no record, or lacks the field, leaves announced empty, and the app goes on to
    // the stored session instead of being held up.
    const QString announced = reply.isRecord() ? text(reply.get(device + QStringLiteral("_version"))) : QString();
    if (!announced.isEmpty() && isOlder(Configuration::Instance().version(), announced)) {
        _gated = true;
        Configuration::Instance().setProperty(QStringLiteral("StoreURL"),
                                              text(reply.get(device + QStringLiteral("_store_url"))));
        const Lifetime::Watch alive = watch();
        Alert::Instance().show(QStringLiteral("New version available!"), QStringLiteral("Please update the app to continue."),
                               QStringLiteral("Update"), Value::callback([this, alive](const ValueList &) {
                                   if (!alive.expired())
                                       openUpdate();
                               }));
        return;
    }
    authenticate();
}

void WelcomeController::openUpdate()
{
    // The store address comes from the server: only a web address is opened.
    // Without one the app stays gated and nothing opens.
    const QUrl store(text(Configuration::Instance().getProperty(QStringLiteral("StoreURL"))), QUrl::StrictMode);
    const QString scheme = store.scheme().toLower();
    if (!store.isValid() || store.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Logger::Instance().warn(QStringLiteral("Update: no web address of the store to open"));
        return;
    }
    UrlOpener::instance().open(store);
}

// ---- the stored session

void WelcomeController::authenticate()
{
    if (!isWaiting())
        return;
    // Sign-in calls the client's operations by name: the client registers them.
    KestroService::Instance();
    const Lifetime::Watch alive = watch();
    Auth::Instance().authenticate([this, alive](int code) {
        if (alive.expired() || !isWaiting())
            return;
        auto view = welcomeView();
        if (code == Auth::SUCCESS) {
            if (view)
                view->hidePreloader();
            beginAuthenticated();
        } else if (view) {
            view->showLogin();
        }
    });
}

void WelcomeController::beginAuthenticated()
{
    if (_begun || _disposed)
        return;
    // Set before the event goes out, so a second way in that finishes meanwhile cannot send BEGIN
    // again.
    _begun = true;
    cancelFacebookTimer();
    if (auto view = welcomeView()) {
        view->fadeOut();
        if (AccountField *field = view->textArea())
            field->setText(QString());
    }
    // Sent last, because the main controller's listener disposes this controller during the
    // dispatch.
    AppEvent begin(AppEvent::BEGIN);
    dispatchEvent(begin);
}

// ---- sign-in

void WelcomeController::signInFacebook()
{
    if (_signingIn || !isWaiting())
        return;
    _signingIn = true;
    // The number ties an answer to its attempt. If attempt 1 times out, the counter moves to 2 and
    // a late answer for 1 is dropped; the next try gets 3. The timer starts before the Auth call
    // so that an answer given at once finds it there to cancel.
    const int attempt = ++_facebookAttempt;
    const Lifetime::Watch alive = watch();
    // Some failures of the Facebook step never answer: the screen would stay
    // faded out for good.
    _facebookTimer = Clock::instance().start(
        FACEBOOK_TIMEOUT_MS, false,
        [this, attempt] {
            _facebookTimer = 0;
            if (attempt != _facebookAttempt || !_signingIn)
                return;
            Logger::Instance().warn(QStringLiteral("Facebook sign-in did not answer"));
            ++_facebookAttempt;
            failFacebook();
        },
        alive);
    Auth::Instance().signInFacebook([this, alive, attempt](int code) {
        if (alive.expired() || attempt != _facebookAttempt)
            return;
        onFacebookAnswer(code);
    });
}

void WelcomeController::onFacebookAnswer(int code)
{
    cancelFacebookTimer();
    // The user may have got in another way, for example through a reset link, while Facebook was
    // pending; the answer then just stops the timer and frees the _signingIn flag.
    if (!isWaiting()) {
        _signingIn = false;
        return;
    }
    // A success code without a Facebook token is treated as a failure.
    if (code != Auth::SUCCESS || Auth::Instance().fbAuthToken().isEmpty()) {
        failFacebook();
        return;
    }
    _signingIn = false;
    beginAuthenticated();
}

void WelcomeController::failFacebook()
{
    _signingIn = false;
    if (!isWaiting())
        return;
    if (auto view = welcomeView())
        view->signInFailed();
    Alert::Instance().show(QStringLiteral("Sign in"), QStringLiteral("Facebook has encountered an error."));
}

void WelcomeController::cancelFacebookTimer()
{
    if (_facebookTimer)
        Clock::instance().cancel(_facebookTimer);
    _facebookTimer = 0;
}

void WelcomeController::signInEmail(const QString &address, const QString &password, std::function<void(int)> callback)
{
    // Shares _signingIn with the Facebook path, so one attempt runs at a time; a refused call
    // returns without running the callback.
    if (_signingIn || !isWaiting())
        return;
    _signingIn = true;
    const Lifetime::Watch alive = watch();
    Auth::Instance().signInEmail(address, password, [this, alive, callback](int code) {
        if (alive.expired())
            return;
        _signingIn = false;
        if (!isWaiting())
            return;
        // The caller hears the code before BEGIN goes out, while this controller is not yet
        // disposed.
        if (callback)
            callback(code);
        if (code == Auth::SUCCESS)
            beginAuthenticated();
    });
}

// ---- reset links

void WelcomeController::openUrn(const QUrl &url)
{
    if (_disposed)
        return;
    // Links without a reset token are left alone here; the main controller adds its own link
    // listener once the user is signed in.
    const QString token = AppLink(url).resetToken();
    if (token.isEmpty())
        return;
    confirmReset(token);
}

void WelcomeController::confirmReset(const QString &token)
{
    if (_hasReset)
        return;
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("resetConfirm")),
                             {Value(token), Value::callback([this, alive](const ValueList &a) {
                                  if (!alive.expired())
                                      onResetConfirmed(arg(a));
                              })});
}

void WelcomeController::onResetConfirmed(const Value &reply)
{
    if (!isWaiting())
        return;
    if (!(reply.isRecord() && reply.get(QStringLiteral("status")).toBool())) {
        Alert::Instance().show(QStringLiteral("Reset Password"), QStringLiteral("Invalid reset password link"));
        return;
    }
    Auth &auth = Auth::Instance();
    // The session is stored before beginAuthenticated(), because the main controller shows the
    // board during that event.
    auth.setAuthToken(text(reply.get(QStringLiteral("authToken"))));
    auth.setUser(reply.get(QStringLiteral("user")));
    // The main controller disposes this controller while "AppBegin" goes out;
    // it lets it go only afterwards, so the view is still here for the dialog.
    const std::shared_ptr<WelcomeView> view = welcomeView();
    if (view)
        view->hidePreloader();
    beginAuthenticated();
    if (view)
        view->showUpdatePassword();
    _hasReset = true;
}

void WelcomeController::dispose()
{
    if (_disposed)
        return;
    // Set first, so a repeated call, such as the one at sign-out after BEGIN has already led here,
    // returns at the guard. The zeroed timer id and link token leave the destructor nothing to
    // undo.
    _disposed = true;
    cancelFacebookTimer();
    Controller::dispose();
    if (_urlToken)
        Invocation::instance().removeListener(_urlToken);
    _urlToken = 0;
}

} // namespace kestro
