#pragma once

#include "DeviceInfo.h"

namespace kestro {

// The facts of the desktop this build runs on, from the primary screen and the
// system. Without a QGuiApplication or a screen (command-line tools, headless
// tests) it reports a zero-sized screen of 96 dpi rather than failing.
class DesktopDeviceInfo : public DeviceInfo {
public:
    int screenWidth() const override;
    int screenHeight() const override;
    QString cpuArchitecture() const override;
    bool isDebugger() const override;
    QString os() const override;
    QString manufacturer() const override;
    double pixelAspectRatio() const override { return 1; }
    QString playerType() const override { return QStringLiteral("Desktop"); }
    double screenDPI() const override;
    QString screenColor() const override;
    QString touchscreenType() const override;
    QString version() const override;
};

} // namespace kestro
