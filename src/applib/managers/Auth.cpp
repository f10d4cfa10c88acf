/*
 * Signs the user in and out, by email or through Facebook, and keeps the resulting tokens in the
 * secure store. The constructor starts an asynchronous read of the stored token, and authenticate,
 * signInEmail and signOut wait for it through whenReady. A Facebook sign-in is one FacebookAttempt
 * that passes through a stored token, the Facebook app, a web dialog or the client, and ends in
 * the same server call as an email sign-in. Late answers are dropped by checking the lifetime
 * watch and whether the attempt is still the current one.
 */
#include "Auth.h"

#include "Cache.h"
#include "applib/application/models/User.h"
#include "Configuration.h"
#include "Logger.h"
#include "Service.h"
#include "Session.h"
#include "applib/events/AuthEvent.h"
#include "platform/Clock.h"
#include "platform/json/JsonReader.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"
#include "platform/urlopen/UrlOpener.h"

#include <QDateTime>

#include <cmath>

namespace kestro {

namespace {

// The old shared store of an earlier installation: a JSON object with the
// Facebook "token" and its "expDate" (epoch milliseconds or a date text).
const QString LEGACY_SHARED_STORE = QStringLiteral("diskCache");

Value record(std::initializer_list<std::pair<QString, Value>> entries)
{
    return Value::record(entries);
}

// A setting that is absent reads as an empty text, so callers test only for emptiness.
QString setting(const QString &name)
{
    const Value v = Configuration::Instance().getProperty(name);
    return v.isNullish() ? QString() : v.toString();
}

// An expiry that is no moment a token could have (past the longest lifetime
// from now, before the epoch, not a number) reads as none given: 0.
qint64 saneExpiry(double ms)
{
    const double latest = double(Clock::instance().epochMs()) + double(Auth::MAX_TOKEN_LIFETIME_MS);
    if (!std::isfinite(ms) || ms <= 0 || ms > latest)
        return 0;
    return qint64(ms);
}

// Takes a number, digits in a text, or an ISO date, in that order. Digits are read as epoch
// milliseconds, not seconds. A text that is neither gives 0, which later counts as expired.
qint64 readExpiry(const Value &v)
{
    if (v.isNumber())
        return saneExpiry(v.toNumber());
    const QString text = v.toString();
    bool numeric = false;
    const qint64 ms = text.toLongLong(&numeric);
    if (numeric)
        return saneExpiry(double(ms));
    const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    return when.isValid() ? saneExpiry(double(when.toMSecsSinceEpoch())) : 0;
}

void setCurrentUser(const Value &user)
{
    Session::setUser(user.objectAs<User>());
}

} // namespace

Auth::Auth()
{
    FACEBOOK_APP_ID = setting(QStringLiteral("FacebookAppID"));
    FACEBOOK_PERMISSIONS = setting(QStringLiteral("FacebookPermissions"));
    SecureStore::setWarningSink([](const QString &message) {
        // The sink can be called at a time when no Logger exists, so that is checked before
        // Instance() is used.
        if (Manager::exists<Logger>())
            Logger::Instance().warn(message);
    });
    loadStoredToken();
}

Auth::~Auth()
{
    // A delegate of 0 means that no listener is registered.
    if (_invokeDelegate)
        Invocation::instance().removeListener(_invokeDelegate);
}

// ---- stored token

void Auth::loadStoredToken()
{
    // The store may answer after this object is gone, so the callback tests the watch before it
    // touches any member.
    const Lifetime::Watch watch = _lifetime.watch();
    SecureStore::instance().read(STORE_GROUP, TOKEN_KEY, [this, watch](bool found, const QString &stored) {
        if (watch.expired())
            return;
        // A token set while the store was being read is the newer one.
        if (found && !stored.isEmpty() && !_tokenSetDirectly) {
            _authToken = stored;
            Logger::Instance().addSecret(stored);
        }
        // An earlier installation kept the token in a clear-text file: move it
        // into the secure store once (the secure store wins when both hold one)
        // and delete the file either way.
        Cache &cache = Cache::Instance();
        const Value legacy = cache.getFileData(STORE_GROUP, TOKEN_KEY);
        if (!legacy.isNullish()) {
            const QString fileToken = QString::fromUtf8(legacy.toBytes()).trimmed();
            if (!fileToken.isEmpty())
                Logger::Instance().addSecret(fileToken);
            if (_authToken.isEmpty() && !fileToken.isEmpty()) {
                _authToken = fileToken;
                SecureStore::instance().write(STORE_GROUP, TOKEN_KEY, fileToken);
            }
            cache.removeFileItem(STORE_GROUP, TOKEN_KEY);
        }
        // Comes after the move of the old file, so that waiting work sees the token finally
        // chosen.
        becomeReady();
    });
}

void Auth::becomeReady()
{
    // The flag is set and the list emptied before the callbacks run. A callback that calls
    // whenReady again is then run at once and does not change the list being walked.
    _ready = true;
    auto waiting = std::exchange(_whenReady, {});
    for (auto &fn : waiting)
        fn();
}

// Runs fn before returning when the store has already been read, otherwise later; callers must
// cope with both.
void Auth::whenReady(std::function<void()> fn)
{
    if (_ready)
        fn();
    else
        _whenReady.push_back(std::move(fn));
}

// Sets the token in memory and in the store together. The flag keeps a store read that is still
// under way from putting an older token back. An empty token removes the stored one.
void Auth::setAuthToken(const QString &token)
{
    _tokenSetDirectly = true;
    _authToken = token;
    if (token.isEmpty()) {
        SecureStore::instance().remove(STORE_GROUP, TOKEN_KEY);
        return;
    }
    Logger::Instance().addSecret(token);
    SecureStore::instance().write(STORE_GROUP, TOKEN_KEY, token);
}

// Clears only the store; the token in memory stays, unlike setAuthToken with an empty text.
void Auth::deleteStoredToken()
{
    SecureStore::instance().remove(STORE_GROUP, TOKEN_KEY);
}

void Auth::setUser(const Value &user)
{
    setCurrentUser(user);
}

// ---- server calls

void Auth::callOperation(const QString &name, ValueList args)
{
    Service &service = Service::Instance();
    // An operation that is not registered is answered with status false, so the caller's callback
    // still runs and no sign-in is left waiting.
    const Value operation = service.method(name);
    if (!operation.isFunction()) {
        Logger::Instance().error(QStringLiteral("Auth: no operation \"%1\" is registered").arg(name));
        // Answer through the handler, which is the first function among the arguments.
        for (const Value &arg : args) {
            if (arg.isFunction()) {
                arg.call({record({{QStringLiteral("status"), false}})});
                break;
            }
        }
        return;
    }
    service.call(operation, std::move(args));
}

// A callback that runs once, and never after Auth is gone.
static Value onceHandler(const Lifetime::Watch &watch, std::function<void(const Value &)> fn)
{
    // The flag is shared by copies of the function, so the one answer counts across them. It is
    // set before fn runs, so a repeated call from inside fn is ignored too.
    auto done = std::make_shared<bool>(false);
    return Value::function([watch, done, fn = std::move(fn)](const ValueList &args) {
        if (*done || watch.expired())
            return Value();
        *done = true;
        fn(args.empty() ? Value() : args[0]);
        return Value();
    });
}

// Anything but a record with a true status, an undefined result included, counts as failure.
static bool succeeded(const Value &result)
{
    return result.isRecord() && result.get(QStringLiteral("status")).toBool();
}

// A 404 gives FAILED; a 500, or a status of 0, gives UNREACHABLE. The status belongs to the answer
// being handled, so callers ask for the code inside their handler and not later.
int Auth::failureCode()
{
    const int status = Service::answeringStatus();
    return status >= 400 && status < 500 ? FAILED : UNREACHABLE;
}

// Checks the stored token by asking the server for the user "me". On success only the user is set,
// since the token is already in place.
void Auth::authenticate(Callback callback)
{
    whenReady([this, callback] {
        // Read inside whenReady, so this is the token loaded from the store and not the blank one
        // before it.
        const QString asked = _authToken;
        const Value handler = onceHandler(_lifetime.watch(), [this, callback, asked](const Value &result) {
            if (asked != _authToken) {
                // Another sign-in has replaced the token meanwhile: this answer
                // is about the old one and must neither set the user nor delete
                // the new token from the store.
                if (callback)
                    callback(FAILED);
                return;
            }
            if (succeeded(result)) {
                Logger::Instance().info(QStringLiteral("Authenticated."));
                setUser(result.get(QStringLiteral("user")));
                if (callback)
                    callback(SUCCESS);
                return;
            }
            Logger::Instance().info(QStringLiteral("Need authentication."));
            // Only the server's refusal proves the token dead; without a
            // network, or with a failing server, it stays for the next start.
            const int status = Service::answeringStatus();
            if (status == 401 || status == 403)
                deleteStoredToken();
            // FAILED does not imply that the token was deleted: a 404 gives FAILED too, but leaves
            // it in the store.
            const int code = failureCode();
            if (callback)
                callback(code);
        });
        callOperation(QStringLiteral("getUser"), {Value("me"), handler});
    });
}

// The common end of email and Facebook sign-ins. User and token are both set before the callback,
// which may therefore rely on them.
void Auth::handleSignIn(const Value &result, const Callback &callback)
{
    if (succeeded(result)) {
        const Value token = result.get(QStringLiteral("authToken"));
        if (!token.isNullish() && !token.toString().isEmpty())
            Logger::Instance().addSecret(token.toString());
        setUser(result.get(QStringLiteral("user")));
        // A successful answer without a token stores an empty one, which also removes the token of
        // an earlier session.
        setAuthToken(token.isNullish() ? QString() : token.toString());
        if (callback)
            callback(SUCCESS);
        return;
    }
    const int code = failureCode();
    if (callback)
        callback(code);
}

void Auth::signInEmail(const QString &email, const QString &password, Callback callback)
{
    Logger::Instance().info(QStringLiteral("Signing in..."));
    whenReady([this, email, password, callback] {
        Value fields = record({{QStringLiteral("token"), Value::null()},
                               {QStringLiteral("strategy"), "email"},
                               {QStringLiteral("email"), email},
                               {QStringLiteral("password"), password},
                               {QStringLiteral("device"), Configuration::Instance().deviceType()}});
        const Value handler = onceHandler(_lifetime.watch(),
                                          [this, callback](const Value &result) { handleSignIn(result, callback); });
        // The handler comes first here, while getUser takes it second; callOperation finds it in
        // either place if the operation is missing.
        callOperation(QStringLiteral("signIn"), {handler, fields});
    });
}

// The server's result is not looked at: the user and the token are cleared even when the call
// fails, so a user without a network can still sign out. Until the answer arrives, both stay in
// place.
void Auth::signOut(std::function<void()> callback)
{
    whenReady([this, callback] {
        const Value handler = onceHandler(_lifetime.watch(), [this, callback](const Value &) {
            _authToken.clear();
            _tokenSetDirectly = true;
            setUser(Value::null());
            deleteStoredToken();
            if (callback)
                callback();
        });
        callOperation(QStringLiteral("signOut"), {handler});
    });
}

// ---- Facebook

QStringList Auth::permissions() const
{
    // "email, photos" gives "email" and "photos"; empty parts, as between two commas, are dropped.
    QStringList out;
    for (const QString &p : FACEBOOK_PERMISSIONS.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << p.trimmed();
    return out;
}

QStringList Auth::loginSuccessUrls() const
{
    // The same address is returned once with http and once with https, so a login page that ends
    // on either scheme can be matched. The configured ServiceURL serves when the service has no
    // address yet.
    QUrl base(Service::Instance().serviceURL());
    if (base.isEmpty())
        base = QUrl(setting(QStringLiteral("ServiceURL")));
    QUrl plain = base, secure = base;
    plain.setScheme(QStringLiteral("http"));
    secure.setScheme(QStringLiteral("https"));
    return {plain.toString(), secure.toString()};
}

// Wraps a member function as an answer for the present attempt. The attempt is held weakly, so a
// pending answer does not keep it alive: resetting _facebook is enough to make the answer void.
FacebookClient::Answer Auth::guardedAnswer(void (Auth::*step)(const FacebookClient::Session &))
{
    const Lifetime::Watch watch = _lifetime.watch();
    const std::weak_ptr<FacebookAttempt> attempt = _facebook;
    return [this, watch, attempt, step](const FacebookClient::Session &session) {
        // An answer for an attempt that has ended (or been replaced) reaches nobody.
        if (watch.expired() || attempt.expired() || attempt.lock() != _facebook)
            return;
        (this->*step)(session);
    };
}

void Auth::readFacebookToken(std::function<void(const QString &, qint64)> done)
{
    const Lifetime::Watch watch = _lifetime.watch();
    // The old shared store is read once: its token moves into the secure store
    // and the old store is deleted.
    StorageDirectory &storage = StorageDirectory::instance();
    if (const auto legacy = storage.readFile(LEGACY_SHARED_STORE)) {
        const JsonReader::Result parsed = JsonReader::parse(*legacy);
        // Deleted before the result is checked, so a file that cannot be parsed is not tried
        // again.
        storage.removeFile(LEGACY_SHARED_STORE);
        if (parsed.ok && parsed.value.isRecord()) {
            const QString token = parsed.value.get(QStringLiteral("token")).isNullish()
                                      ? QString()
                                      : parsed.value.get(QStringLiteral("token")).toString();
            const qint64 expiry = readExpiry(parsed.value.get(QStringLiteral("expDate")));
            if (!token.isEmpty()) {
                Logger::Instance().addSecret(token);
                SecureStore::instance().write(STORE_GROUP, FB_TOKEN_KEY, token);
                // An unusable expiry is stored as "0": the token is kept, but signInFacebook will
                // ask for authorization again.
                SecureStore::instance().write(STORE_GROUP, FB_EXPIRY_KEY, QString::number(expiry));
            }
        }
    }
    SecureStore::instance().read(STORE_GROUP, FB_TOKEN_KEY, [watch, done](bool found, const QString &token) {
        if (watch.expired())
            return;
        // The second read starts inside the first one's answer, so done receives token and expiry
        // together. An expiry that is missing or not a number is passed as 0.
        SecureStore::instance().read(STORE_GROUP, FB_EXPIRY_KEY, [watch, done, found, token](bool hasExpiry, const QString &expiry) {
            if (watch.expired())
                return;
            done(found ? token : QString(), hasExpiry ? expiry.toLongLong() : 0);
        });
    });
}

void Auth::signInFacebook(Callback callback)
{
    Logger::Instance().info(QStringLiteral("Signing into facebook..."));
    // Only one sign-in runs at a time: one still waiting is over now.
    if (_facebook)
        finishFacebook(CANCELLED);
    _facebook = std::make_shared<FacebookAttempt>();
    _facebook->callback = std::move(callback);
    const std::weak_ptr<FacebookAttempt> attempt = _facebook;
    const Lifetime::Watch watch = _lifetime.watch();
    // Listening starts before the stored token is read, so a redirect that arrives during the read
    // is not lost. The listener serves this attempt alone.
    _invokeDelegate = Invocation::instance().addListener([this, watch, attempt](const QUrl &url) {
        if (!watch.expired() && !attempt.expired() && attempt.lock() == _facebook)
            onInvoked(url);
    });
    whenReady([this, watch, attempt] {
        readFacebookToken([this, watch, attempt](const QString &token, qint64 expiry) {
            // A redirect may have brought a token while the store was being read; once the
            // exchange with the server runs, the stored token is no longer needed.
            if (watch.expired() || attempt.expired() || attempt.lock() != _facebook || _facebook->exchanging)
                return;
            if (!token.isEmpty()) {
                _fbAuthToken = token;
                Logger::Instance().addSecret(token);
            }
            // An expiry of 0 or one equal to the present moment counts as expired and leads to a
            // new authorization.
            if (!token.isEmpty() && expiry > Clock::instance().epochMs()) {
                Logger::Instance().info(QStringLiteral("Already have facebook token..."));
                FacebookClient::instance().start(FACEBOOK_APP_ID, token, loginSuccessUrls(),
                                                 guardedAnswer(&Auth::onFacebookLogin));
                return;
            }
            facebookAuthorize(false);
        });
    });
}

// Picks one of three ways: the web dialog when asked for, the Facebook app when it can be opened,
// otherwise the client. The first two leave the app and come back through onInvoked; the client
// answers through guardedAnswer.
void Auth::facebookAuthorize(bool webDialog)
{
    Logger::Instance().info(QStringLiteral("Needs facebook authorization..."));
    const auto enc = [](const QString &text) { return QUrl::toPercentEncoding(text); };
    const QString scope = permissions().join(QLatin1Char(','));
    UrlOpener &opener = UrlOpener::instance();
    const QUrl facebookApp(QStringLiteral("fbauth://authorize"));
    if (webDialog || opener.canOpen(facebookApp)) {
        QUrl url;
        QByteArray query = "client_id=" + enc(FACEBOOK_APP_ID) + "&type=user_agent";
        if (webDialog) {
            url = QUrl(setting(QStringLiteral("FacebookDialogURL")));
            if (url.isEmpty() || url.scheme().isEmpty())
                url = QUrl(QStringLiteral("https://m.facebook.com"));
            url.setPath(QStringLiteral("/dialog/oauth"));
            // Must match the scheme that onInvoked accepts: for an app ID of 123 that is "fb123".
            query += "&redirect_uri=" + enc(QStringLiteral("fb") + FACEBOOK_APP_ID + QStringLiteral("://authorize"));
        } else {
            url = facebookApp;
            query += "&redirect_uri=" + enc(QStringLiteral("fbconnect://success"));
        }
        query += "&display=touch";
        if (!webDialog)
            query += "&sdk=ios";
        if (!scope.isEmpty())
            query += "&scope=" + enc(scope);
        // The values are already percent-encoded, so the query is taken strictly as written.
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
        // When the address opens, the attempt stays pending until a redirect arrives.
        if (!opener.open(url))
            finishFacebook(FAILED);
        return;
    }
    FacebookClient::instance().start(FACEBOOK_APP_ID, QString(), loginSuccessUrls(), guardedAnswer(&Auth::onFacebookStart));
}

// Takes the redirect that ends a trip to the Facebook app or the web dialog. Without a waiting
// attempt, or once its token is being exchanged, it does nothing.
void Auth::onInvoked(const QUrl &url)
{
    if (!_facebook || _facebook->exchanging)
        return;
    // Only our own redirect scheme; an address that merely mentions it is not one.
    if (FACEBOOK_APP_ID.isEmpty() || url.scheme().compare(QStringLiteral("fb") + FACEBOOK_APP_ID, Qt::CaseInsensitive) != 0)
        return;
    const auto vars = FacebookClient::readRedirect(url);
    if (!vars) {
        finishFacebook(CANCELLED);
        return;
    }
    const QString token = vars->value(QStringLiteral("access_token"));
    if (!token.isEmpty()) {
        Logger::Instance().addSecret(token);
        _fbAuthToken = token;
        dispatchEvent(AuthEvent(AuthEvent::LOGGING_IN));
        // A listener of the event just sent may have ended the attempt.
        if (!_facebook)
            return;
        // A lifetime past the longest a token may have is taken as none given.
        const qint64 seconds = vars->value(QStringLiteral("expires_in")).toLongLong();
        // The limit is tested before the multiplication, so that cannot overflow. A value of 3600
        // sets the expiry 3,600,000 ms from now; a missing or unreadable one reads as 0 and takes
        // the other branch.
        if (seconds > 0 && seconds <= MAX_TOKEN_LIFETIME_MS / 1000) {
            const qint64 expiry = Clock::instance().epochMs() + seconds * 1000;
            SecureStore::instance().write(STORE_GROUP, FB_TOKEN_KEY, token);
            SecureStore::instance().write(STORE_GROUP, FB_EXPIRY_KEY, QString::number(expiry));
            FacebookClient::instance().start(FACEBOOK_APP_ID, token, loginSuccessUrls(), guardedAnswer(&Auth::onFacebookLogin));
        } else {
            // No lifetime given: good for this sign-in, not worth keeping.
            onFacebookLogin(FacebookClient::Session{true, token});
        }
        return;
    }
    const QString error = vars->value(QStringLiteral("error"));
    if (error == QLatin1String("service_disabled_use_browser") || error == QLatin1String("service_disabled")) {
        // The same attempt goes on with the web dialog, its listener still in place, so the next
        // redirect comes back here.
        facebookAuthorize(true);
    } else if (error == QLatin1String("access_denied")) {
        Logger::Instance().info(QStringLiteral("user cancelled login"));
        finishFacebook(CANCELLED);
    } else {
        finishFacebook(FAILED);
    }
}

// Answers a client start made without a token: a session that already exists is used, otherwise
// the client's own login is opened with the permissions.
void Auth::onFacebookStart(const FacebookClient::Session &session)
{
    if (!session.loggedIn) {
        FacebookClient::instance().login(permissions(), guardedAnswer(&Auth::onFacebookLogin));
        return;
    }
    _fbAuthToken = session.accessToken;
    onFacebookLogin(session);
}

// The ways to a Facebook token meet here, and the token is then exchanged for one of our server's.
// The listener goes first, as no further redirect is wanted.
void Auth::onFacebookLogin(const FacebookClient::Session &session)
{
    if (!_facebook || _facebook->exchanging)
        return;
    if (_invokeDelegate) {
        Invocation::instance().removeListener(_invokeDelegate);
        _invokeDelegate = 0;
    }
    if (!session.loggedIn || session.accessToken.isEmpty()) {
        // A stored token the client refused would only be tried again: forget it.
        SecureStore::instance().remove(STORE_GROUP, FB_TOKEN_KEY);
        SecureStore::instance().remove(STORE_GROUP, FB_EXPIRY_KEY);
        finishFacebook(FAILED);
        return;
    }
    Logger::Instance().info(QStringLiteral("Signed in from facebook."));
    Logger::Instance().addSecret(session.accessToken);
    _fbAuthToken = session.accessToken;
    // From here on, a late redirect, store answer or second login answer is ignored, so the token
    // is sent to the server once per attempt.
    _facebook->exchanging = true;
    const std::weak_ptr<FacebookAttempt> attempt = _facebook;
    const Value handler = onceHandler(_lifetime.watch(), [this, attempt](const Value &result) {
        if (attempt.expired() || attempt.lock() != _facebook)
            return;
        if (!succeeded(result)) {
            finishFacebook(failureCode());
            return;
        }
        // The attempt is cleared before handleSignIn runs the callback, so a callback that starts
        // another sign-in does not cancel this finished one.
        const Callback callback = _facebook->callback;
        _facebook.reset();
        handleSignIn(result, callback);
    });
    Value fields = record({{QStringLiteral("token"), session.accessToken},
                           {QStringLiteral("strategy"), "facebook"},
                           {QStringLiteral("device"), Configuration::Instance().deviceType()}});
    callOperation(QStringLiteral("signIn"), {handler, fields});
}

// Ends the attempt with a code other than success. It may be called when none is running: then it
// only drops a remaining listener.
void Auth::finishFacebook(int code)
{
    if (_invokeDelegate) {
        Invocation::instance().removeListener(_invokeDelegate);
        _invokeDelegate = 0;
    }
    if (!_facebook)
        return;
    const Callback callback = _facebook->callback;
    // Cleared before the callback, which may start a new sign-in; clearing afterwards would
    // destroy that new attempt.
    _facebook.reset();
    if (callback)
        callback(code);
}

void Auth::signOutFacebook()
{
    const auto enc = [](const QString &text) { return QUrl::toPercentEncoding(text); };
    QUrl dialog(setting(QStringLiteral("FacebookDialogURL")));
    if (dialog.isEmpty() || dialog.scheme().isEmpty())
        dialog = QUrl(QStringLiteral("https://m.facebook.com"));
    // Copied before the dialog gets its own path, so both pages share one host.
    QUrl success = dialog;
    success.setPath(QStringLiteral("/connect/login_success.html"));
    dialog.setPath(QStringLiteral("/dialog/permissions.request"));
    const QByteArray query = "app_id=" + enc(FACEBOOK_APP_ID) + "&display=touch&next=" + enc(success.toString())
                             + "&type=user_agent&perms=publish_stream&fbconnect=1";
    dialog.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    const Lifetime::Watch watch = _lifetime.watch();
    // The Facebook token is forgotten at once, without waiting for the logout page; LOGGED_OUT is
    // sent only when the client reports back. The app's own session token is not touched.
    _fbAuthToken.clear();
    SecureStore::instance().remove(STORE_GROUP, FB_TOKEN_KEY);
    SecureStore::instance().remove(STORE_GROUP, FB_EXPIRY_KEY);
    FacebookClient::instance().logout(dialog, [this, watch] {
        if (watch.expired())
            return;
        Logger::Instance().info(QStringLiteral("signed out from facebook."));
        dispatchEvent(AuthEvent(AuthEvent::LOGGED_OUT));
    });
}

} // namespace kestro
