/*
 * Keeps the process's one opener, making a desktop one on first use if none was installed.
 */
#include "UrlOpener.h"

#include "DesktopUrlOpener.h"

namespace kestro {

namespace {
std::unique_ptr<UrlOpener> &current()
{
    static std::unique_ptr<UrlOpener> opener;
    return opener;
}
} // namespace

UrlOpener &UrlOpener::instance()
{
    if (!current())
        current() = std::make_unique<DesktopUrlOpener>();
    return *current();
}

UrlOpener &UrlOpener::install(std::unique_ptr<UrlOpener> opener)
{
    // Destroys the previous opener, so references to it must not be used afterwards.
    current() = std::move(opener);
    return *current();
}

} // namespace kestro
