#include "Configuration.h"

#include "Logger.h"
#include "platform/device/DeviceInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <utility>
#include <vector>

namespace kestro {

namespace {
const QString kAppWidth = QStringLiteral("AppWidth");

struct DeviceRow {
    const char *hardwareId;
    const char *name;
};

// Tested in order: the first id contained in the OS text names the device.
const DeviceRow kDevices[] = {
    {"iPhone1,1", "iPhone 1G"},
    {"iPhone1,2", "iPhone 3G"},
    {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4"},
    {"iPhone3,3", "Verizon iPhone 4"},
    {"iPhone4,1", "iPhone 4S"},
    {"iPhone5,1", "iPhone 5 (GSM)"},
    {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
    {"iPod1,1", "iPod Touch 1G"},
    {"iPod2,1", "iPod Touch 2G"},
    {"iPod3,1", "iPod Touch 3G"},
    {"iPod4,1", "iPod Touch 4G"},
    {"iPod5,1", "iPod Touch 5G"},
    {"iPad1,1", "iPad"},
    {"iPad2,1", "iPad 2 (WiFi)"},
    {"iPad2,2", "iPad 2 (GSM)"},
    {"iPad2,3", "iPad 2 (CDMA)"},
    {"iPad2,4", "iPad 2 (WiFi)"},
    {"iPad2,5", "iPad Mini (WiFi)"},
    {"iPad2,6", "iPad Mini (GSM)"},
    {"iPad2,7", "iPad Mini (GSM+CDMA)"},
    {"iPad3,1", "iPad 3 (WiFi)"},
    {"iPad3,2", "iPad 3 (GSM+CDMA)"},
    {"iPad3,3", "iPad 3 (GSM)"},
    {"iPad3,4", "iPad 4 (WiFi)"},
    {"iPad3,5", "iPad 4 (GSM)"},
    {"iPad3,6", "iPad 4 (GSM+CDMA)"},
    {"i386", "Simulator"},
    {"x86_64", "Simulator"},
};

bool manufacturerContains(const Value &manufacturer, const char *what)
{
    return manufacturer.toString().toLower().contains(QLatin1String(what));
}
} // namespace

Configuration::Configuration()
{
    const DeviceInfo &device = DeviceInfo::current();
    _properties.insert(QStringLiteral("ScreenWidth"), Value(device.screenWidth()));
    _properties.insert(QStringLiteral("ScreenHeight"), Value(device.screenHeight()));
    _properties.insert(QStringLiteral("CpuArchitecture"), Value(device.cpuArchitecture()));
    _properties.insert(QStringLiteral("IsDebugger"), Value(device.isDebugger() ? QStringLiteral("true") : QStringLiteral("false")));
    _properties.insert(QStringLiteral("OS"), Value(device.os()));
    _properties.insert(QStringLiteral("Manufacturer"), Value(device.manufacturer()));
    _properties.insert(QStringLiteral("PixelAspectRatio"), Value(Value::numberToString(device.pixelAspectRatio())));
    _properties.insert(QStringLiteral("PlayerType"), Value(device.playerType()));
    _properties.insert(QStringLiteral("ScreenDPI"), Value(Value::numberToString(device.screenDPI())));
    _properties.insert(QStringLiteral("ScreenColor"), Value(device.screenColor()));
    _properties.insert(QStringLiteral("TouchscreenType"), Value(device.touchscreenType()));
    _properties.insert(QStringLiteral("Version"), Value(device.version()));
    _properties.insert(QStringLiteral("iOSDevice"), Value(iOSDevice()));

    Logger &logger = Logger::Instance();
    for (auto it = _properties.cbegin(); it != _properties.cend(); ++it)
        logger.log(it.key() + QStringLiteral(": ") + it.value().toString());

    updateSizes();
}

void Configuration::load(const QString &path, std::function<void()> callback)
{
    // A second load replaces a read still waiting to run.
    if (_loader)
        Clock::instance().cancel(_loader);
    _loader = Clock::instance().start(
        0, false, [this, path, callback = std::move(callback)] { finishLoad(path, callback); }, _lifetime.watch());
}

void Configuration::load(const QString &path, const Value &callback)
{
    if (!callback.isFunction()) {
        load(path, std::function<void()>());
        return;
    }
    load(path, std::function<void()>([callback] { callback.call(); }));
}

void Configuration::finishLoad(const QString &path, const std::function<void()> &callback)
{
    _loader = 0;
    // ":/..." is absolute to Qt too, so packaged paths may be given either way.
    const QString resolved = QDir::isAbsolutePath(path) ? path : QStringLiteral(":/") + path;
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::Instance().fatal(QStringLiteral("Configuration: cannot read %1: %2").arg(path, file.errorString()));
        return;
    }

    // Collected first and stored only when the whole document is well formed.
    std::vector<std::pair<QString, QString>> found;
    QXmlStreamReader xml(&file);
    int propertiesDepth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("properties")) {
                ++propertiesDepth;
            } else if (propertiesDepth > 0 && xml.name() == QLatin1String("property")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                found.emplace_back(attributes.value(QLatin1String("name")).toString(),
                                   attributes.value(QLatin1String("value")).toString());
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("properties")) {
            --propertiesDepth;
        }
    }
    if (xml.hasError()) {
        Logger::Instance().fatal(QStringLiteral("Configuration: %1 is not valid XML (line %2): %3")
                                     .arg(path)
                                     .arg(xml.lineNumber())
                                     .arg(xml.errorString()));
        return;
    }

