#pragma once

#include <QString>

#include <memory>

namespace kestro {

// The facts the runtime reports about the device it runs on. Configuration
// copies them into its table at creation; tests install a FakeDeviceInfo to
// pose as a phone or a tablet.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    virtual int screenWidth() const = 0;  // pixels
    virtual int screenHeight() const = 0; // pixels
    virtual QString cpuArchitecture() const = 0;
    virtual bool isDebugger() const = 0;
    // The system's name and version; on iOS also the hardware id.
    virtual QString os() const = 0;
    // The runtime's maker and system; searched for "ios" and "android".
    virtual QString manufacturer() const = 0;
    virtual double pixelAspectRatio() const = 0;
    virtual QString playerType() const = 0;
    virtual double screenDPI() const = 0;
    virtual QString screenColor() const = 0;
    virtual QString touchscreenType() const = 0;
    virtual QString version() const = 0;

    // The device in use: the desktop's unless a test installed another.
    static DeviceInfo &current();
    // Replaces the current device (tests); null restores the desktop's.
    static DeviceInfo &install(std::unique_ptr<DeviceInfo> device);
};

} // namespace kestro
