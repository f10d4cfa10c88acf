/*
 * Puts an in-memory record of this run's writes and removals in front of asynchronous keychain
 * jobs. Writes and removals change the record first and then start a job; reads consult it before
 * asking the keychain and again when the answer arrives. Once a job finds no keychain, _memoryOnly
 * stays set and later calls are answered from memory without a job.
 */
#include "KeychainSecureStore.h"

#include <qt6keychain/keychain.h>

namespace kestro {

KeychainSecureStore::KeychainSecureStore(QString service)
    : _service(std::move(service)), _context(std::make_unique<QObject>())
{
}

// Destroying _context cuts the connections of running jobs, so their handlers never touch a
// destroyed store; the callbacks of those jobs are then not called.
KeychainSecureStore::~KeychainSecureStore() = default;

// Group "a" and key "b" give "a/b", the name used both in _memory and in the keychain.
QString KeychainSecureStore::entryName(const QString &group, const QString &key)
{
    return group + QLatin1Char('/') + key;
}

void KeychainSecureStore::prepare(QKeychain::Job *job, const QString &name)
{
    // A clear-text settings file is no place for a session token.
    job->setInsecureFallback(false);
    // The job deletes itself after it has finished, so handlers may use it but must not keep it.
    job->setAutoDelete(true);
    job->setKey(name);
}

bool KeychainSecureStore::handleError(QKeychain::Job *job, const QString &what)
{
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented) {
        // Several jobs may be under way when the first one fails this way; the flag keeps the
        // others from warning again.
        if (!_memoryOnly)
            SecureStore::warn(QStringLiteral("Secure store: no keychain is available; credentials are kept in memory for this run only"));
        _memoryOnly = true;
        return true;
    }
    // The error text describes the keychain, never the entry's value.
    SecureStore::warn(QStringLiteral("Secure store: %1 failed: %2").arg(what, job->errorString()));
    return false;
}

void KeychainSecureStore::read(const QString &group, const QString &key, ReadCallback done)
{
    const QString name = entryName(group, key);
    auto known = _memory.constFind(name);
    // Here the callback runs before read returns. A removed entry, or an untouched one in
    // memory-only mode, is reported as not found with an empty value.
    if (known != _memory.constEnd() || _memoryOnly) {
        const std::optional<QString> value = known != _memory.constEnd() ? *known : std::nullopt;
        if (done)
            done(value.has_value(), value.value_or(QString()));
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(_service);
    prepare(job, name);
    QObject::connect(job, &QKeychain::Job::finished, _context.get(), [this, job, name, done](QKeychain::Job *) {
        // A failed read leaves this empty, so the caller sees it as not found. A value that was
        // read is not put into _memory, which holds only writes and removals.
        std::optional<QString> value;
        if (job->error() == QKeychain::NoError)
            value = job->textData();
        else if (job->error() != QKeychain::EntryNotFound)
            handleError(job, QStringLiteral("reading ") + name);
        // A write or removal made while the read ran is the newer truth.
        auto known = _memory.constFind(name);
        if (known != _memory.constEnd())
            value = *known;
        if (done)
            done(value.has_value(), value.value_or(QString()));
    });
    job->start();
}

void KeychainSecureStore::write(const QString &group, const QString &key, const QString &value, DoneCallback done)
{
    const QString name = entryName(group, key);
    // Recorded before the job starts, so a read in the meantime sees the new value. It stays even
    // if the job fails: false tells the caller only that the value was not persisted.
    _memory.insert(name, value);
    if (_memoryOnly) {
        if (done)
            done(false);
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(_service);
    prepare(job, name);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, _context.get(), [this, job, name, done](QKeychain::Job *) {
        const bool ok = job->error() == QKeychain::NoError;
        if (!ok)
            handleError(job, QStringLiteral("writing ") + name);
        if (done)
            done(ok);
    });
    job->start();
}

void KeychainSecureStore::remove(const QString &group, const QString &key, DoneCallback done)
{
    const QString name = entryName(group, key);
    // A marker rather than an erased entry: with no entry, a read would ask the keychain and could
    // still find the old value.
    _memory.insert(name, std::nullopt);
    if (_memoryOnly) {
        if (done)
            done(true);
        return;
    }
    auto *job = new QKeychain::DeletePasswordJob(_service);
    prepare(job, name);
    QObject::connect(job, &QKeychain::Job::finished, _context.get(), [this, job, name, done](QKeychain::Job *) {
        // An entry that was never there is as good as removed.
        const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        if (!ok)
            handleError(job, QStringLiteral("removing ") + name);
        if (done)
            done(ok);
    });
    job->start();
}

} // namespace kestro