    for (const auto &[name, value] : found)
        _properties.insert(name, Value(value));
    applyMode();
    if (callback)
        callback();
}

void Configuration::applyMode()
{
    const QString mode = getProperty(QStringLiteral("AppMode")).toString();
    for (const QString &key : {QStringLiteral("FacebookAppID"), QStringLiteral("ServiceURL")}) {
        const auto found = _properties.constFind(key + mode);
        if (found != _properties.constEnd()) {
            // A copy: the insert may grow the table and free what found points at.
            const Value value = *found;
            _properties.insert(key, value);
        } else {
            _properties.remove(key);
        }
    }
}

Value Configuration::getProperty(const QString &name) const
{
    return _properties.value(name);
}

void Configuration::setProperty(const QString &name, const Value &value)
{
    _properties.insert(name, value);
    updateSizes();
}

QStringList Configuration::propertyNames() const
{
    return _properties.keys();
}

unsigned Configuration::readUnsigned(const QString &name) const
{
    const double n = getProperty(name).toNumber();
    return std::isfinite(n) ? getProperty(name).toUInt() : 0u;
}

int Configuration::readInt(const QString &name) const
{
    return getProperty(name).toInt();
}

QString Configuration::version() const
{
    return getProperty(QStringLiteral("Version")).toString();
}

unsigned Configuration::appDPI() const
{
    return readUnsigned(QStringLiteral("ScreenDPI"));
}

double Configuration::nativeAppScale() const
{
    return getProperty(QStringLiteral("NativeAppScale")).toNumber();
}

unsigned Configuration::nativeAppWidth() const
{
    return readUnsigned(QStringLiteral("NativeAppWidth"));
}

unsigned Configuration::nativeAppHeight() const
{
    return readUnsigned(QStringLiteral("NativeAppHeight"));
}

int Configuration::nativeAppBarPadding() const
{
    return readInt(QStringLiteral("NativeAppBarPadding"));
}

unsigned Configuration::appWidth() const
{
    return readUnsigned(kAppWidth);
}

unsigned Configuration::appHeight() const
{
    return readUnsigned(QStringLiteral("AppHeight"));
}

unsigned Configuration::appBarHeight() const
{
    return readUnsigned(QStringLiteral("AppBarHeight"));
}

unsigned Configuration::appButtonHeight() const
{
    return readUnsigned(QStringLiteral("AppButtonHeight"));
}

unsigned Configuration::appBorderSize() const
{
    return readUnsigned(QStringLiteral("AppBorderSize"));
}

unsigned Configuration::navBarHeight() const
{
    return readUnsigned(QStringLiteral("NavBarHeight"));
}

int Configuration::appBarPadding() const
{
    return readInt(QStringLiteral("AppBarPadding"));
}

