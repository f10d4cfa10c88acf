#pragma once

#include "Manager.h"

#include "platform/Clock.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QHash>
#include <QString>

#include <functional>

namespace kestro {

// The system's settings in one flat table of named properties: the device
// facts, the packaged config/Configuration.xml and values stored at run time.
// Also turns the stage's size into the logical size of the display.
class Configuration : public Manager {
public:
    static constexpr int IDEAL_WIDTH = 750;
    static constexpr int IDEAL_HEIGHT = 1314;
    static constexpr int IDEAL_DPI = 326;
    static constexpr int APP_BAR_MAX_BUTTONS = 5;

    Configuration();
    static Configuration &Instance() { return CreateInstance<Configuration>(); }

    // Reads the file asynchronously (it completes on the Clock, never during
    // the call). A relative path names a packaged file (":/<path>"), an
    // absolute one a file on disk. On success the properties are stored,
    // applyMode runs and the callback is called; on failure the reason is
    // logged at FATAL and the callback is never called.
    void load(const QString &path, std::function<void()> callback = {});
    void load(const QString &path, const Value &callback);

    Value getProperty(const QString &name) const;
    void setProperty(const QString &name, const Value &value);
    bool hasProperty(const QString &name) const { return _properties.contains(name); }
    QStringList propertyNames() const;

    // Typed getters; a missing or non-numeric value reads as 0.
    QString version() const;
    unsigned appDPI() const;
    double nativeAppScale() const;
    unsigned nativeAppWidth() const;
    unsigned nativeAppHeight() const;
    int nativeAppBarPadding() const;
    unsigned appWidth() const;
    unsigned appHeight() const;
    int appBarMaxButtons() const { return APP_BAR_MAX_BUTTONS; }
    unsigned appBarHeight() const;
    unsigned appButtonHeight() const;
    unsigned appBorderSize() const;
    unsigned navBarHeight() const;
    int appBarPadding() const;
    QString appURL() const;
    QString iOSDevice() const;

    // The logical size of the display: {width, height, scale}.
    Value getSize() const;
    double translateWidth(double v) const;
    double translateHeight(double v) const;
    double translateX(double v) const;
    double translateY(double v) const;
    // The value cut toward zero; the base is accepted and ignored.
    static int applySize(double value, double base = 320);

    bool isIOS() const;
    bool isAndroid() const;
    bool isDesktop() const;
    QString deviceType() const;
    QString osVersion() const;

    // The logical size for a stage of w x h pixels (the rule getSize applies).
    static Value logicalSize(double w, double h);
    // The device name of a hardware id found in an OS text, or "".
    static QString deviceNameFor(const QString &osText);

private:
    void updateSizes();
    void applyMode();
    void finishLoad(const QString &path, const std::function<void()> &callback);
    unsigned readUnsigned(const QString &name) const;
    int readInt(const QString &name) const;

    QHash<QString, Value> _properties;
    Clock::TimerId _loader = 0;
    Lifetime _lifetime;
};

} // namespace kestro
