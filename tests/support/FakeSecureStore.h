#pragma once

#include "platform/securestore/SecureStore.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <vector>

namespace kestro {

// An in-memory secure store for tests. Answers at once, or, when deferred,
// only when flush() is called, as a real keychain answers later.
class FakeSecureStore : public SecureStore {
public:
    void read(const QString &group, const QString &key, ReadCallback done) override;
    void write(const QString &group, const QString &key, const QString &value, DoneCallback done = {}) override;
    void remove(const QString &group, const QString &key, DoneCallback done = {}) override;

    void setDeferred(bool deferred) { _deferred = deferred; }
    // Runs the answers held back while deferred, in order.
    void flush();
    int pending() const { return int(_pending.size()); }

    QMap<QString, QString> entries; // "group/key" -> value
    QStringList operations;         // "read group/key", "write group/key", "remove group/key"

private:
    void answer(std::function<void()> fn);
    bool _deferred = false;
    std::vector<std::function<void()>> _pending;
};

} // namespace kestro