QString Configuration::appURL() const
{
    const Value url = getProperty(QStringLiteral("ServiceURL"));
    return url.isNullish() ? QString() : url.toString();
}

QString Configuration::iOSDevice() const
{
    if (!isIOS())
        return QString();
    return deviceNameFor(getProperty(QStringLiteral("OS")).toString());
}

QString Configuration::deviceNameFor(const QString &osText)
{
    for (const DeviceRow &row : kDevices)
        if (osText.contains(QLatin1String(row.hardwareId)))
            return QString::fromLatin1(row.name);
    return QString();
}

void Configuration::updateSizes()
{
    const bool narrow = appWidth() <= 640;
    const int buttonHeight = narrow ? 98 : 125;
    _properties.insert(QStringLiteral("AppBarHeight"), Value(94));
    _properties.insert(QStringLiteral("AppButtonHeight"), Value(buttonHeight));
    _properties.insert(QStringLiteral("AppButtonTextSize"), Value(narrow ? 18 : 22));
    _properties.insert(QStringLiteral("AppBorderSize"), Value(5));
    const double buttons = double(buttonHeight) * APP_BAR_MAX_BUTTONS;
    _properties.insert(QStringLiteral("AppBarPadding"), Value(std::ceil((double(appWidth()) - buttons) / 6)));
    _properties.insert(QStringLiteral("NativeAppBarPadding"), Value(std::ceil((double(nativeAppWidth()) - buttons) / 6)));
    _properties.insert(QStringLiteral("ImageSize"), Value(QStringLiteral("original")));
}

Value Configuration::logicalSize(double w, double h)
{
    if (w >= 1000 || h >= 1920) {
        const double rw = w / IDEAL_WIDTH;
        const double rh = h / IDEAL_HEIGHT;
        const double scale = std::min(rw, rh);
        if (rw < rh)
            return Value::record({{QStringLiteral("width"), Value(IDEAL_WIDTH)},
                                  {QStringLiteral("height"), Value(std::trunc(h * IDEAL_WIDTH / w))},
                                  {QStringLiteral("scale"), Value(scale)}});
        return Value::record({{QStringLiteral("width"), Value(std::trunc(w * IDEAL_HEIGHT / h))},
                              {QStringLiteral("height"), Value(IDEAL_HEIGHT)},
                              {QStringLiteral("scale"), Value(scale)}});
    }
    return Value::record({{QStringLiteral("width"), Value(w)}, {QStringLiteral("height"), Value(h)}, {QStringLiteral("scale"), Value(1)}});
}

Value Configuration::getSize() const
{
    return logicalSize(appWidth(), appHeight());
}

double Configuration::translateWidth(double v) const
{
    return v * getSize().get(QStringLiteral("scale")).toNumber();
}

double Configuration::translateHeight(double v) const
{
    return translateWidth(v);
}

double Configuration::translateX(double v) const
{
    return translateWidth(v);
}

double Configuration::translateY(double v) const
{
    return translateWidth(v);
}

int Configuration::applySize(double value, double base)
{
    Q_UNUSED(base);
    if (!std::isfinite(value))
        return 0;
    return int(std::trunc(value));
}

bool Configuration::isIOS() const
{
    return manufacturerContains(getProperty(QStringLiteral("Manufacturer")), "ios");
}

bool Configuration::isAndroid() const
{
    return manufacturerContains(getProperty(QStringLiteral("Manufacturer")), "android");
}

bool Configuration::isDesktop() const
{
    return !isIOS() && !isAndroid();
}

QString Configuration::deviceType() const
{
    if (isIOS())
        return QStringLiteral("ios");
    if (isAndroid())
        return QStringLiteral("android");
    return getProperty(QStringLiteral("Manufacturer")).toString().toLower();
}

QString Configuration::osVersion() const
{
    const QString os = getProperty(QStringLiteral("OS")).toString();
    if (!isIOS())
        return os;
    // The whole major number: "iPhone OS 10.3" is version 10, and callers
    // compare it with 7, so a single digit would make it 1.
    static const QRegularExpression major(QStringLiteral("[a-z]*OS (\\d+)"));
    const QRegularExpressionMatch match = major.match(os);
    return match.hasMatch() ? match.captured(1) : os;
}

} // namespace kestro
