#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace kestro {

// The device's store for credentials. Its back ends answer asynchronously, so
// every operation reports through a callback, always later or at once but
// exactly once. Entries are named by a group and a key.
class SecureStore {
public:
    using ReadCallback = std::function<void(bool found, const QString &value)>;
    using DoneCallback = std::function<void(bool ok)>;
    // Receives warnings meant for the log; they never contain a stored value.
    using WarningSink = std::function<void(const QString &message)>;

    virtual ~SecureStore() = default;

    virtual void read(const QString &group, const QString &key, ReadCallback done) = 0;
    virtual void write(const QString &group, const QString &key, const QString &value, DoneCallback done = {}) = 0;
    virtual void remove(const QString &group, const QString &key, DoneCallback done = {}) = 0;

    // The store the app uses: the system keychain unless a test installed another.
    static SecureStore &instance();
    static SecureStore &install(std::unique_ptr<SecureStore> store);

    static void setWarningSink(WarningSink sink);
    static void warn(const QString &message);
};

} // namespace kestro
