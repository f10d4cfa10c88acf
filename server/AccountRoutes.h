#pragma once

#include "HttpHandler.h"
#include "ServerCall.h"
#include "platform/Lifetime.h"

#include <QString>
#include <QVariantMap>

namespace kestro {

class Access;
class Outbox;
class ServerRecords;
class ServerStore;
struct ServerSettings;

// The account routes: the version record, e-mail sign-in (a new address
// signs up), sign-out, the password-reset pair and the user's own record.
// Sign-ins answer later: their password hash is made off the event loop.
class AccountRoutes {
public:
    // The device words the app reads its version keys under: the phones'
    // and, on a desktop, "qt " and the kernel's name.
    static const QStringList &deviceWords();

    AccountRoutes(ServerStore &store, Access &access, const ServerRecords &records, const ServerSettings &settings,
                  const Outbox &outbox);

    HttpReply version() const;
    void authenticate(const ServerCall &call, HttpHandler::Done done);
    HttpReply signOut(const ServerCall &call);
    HttpReply resetPassword(const ServerCall &call);
    HttpReply resetConfirm(const ServerCall &call);
    HttpReply user(const ServerCall &call, qint64 id) const;
    void updateUser(const ServerCall &call, qint64 id, HttpHandler::Done done);

    // An address the server takes: one "@", no blank or control character.
    static bool isEmailAddress(const QString &email);

private:
    void signIn(const QString &email, const QString &password, const QString &peer, const HttpHandler::Done &done);
    HttpReply signedIn(qint64 userID);
    void sendResetLink(qint64 userID, const QString &email);
    qint64 createUser(const QString &email, const QByteArray &hash, const QByteArray &salt);

    ServerStore &_store;
    Access &_access;
    const ServerRecords &_records;
    const ServerSettings &_settings;
    const Outbox &_outbox;
    Lifetime _lifetime;
};

} // namespace kestro
