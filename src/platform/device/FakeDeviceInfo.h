#pragma once

#include "DeviceInfo.h"

namespace kestro {

// Device facts set by hand, for tests. The defaults are a desktop-like device;
// set manufacturer to "Adobe iOS" or "Android Linux" to pose as a phone.
class FakeDeviceInfo : public DeviceInfo {
public:
    int screenWidth() const override { return width; }
    int screenHeight() const override { return height; }
    QString cpuArchitecture() const override { return cpu; }
    bool isDebugger() const override { return debugger; }
    QString os() const override { return osText; }
    QString manufacturer() const override { return manufacturerText; }
    double pixelAspectRatio() const override { return aspect; }
    QString playerType() const override { return player; }
    double screenDPI() const override { return dpi; }
    QString screenColor() const override { return color; }
    QString touchscreenType() const override { return touch; }
    QString version() const override { return versionText; }

    int width = 640;
    int height = 1136;
    QString cpu = QStringLiteral("x86");
    bool debugger = false;
    QString osText = QStringLiteral("Linux 6.1");
    QString manufacturerText = QStringLiteral("Qt Linux");
    double aspect = 1;
    QString player = QStringLiteral("Desktop");
    double dpi = 326;
    QString color = QStringLiteral("color");
    QString touch = QStringLiteral("finger");
    QString versionText = QStringLiteral("Qt 6.4.2");
};

} // namespace kestro
