/*
 * Keeps the one installed roll in a function-local static, creating the desktop's on first use.
 */
#include "CameraRoll.h"

#include "DesktopCameraRoll.h"

namespace kestro {

namespace {
std::unique_ptr<CameraRoll> &current()
{
    static std::unique_ptr<CameraRoll> roll;
    return roll;
}
} // namespace

CameraRoll &CameraRoll::instance()
{
    if (!current())
        current() = std::make_unique<DesktopCameraRoll>();
    return *current();
}

CameraRoll &CameraRoll::install(std::unique_ptr<CameraRoll> roll)
{
    // Destroys the previous roll, so references to it end here; installing null brings back the
    // desktop's.
    current() = std::move(roll);
    return instance();
}

} // namespace kestro
