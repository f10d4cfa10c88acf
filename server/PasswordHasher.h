#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>

namespace kestro {

// Password hashes (PBKDF2 over SHA-256), made on worker threads of their own
// so that a run of sign-ins never holds up the server's one event loop. The
// number of hashes waiting at once is bounded.
class PasswordHasher : public QObject {
    Q_OBJECT
public:
    static constexpr int ROUNDS = 20000;
    static constexpr int MAX_WAITING = 64;

    explicit PasswordHasher(QObject *parent = nullptr);
    ~PasswordHasher() override;

    static QByteArray hash(const QString &password, const QByteArray &salt);
    // Compares in time that does not depend on where the bytes differ.
    static bool same(const QByteArray &a, const QByteArray &b);

    // Hashes on a worker; done is called later on this object's thread with
    // the hash. False, and done never called, when too many hashes wait.
    bool hashLater(const QString &password, const QByteArray &salt, std::function<void(QByteArray)> done);
    int waiting() const { return _waiting.load(); }
    void waitForDone() { _pool.waitForDone(); }

private:
    QThreadPool _pool;
    std::atomic<int> _waiting{0};
};

} // namespace kestro
