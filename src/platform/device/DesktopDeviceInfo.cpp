/*
 * Answers from Qt at the moment of asking and stores nothing. The screen getters go through
 * primaryScreen(), whose null stands for both no GUI application and no screen, and each getter
 * supplies its own fallback.
 */
#include "DesktopDeviceInfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputDevice>
#include <QScreen>
#include <QSysInfo>

namespace kestro {

namespace {
QScreen *primaryScreen()
{
    // QGuiApplication's statics are only valid while one exists.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::primaryScreen();
}

QSize pixelSize()
{
    QScreen *screen = primaryScreen();
    if (!screen)
        return QSize(0, 0); // a default QSize is -1 x -1
    // Qt gives the size in device-independent pixels: 1280 x 720 at a ratio of 1.5 is 1920 x 1080
    // real ones.
    return screen->size() * screen->devicePixelRatio();
}
} // namespace

int DesktopDeviceInfo::screenWidth() const
{
    return pixelSize().width();
}

int DesktopDeviceInfo::screenHeight() const
{
    return pixelSize().height();
}

QString DesktopDeviceInfo::cpuArchitecture() const
{
    return QSysInfo::currentCpuArchitecture();
}

bool DesktopDeviceInfo::isDebugger() const
{
#ifdef QT_DEBUG
    return true;
#else
    return false;
#endif
}

QString DesktopDeviceInfo::os() const
{
    return QSysInfo::prettyProductName();
}

QString DesktopDeviceInfo::manufacturer() const
{
    // "Qt" and the kernel's name ("linux", "darwin", "winnt"): never "ios" or
    // "android", so a desktop build always counts as a desktop.
    QString kernel = QSysInfo::kernelType();
    // Writing to kernel[0] needs a character to be there; "linux" ends as "Qt Linux".
    if (kernel.isEmpty())
        kernel = QStringLiteral("Desktop");
    else
        kernel[0] = kernel[0].toUpper();
    return QStringLiteral("Qt ") + kernel;
}

double DesktopDeviceInfo::screenDPI() const
{
    QScreen *screen = primaryScreen();
    return screen ? screen->physicalDotsPerInch() : 96.0;
}

QString DesktopDeviceInfo::screenColor() const
{
    QScreen *screen = primaryScreen();
    // Depths of 2 to 8 bits count as gray, 1 as black and white, and a missing screen as color.
    if (!screen || screen->depth() > 8)
        return QStringLiteral("color");
    return screen->depth() == 1 ? QStringLiteral("bw") : QStringLiteral("gray");
}

QString DesktopDeviceInfo::touchscreenType() const
{
    // Checked first so that the input devices are not asked for without a GUI application.
    if (!primaryScreen())
        return QStringLiteral("none");
    for (const QInputDevice *device : QInputDevice::devices())
        if (device->type() == QInputDevice::DeviceType::TouchScreen)
            return QStringLiteral("finger");
    return QStringLiteral("none");
}

QString DesktopDeviceInfo::version() const
{
    return QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
}

} // namespace kestro
