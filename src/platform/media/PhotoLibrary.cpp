/*
 * Holds the one process-wide photo library, built as the desktop's on first use and replaceable at
 * any time.
 */
#include "PhotoLibrary.h"

#include "DesktopPhotoLibrary.h"

namespace kestro {

namespace {
std::unique_ptr<PhotoLibrary> &current()
{
    static std::unique_ptr<PhotoLibrary> library;
    return library;
}
} // namespace

PhotoLibrary &PhotoLibrary::instance()
{
    if (!current())
        current() = std::make_unique<DesktopPhotoLibrary>();
    return *current();
}

PhotoLibrary &PhotoLibrary::install(std::unique_ptr<PhotoLibrary> library)
{
    // The previous library is destroyed here, so references to it end; null brings back the
    // desktop's.
    current() = std::move(library);
    return instance();
}

} // namespace kestro
