/*
 * Holds the one process-wide permissions object, built as the desktop's on first use and
 * replaceable at any time.
 */
#include "Permissions.h"

#include "DesktopPermissions.h"

namespace kestro {

namespace {
std::unique_ptr<Permissions> &current()
{
    static std::unique_ptr<Permissions> permissions;
    return permissions;
}
} // namespace

Permissions &Permissions::instance()
{
    if (!current())
        current() = std::make_unique<DesktopPermissions>();
    return *current();
}

Permissions &Permissions::install(std::unique_ptr<Permissions> permissions)
{
    // The previous object is destroyed here, so references to it end; null brings back the
    // desktop's.
    current() = std::move(permissions);
    return instance();
}

} // namespace kestro
