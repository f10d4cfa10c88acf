#pragma once

#include "applib/application/controllers/ApplicationController.h"
#include "platform/Clock.h"
#include "platform/Value.h"
#include "platform/invocation/Invocation.h"

#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

namespace kestro {

class WelcomeView;

// Runs the stretch between the main controller's start and the signed-in app:
// puts the welcome screen on the root view, stops the app when the server
// announces a newer version than this one, checks the stored session, carries
// out the sign-ins the screen and its dialogs start, and honours password-reset
// links. Once a user is signed in it sends "AppBegin" on itself, once.
//
// Answers that arrive after the controller was disposed (or once "AppBegin" has
// gone out) are dropped: they send nothing and touch no screen.
class WelcomeController : public ApplicationController {
public:
    static constexpr int FACEBOOK_TIMEOUT_MS = 60000;
    static inline const QString CONNECTION_MESSAGE =
        QStringLiteral("Kestro could not be reached. Please check your connection and try again.");

    WelcomeController();
    ~WelcomeController() override;

    void begin();
    // The stored-session check.
    void authenticate();
    // Ends the welcome stage: the screen fades, its e-mail field empties, and
    // "AppBegin" goes out (once).
    void beginAuthenticated();
    void signInFacebook();
    // The callback gets the sign-in's result code. A sign-in started while
    // another is still out is ignored, its callback never called.
    void signInEmail(const QString &address, const QString &password, std::function<void(int code)> callback);
    void clearReset() { _hasReset = false; }
    void dispose() override;

    std::shared_ptr<WelcomeView> welcomeView() const;

    bool hasReset() const { return _hasReset; }
    bool isSigningIn() const { return _signingIn; }
    bool isGated() const { return _gated; }
    bool hasBegun() const { return _begun; }
    bool isDisposed() const { return _disposed; }

    // A version text as (major, minor, patch): the first three pieces between
    // dots, each read by its leading digits ("5-beta" is 5; none is 0).
    static std::array<qint64, 3> versionParts(const QString &text);
    // Whether the app at `own` is older than the version the server announces.
    static bool isOlder(const QString &own, const QString &announced);

private:
    void onVersion(const Value &reply);
    void openUpdate();
    void openUrn(const QUrl &url);
    void confirmReset(const QString &token);
    void onResetConfirmed(const Value &reply);
    void onFacebookAnswer(int code);
    void failFacebook();
    void cancelFacebookTimer();
    // False once disposed or signed in: late answers then change nothing.
    bool isWaiting() const { return !_disposed && !_begun; }

    bool _hasReset = false;
    bool _begun = false;
    bool _disposed = false;
    bool _gated = false;
    bool _signingIn = false;
    // Tells a Facebook answer of the attempt running now from a late one.
    int _facebookAttempt = 0;
    Clock::TimerId _facebookTimer = 0;
    Invocation::Token _urlToken = 0;
};

} // namespace kestro
