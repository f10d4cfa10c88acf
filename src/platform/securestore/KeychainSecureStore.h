#pragma once

#include "SecureStore.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

namespace QKeychain {
class Job;
}

namespace kestro {

// The system keychain through QtKeychain. What was written or removed in this
// run is also kept in memory and answered from there, so a read never races a
// write that is still being persisted. When the system has no keychain at all,
// the store keeps its entries in memory for this run only and warns once;
// it never falls back to a clear-text file.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Kestro"));
    ~KeychainSecureStore() override;

    void read(const QString &group, const QString &key, ReadCallback done) override;
    void write(const QString &group, const QString &key, const QString &value, DoneCallback done = {}) override;
    void remove(const QString &group, const QString &key, DoneCallback done = {}) override;

    bool isMemoryOnly() const { return _memoryOnly; }

private:
    static QString entryName(const QString &group, const QString &key);
    void prepare(QKeychain::Job *job, const QString &name);
    // True when the job's error means there is no keychain to talk to.
    bool handleError(QKeychain::Job *job, const QString &what);

    QString _service;
    // Entries touched in this run; nullopt marks a removed one.
    QHash<QString, std::optional<QString>> _memory;
    bool _memoryOnly = false;
    std::unique_ptr<QObject> _context;
};

} // namespace kestro
