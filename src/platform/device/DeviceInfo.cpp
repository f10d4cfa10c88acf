/*
 * Keeps the current device in a static slot filled on first use. install() destroys the one
 * before, ending references taken earlier through current().
 */
#include "DeviceInfo.h"

#include "DesktopDeviceInfo.h"

namespace kestro {

namespace {
std::unique_ptr<DeviceInfo> &slot()
{
    static std::unique_ptr<DeviceInfo> device;
    return device;
}
} // namespace

DeviceInfo &DeviceInfo::current()
{
    auto &device = slot();
    if (!device)
        device = std::make_unique<DesktopDeviceInfo>();
    return *device;
}

DeviceInfo &DeviceInfo::install(std::unique_ptr<DeviceInfo> device)
{
    slot() = std::move(device);
    return current();
}

} // namespace kestro
