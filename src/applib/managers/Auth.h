#pragma once

#include "Manager.h"
#include "platform/Lifetime.h"
#include "platform/facebook/FacebookClient.h"
#include "platform/invocation/Invocation.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

// Owns the session token and signs the user in and out. It never talks to the
// server itself: it calls the operations "getUser", "signIn" and "signOut"
// that the app's client registers on Service. The token lives in the secure
// store only; it is registered with the logger as a secret.
class Auth : public Manager {
public:
    static constexpr int CANCELLED = 0;
    static constexpr int FAILED = 1;
    static constexpr int SUCCESS = 2;
    // The request failed without the server refusing it: no connection, a
    // time-out, a server fault or an unreadable reply. Nothing is forgotten.
    static constexpr int UNREACHABLE = 3;
    // Longest token lifetime taken from outside (a redirect, the old store);
    // anything beyond it is read as no lifetime given.
    static constexpr qint64 MAX_TOKEN_LIFETIME_MS = qint64(10) * 366 * 24 * 3600 * 1000;

    using Callback = std::function<void(int code)>;

    Auth();
    ~Auth() override;
    static Auth &Instance() { return CreateInstance<Auth>(); }

    QString authToken() const { return _authToken; }
    // Replaces the held and the stored token (an empty one deletes it).
    void setAuthToken(const QString &token);
    QString fbAuthToken() const { return _fbAuthToken; }
    void setUser(const Value &user);

    // Each answers its callback exactly once: SUCCESS, FAILED when the server
    // refused, UNREACHABLE when it could not be asked (CANCELLED for a
    // Facebook step the user declined). A check whose token has been replaced
    // meanwhile answers FAILED and changes nothing.
    void authenticate(Callback callback);
    void signInEmail(const QString &email, const QString &password, Callback callback);
    void signInFacebook(Callback callback);
    void signOut(std::function<void()> callback);
    void signOutFacebook();

    // Whether the stored token has been read (operations wait for it).
    bool isReady() const { return _ready; }
    bool isWaitingForFacebook() const { return bool(_facebook); }

    // Secure-store names of the stored sign-in state.
    static inline const QString STORE_GROUP = QStringLiteral("Auth");
    static inline const QString TOKEN_KEY = QStringLiteral("Token");
    static inline const QString FB_TOKEN_KEY = QStringLiteral("FacebookToken");
    static inline const QString FB_EXPIRY_KEY = QStringLiteral("FacebookExpiry");

private:
    struct FacebookAttempt {
        Callback callback;
        bool exchanging = false; // the Facebook token has gone to the server
    };

    void whenReady(std::function<void()> fn);
    void loadStoredToken();
    void becomeReady();
    void deleteStoredToken();
    void callOperation(const QString &name, ValueList args);
    void handleSignIn(const Value &result, const Callback &callback);
    // FAILED when the reply being answered is the server's refusal (a 4xx
    // status), else UNREACHABLE; read while that reply's handler runs.
    static int failureCode();

    void readFacebookToken(std::function<void(const QString &token, qint64 expiryMs)> done);
    void facebookAuthorize(bool webDialog);
    void onInvoked(const QUrl &url);
    void onFacebookStart(const FacebookClient::Session &session);
    void onFacebookLogin(const FacebookClient::Session &session);
    void finishFacebook(int code);
    QStringList loginSuccessUrls() const;
    QStringList permissions() const;
    FacebookClient::Answer guardedAnswer(void (Auth::*step)(const FacebookClient::Session &));

    QString _authToken;
    QString _fbAuthToken;
    bool _ready = false;
    bool _tokenSetDirectly = false;
    std::vector<std::function<void()>> _whenReady;
    Invocation::Token _invokeDelegate = 0;
    std::shared_ptr<FacebookAttempt> _facebook;

    QString FACEBOOK_APP_ID;
    QString FACEBOOK_PERMISSIONS;

    Lifetime _lifetime;
};

} // namespace kestro
