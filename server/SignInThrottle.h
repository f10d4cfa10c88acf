#pragma once

#include <QHash>
#include <QString>

namespace kestro {

// Slows down sign-ins from an address that keeps failing: the first few
// failures cost nothing; after them each attempt from that address starts
// only after a spacing that doubles with every further failure (up to a
// cap), and an attempt that would wait too long is refused at once. An
// address that stops failing is forgotten after a while.
class SignInThrottle {
public:
    static constexpr int FREE_FAILURES = 5;
    static constexpr qint64 FIRST_SPACING_MS = 100;
    static constexpr qint64 MAX_SPACING_MS = 5000;
    static constexpr qint64 MAX_WAIT_MS = 30000;
    static constexpr qint64 FORGET_MS = 15 * 60 * 1000;
    static constexpr int MAX_ADDRESSES = 10000;

    struct Decision {
        bool refused = false;
        // How long the attempt waits before it starts (refused: when to retry).
        qint64 waitMs = 0;
    };

    // An attempt from the address at the given time: when it may start.
    Decision admit(const QString &address, qint64 nowMs);
    void failed(const QString &address, qint64 nowMs);
    int failures(const QString &address) const { return _entries.value(address).failures; }

private:
    struct Entry {
        int failures = 0;
        qint64 lastFailureMs = 0;
        qint64 nextStartMs = 0;
    };
    void forgetOld(qint64 nowMs);

    QHash<QString, Entry> _entries;
};

} // namespace kestro
