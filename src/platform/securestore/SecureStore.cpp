/*
 * Holds the process-wide credential store, built on the keychain at first use, and the route for
 * its warnings. Back ends call warn, which hands the message to the installed sink or else to the
 * error reporter.
 */
#include "SecureStore.h"

#include "KeychainSecureStore.h"
#include "platform/ErrorReporter.h"

namespace kestro {

namespace {
std::unique_ptr<SecureStore> &current()
{
    static std::unique_ptr<SecureStore> store;
    return store;
}

SecureStore::WarningSink &warningSink()
{
    static SecureStore::WarningSink sink;
    return sink;
}
} // namespace

SecureStore &SecureStore::instance()
{
    if (!current())
        current() = std::make_unique<KeychainSecureStore>();
    return *current();
}

SecureStore &SecureStore::install(std::unique_ptr<SecureStore> store)
{
    current() = std::move(store);
    return *current();
}

// An empty sink sends warnings back to the error reporter.
void SecureStore::setWarningSink(WarningSink sink)
{
    warningSink() = std::move(sink);
}

void SecureStore::warn(const QString &message)
{
    if (warningSink())
        warningSink()(message);
    else
        ErrorReporter::report(message);
}

} // namespace kestro
