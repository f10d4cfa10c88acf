#include "PasswordHasher.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QThread>

namespace kestro {

PasswordHasher::PasswordHasher(QObject *parent) : QObject(parent)
{
    // A few threads: enough that one user's sign-in does not queue behind
    // another's, few enough that hashing never takes the whole machine.
    _pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 4, 4));
}

PasswordHasher::~PasswordHasher()
{
    _pool.waitForDone();
}

QByteArray PasswordHasher::hash(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, ROUNDS, 32);
}

bool PasswordHasher::same(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

bool PasswordHasher::hashLater(const QString &password, const QByteArray &salt, std::function<void(QByteArray)> done)
{
    if (_waiting.load() >= MAX_WAITING)
        return false;
    ++_waiting;
    // The pool is joined before this object goes, so it outlives every job;
    // an answer posted just before it goes is dropped with it.
    _pool.start([this, password, salt, done = std::move(done)] {
        const QByteArray result = hash(password, salt);
        --_waiting;
        QMetaObject::invokeMethod(
            this, [done, result] { done(result); }, Qt::QueuedConnection);
    });
    return true;
}

} // namespace kestro
