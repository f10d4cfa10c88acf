/*
 * Opens, looks up and ends sessions in the tokens table, and decides whether a user may change a
 * kest or a user record. openSession stores a hash and returns the plain token; sessionUser and
 * endSession hash what the client sends in the same way to find that row. The two refusal checks
 * return a finished error reply, or nothing when the write may go on.
 */
#include "Access.h"

#include "SecretRandom.h"
#include "ServerStore.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace kestro {

namespace {

qint64 nowS()
{
    return Clock::instance().epochMs() / 1000;
}

} // namespace

Access::Access(ServerStore &store, qint64 sessionLifetimeS) : _store(store), _sessionLifetimeS(sessionLifetimeS) { }

QByteArray Access::tokenHash(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// A lookup without a match gives an empty row, whose missing user_id converts to 0.
qint64 Access::sessionUser(const QByteArray &token) const
{
    if (token.isEmpty())
        return 0;
    // The limit itself counts as expired: with a lifetime of 60, a session opened at 1000 works at
    // 1059 and not at 1060.
    const QVariantMap row =
        _store.selectOne(QStringLiteral("SELECT user_id FROM tokens WHERE token_hash = ? AND expires_at > ?"),
                         {tokenHash(QString::fromUtf8(token)), nowS()});
    return row.value(QStringLiteral("user_id")).toLongLong();
}

QString Access::openSession(qint64 userID)
{
    const qint64 now = nowS();
    // Expired sessions are dropped as new ones are made.
    _store.exec(QStringLiteral("DELETE FROM tokens WHERE expires_at <= ?"), {now});
    const QString token = SecretRandom::token();
    const QString at = QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs(), Qt::UTC).toString(Qt::ISODateWithMs);
    if (_store.exec(
            QStringLiteral("INSERT INTO tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)"),
            {tokenHash(token), userID, at, now + _sessionLifetimeS}) < 0)
        return QString();
    return token;
}

void Access::endSession(const QByteArray &token)
{
    _store.exec(QStringLiteral("DELETE FROM tokens WHERE token_hash = ?"), {tokenHash(QString::fromUtf8(token))});
}

std::optional<HttpReply> Access::refuseKestWrite(qint64 storyID, qint64 userID) const
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT creator_id FROM stories WHERE id = ?"), {storyID});
    if (row.isEmpty())
        return HttpReply::error(404, QStringLiteral("no such kest"));
    // 0 is tested by itself, or a creator_id that converts to 0 would match a caller without a
    // session.
    if (userID == 0 || row.value(QStringLiteral("creator_id")).toLongLong() != userID)
        return HttpReply::error(403, QStringLiteral("not yours"));
    return std::nullopt;
}

std::optional<HttpReply> Access::refuseUserWrite(qint64 targetID, qint64 userID) const
{
    if (_store.selectOne(QStringLiteral("SELECT id FROM users WHERE id = ?"), {targetID}).isEmpty())
        return HttpReply::error(404, QStringLiteral("no such user"));
    if (userID == 0 || targetID != userID)
        return HttpReply::error(403, QStringLiteral("not yours"));
    return std::nullopt;
}

} // namespace kestro
