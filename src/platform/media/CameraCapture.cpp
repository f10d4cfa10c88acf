/*
 * Keeps the one installed camera in a function-local static, creating the desktop's on first use.
 */
#include "CameraCapture.h"

#include "DesktopCameraCapture.h"

namespace kestro {

namespace {
std::unique_ptr<CameraCapture> &current()
{
    static std::unique_ptr<CameraCapture> camera;
    return camera;
}
} // namespace

CameraCapture &CameraCapture::instance()
{
    if (!current())
        current() = std::make_unique<DesktopCameraCapture>();
    return *current();
}

CameraCapture &CameraCapture::install(std::unique_ptr<CameraCapture> camera)
{
    // Destroys the previous camera, so references to it end here; installing null brings back the
    // desktop's.
    current() = std::move(camera);
    return instance();
}

} // namespace kestro
