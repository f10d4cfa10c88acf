#pragma once

#include "HttpReply.h"
#include "PasswordHasher.h"
#include "SignInThrottle.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestro {

class ServerStore;

// Sessions and who may do what. A session token is random, kept only as its
// hash, and holds for a lifetime (signing out ends it at once). Reading is
// open to every signed-in user (a remix reads another user's kest); every
// route that changes a kest or a user goes through the one owner check here.
// Passwords are hashed off the event loop, and failing sign-ins slowed down.
class Access {
public:
    static inline const QByteArray TOKEN_HEADER = "X-AUTH-TOKEN";

    Access(ServerStore &store, qint64 sessionLifetimeS);

    static QByteArray tokenHash(const QString &token);

    // The user of a live session; 0 for none, an ended or an expired one.
    qint64 sessionUser(const QByteArray &token) const;
    // A new session for the user: its token, empty on failure.
    QString openSession(qint64 userID);
    void endSession(const QByteArray &token);

    // The one owner check of a kest's write routes (update, frames, frame
    // pictures, assets, renders and their status, delete): none when the
    // user may change the kest, else the answer (no such kest, not yours).
    std::optional<HttpReply> refuseKestWrite(qint64 storyID, qint64 userID) const;
    // The same for a user's own record.
    std::optional<HttpReply> refuseUserWrite(qint64 targetID, qint64 userID) const;

    PasswordHasher &passwords() { return _passwords; }
    SignInThrottle &throttle() { return _throttle; }

private:
    ServerStore &_store;
    qint64 _sessionLifetimeS;
    PasswordHasher _passwords;
    SignInThrottle _throttle;
};

} // namespace kestro
