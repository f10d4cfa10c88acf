/*
 * Exercises the Configuration manager through its public interface: device facts recorded at
 * construction, sizes derived from the app's width and height, properties loaded from XML, and
 * settings chosen by mode. The tests share three process-wide objects, namely the clock, the
 * device and the logger, and init() puts a fresh virtual clock and a fake device in place before
 * Configuration is first asked for. Loads finish on that clock, so a test calls load(), advances
 * the clock and then checks the stored properties, the callback and the log. Most expectations sit
 * in data tables whose rows each run against a newly built Configuration.
 */
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "platform/VirtualClock.h"
#include "platform/device/FakeDeviceInfo.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {
// The downcast is unchecked, so it holds only once init() has installed a VirtualClock as the
// current clock.
VirtualClock &virtualClock()
{
    return static_cast<VirtualClock &>(Clock::instance());
}

// Counts over the whole log, so a test that may start with older entries has to compare against a
// count taken beforehand, as badFile() does.
int fatalCount()
{
    int n = 0;
    for (const Logger::Entry &entry : Logger::Instance().entries())
        if (entry.level == Logger::FATAL)
            ++n;
    return n;
}
} // namespace

// Qt Test runs the private slots as tests, except that init() and cleanup() are called around
// every test and every data row, and a slot ending in _data fills the table for the slot of the
// same name.
class TestConfiguration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void constructionRecordsDeviceFacts();
    void desktopDeviceWithoutScreen();
    void logicalSize_data();
    void logicalSize();
    void updateSizes_data();
    void updateSizes();
    void packagedFile();
    void loadIsAsynchronousAndCallsOnce();
    void fileStructure_data();
    void fileStructure();
    void badFile_data();
    void badFile();
    void destroyedBeforeLoadCompletes();
    void applyMode_data();
    void applyMode();
    void applyModeWhileTheTableGrows_data();
    void applyModeWhileTheTableGrows();
    void device_data();
    void device();
    void typedGettersAndApplySize_data();
    void typedGettersAndApplySize();
    void translateUsesScale();

private:
    FakeDeviceInfo *installDevice();
    QString writeFixture(const QByteArray &content);
    // Created on first use and kept until the test object is destroyed, when QTemporaryDir removes
    // the directory with its fixtures. A test that needs the directory without writing a file must
    // create it itself.
    std::unique_ptr<QTemporaryDir> _dir;
};

// Replaces the current device and returns a pointer for adjusting it. Set the fields before the
// first Configuration::Instance() call of the test, because construction is when the facts are
// recorded.
FakeDeviceInfo *TestConfiguration::installDevice()
{
    auto device = std::make_unique<FakeDeviceInfo>();
    // Taken before the move, which leaves the unique_ptr empty. The pointer does not own the
    // device and must not be used after another install().
    FakeDeviceInfo *raw = device.get();
    DeviceInfo::install(std::move(device));
    return raw;
}

QString TestConfiguration::writeFixture(const QByteArray &content)
{
    if (!_dir)
        _dir = std::make_unique<QTemporaryDir>();
    // The counter is static, so it runs on across tests and rows and no fixture overwrites an
    // earlier one.
    static int n = 0;
    const QString path = _dir->filePath(QStringLiteral("config%1.xml").arg(++n));
    QFile file(path);
    // A failed open skips the write. Empty content still passes, since writing 0 bytes returns 0,
    // which equals its size; the "empty" row of badFile() relies on this.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture");
    // The QFile is closed on return, which flushes its buffer, so the path handed back names a
    // complete file.
    return path;
}

void TestConfiguration::init()
{
    // Removes the managers left from before, so the next Instance() call builds a Configuration
    // that reads the device installed below.
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    installDevice();
    Logger::Instance().setEchoToDebugOutput(false);
}

void TestConfiguration::cleanup()
{
    Manager::destroyAll();
    // With no device given, DeviceInfo goes back to the facts of the machine itself, which
    // desktopDeviceWithoutScreen() checks.
    DeviceInfo::install(nullptr);
}

void TestConfiguration::constructionRecordsDeviceFacts()
{
    // Replaces the default fake from init() to get a pointer to it. That still works here because
    // no Configuration exists yet.
    FakeDeviceInfo *device = installDevice();
    device->width = 1536;
    device->height = 2048;
    device->versionText = QStringLiteral("Runtime 3.2");
    Configuration &config = Configuration::Instance();

    QCOMPARE(config.getProperty("ScreenWidth").toNumber(), 1536.0);
    QCOMPARE(config.getProperty("ScreenHeight").toNumber(), 2048.0);
    // The test sets neither manufacturer nor DPI, so this and the 326 below come from the defaults
    // of FakeDeviceInfo.
    QCOMPARE(config.getProperty("Manufacturer").toString(), QStringLiteral("Qt Linux"));
    QCOMPARE(config.getProperty("ScreenDPI").toString(), QStringLiteral("326"));
    QCOMPARE(config.appDPI(), 326u);
    QCOMPARE(config.version(), QStringLiteral("Runtime 3.2"));
    // On a device that is not iOS the property is present but empty, which differs from a missing
    // one: that reads as undefined, as the end of this test shows.
    QVERIFY(config.hasProperty("iOSDevice"));
    QCOMPARE(config.getProperty("iOSDevice").toString(), QString());
    // Every fact is logged as "name: value" at the default level.
    const QStringList facts{"ScreenWidth", "ScreenHeight", "CpuArchitecture", "IsDebugger", "OS", "Manufacturer",
                            "PixelAspectRatio", "PlayerType", "ScreenDPI", "ScreenColor", "TouchscreenType", "Version",
                            "iOSDevice"};
    const QStringList logs = Logger::Instance().getLogs();
    for (const QString &fact : facts)
        QVERIFY2(logs.contains(fact + QStringLiteral(": ") + config.getProperty(fact).toString()), qPrintable(fact));
    // The width is not known yet: it counts as 0.
    QCOMPARE(config.appBarPadding(), -81);
    // With width 0 the buttons are 98 high, and (0 - 5 * 98) / 6 = -81.67 is rounded up to -81.
    QCOMPARE(config.nativeAppBarPadding(), -81);
    QCOMPARE(config.getProperty("ImageSize").toString(), QStringLiteral("original"));
    QVERIFY(!config.hasProperty("ServiceURL"));
    QVERIFY(config.getProperty("Missing").isUndefined());
}

void TestConfiguration::desktopDeviceWithoutScreen()
{
    // This test runs without a QGuiApplication: the desktop facts must still
    // be there, and count as a desktop.
    DeviceInfo::install(nullptr);
    const DeviceInfo &device = DeviceInfo::current();
    QCOMPARE(device.screenWidth(), 0);
    QCOMPARE(device.screenHeight(), 0);
    QVERIFY(device.screenDPI() > 0);
    QVERIFY(!device.version().isEmpty());
    // Lower-cased because deviceType() returns the manufacturer in that form when it names neither
    // iOS nor Android.
    const QString maker = device.manufacturer().toLower();
    QVERIFY(!maker.contains(QLatin1String("ios")) && !maker.contains(QLatin1String("android")));
    Configuration &config = Configuration::Instance();
    QVERIFY(config.isDesktop());
    QCOMPARE(config.deviceType(), maker);
    QCOMPARE(config.osVersion(), device.os());
    QCOMPARE(config.iOSDevice(), QString());
}

// The rows fit one rule: below 1000 wide and 1920 high the size stays as it is with scale 1.
// Otherwise the scale is the smaller of w / 750 and h / 1314, and both sides are divided by it and
// cut to whole numbers.
void TestConfiguration::logicalSize_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("scale");
    QTest::newRow("phone 640x1136 stays") << 640.0 << 1136.0 << 640.0 << 1136.0 << 1.0;
    QTest::newRow("phone 750x1334 stays") << 750.0 << 1334.0 << 750.0 << 1334.0 << 1.0;
    QTest::newRow("just below both limits") << 999.0 << 1919.0 << 999.0 << 1919.0 << 1.0;
    // The ratios are 1536 / 750 = 2.048 and 2048 / 1314 = 1.559, so height decides. The width
    // becomes 1536 / 1.559 = 985.5, cut to 985.
    QTest::newRow("tablet 1536x2048 height fixed") << 1536.0 << 2048.0 << 985.0 << 1314.0 << 2048.0 / 1314;
    // Here width decides, since 1242 / 750 = 1.656 is below 2208 / 1314 = 1.680. The height
    // becomes 2208 / 1.656 = 1333.3, cut to 1333.
    QTest::newRow("1242x2208 width fixed, height cut") << 1242.0 << 2208.0 << 750.0 << 1333.0 << 1242.0 / 750;
    QTest::newRow("landscape 2048x1536") << 2048.0 << 1536.0 << 1752.0 << 1314.0 << 1536.0 / 1314;
    // Reaching one limit is enough to leave the unscaled case. The scale can then fall below 1,
    // here 0.761, so the logical size is larger than the real one.
    QTest::newRow("1000x1000 scales down") << 1000.0 << 1000.0 << 1314.0 << 1314.0 << 1000.0 / 1314;
    // The width is far below its limit, yet the height at exactly 1920 triggers scaling: 500 / 750
    // = 0.667 and 1920 / 0.667 = 2880.
    QTest::newRow("height alone at 1920") << 500.0 << 1920.0 << 750.0 << 2880.0 << 500.0 / 750;
    QTest::newRow("tie of ratios takes height") << 1500.0 << 2628.0 << 750.0 << 1314.0 << 2.0;
}

void TestConfiguration::logicalSize()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, scale);
    Configuration &config = Configuration::Instance();
    config.setProperty("AppWidth", w);
    config.setProperty("AppHeight", h);
    const Value size = config.getSize();
    QCOMPARE(size["width"].toNumber(), width);
    QCOMPARE(size["height"].toNumber(), height);
    // QCOMPARE compares doubles with a small relative tolerance, so the quotient need not match to
    // the last bit.
    QCOMPARE(size["scale"].toNumber(), scale);
}

// Both paddings fit (width - 5 * button height) / 6 rounded up, with AppWidth for the first and
// NativeAppWidth for the second. The button height is 98 up to a width of 640 and 125 above it.
void TestConfiguration::updateSizes_data()
{
    // A Value rather than a number, so that rows can pass an undefined width or one held as text.
    QTest::addColumn<Value>("appWidth");
    QTest::addColumn<int>("appHeight");
    QTest::addColumn<bool>("storeLogical");
    QTest::addColumn<int>("buttonHeight");
    QTest::addColumn<int>("textSize");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("nativePadding");
    QTest::newRow("unknown width") << Value() << 0 << false << 98 << 18 << -81 << -81;
    QTest::newRow("640 is narrow") << Value(640) << 1136 << true << 98 << 18 << 25 << 25;
    // One pixel more switches to the larger buttons, so the padding drops: (641 - 625) / 6 = 2.67,
    // rounded up to 3, against (640 - 490) / 6 = 25 in the row above.
    QTest::newRow("641 is wide") << Value(641) << 1136 << true << 125 << 22 << 3 << 3;
    QTest::newRow("750 as text") << Value("750") << 1334 << true << 125 << 22 << 21 << 21;
    // The button height follows the real width while the native padding uses the logical one:
    // (1536 - 625) / 6 gives 152 and (985 - 625) / 6 gives 60.
    QTest::newRow("1536 with logical 985") << Value(1536) << 2048 << true << 125 << 22 << 152 << 60;
    // Without a stored NativeAppWidth that width counts as 0, and -625 / 6 = -104.17 is rounded up
    // to -104.
    QTest::newRow("1536 before logical size") << Value(1536) << 2048 << false << 125 << 22 << 152 << -104;
}

void TestConfiguration::updateSizes()
{
    QFETCH(Value, appWidth);
    QFETCH(int, appHeight);
    QFETCH(bool, storeLogical);
    QFETCH(int, buttonHeight);
    QFETCH(int, textSize);
    QFETCH(int, padding);
    QFETCH(int, nativePadding);
    Configuration &config = Configuration::Instance();
    config.setProperty("AppWidth", appWidth);
    config.setProperty("AppHeight", appHeight);
    // The test stores the logical size itself, so rows can show the native padding both with and
    // without it.
    if (storeLogical) {
        const Value size = config.getSize();
        config.setProperty("NativeAppScale", size["scale"]);
        config.setProperty("NativeAppWidth", size["width"]);
        config.setProperty("NativeAppHeight", size["height"]);
    }
    QCOMPARE(config.appBarHeight(), 94u);
    QCOMPARE(config.appButtonHeight(), unsigned(buttonHeight));
    QCOMPARE(config.getProperty("AppButtonTextSize").toInt(), textSize);
    QCOMPARE(config.appBorderSize(), 5u);
    QCOMPARE(config.appBarPadding(), padding);
    QCOMPARE(config.nativeAppBarPadding(), nativePadding);
}

void TestConfiguration::packagedFile()
{
    Configuration &config = Configuration::Instance();
    const QString runtimeVersion = config.version();
    int calls = 0;
    config.load("config/Configuration.xml", [&calls] { ++calls; });
    // load() has only queued the work so far, so version() still gives the device's text. After
    // the clock moves it gives the version from the file.
    QCOMPARE(config.version(), runtimeVersion);
    virtualClock().advance(0);
    QCOMPARE(calls, 1);
    QCOMPARE(fatalCount(), 0);

    QCOMPARE(config.version(), QStringLiteral("1.3.5"));
    // Later duplicates win; the file's AppBarHeight lasts until the next store.
    QCOMPARE(config.getProperty("NavBarHeight").toString(), QStringLiteral("76"));
    QCOMPARE(config.navBarHeight(), 76u);
    QCOMPARE(config.getProperty("AppBarHeight").toString(), QStringLiteral("112"));
    // Storing an unrelated property is enough to recompute the derived sizes: AppBarHeight goes
    // from the file's 112 back to 94, while NavBarHeight is not derived and stays 76.
    config.setProperty("LinkTo", 3);
    QCOMPARE(config.getProperty("AppBarHeight").toNumber(), 94.0);
    QCOMPARE(config.navBarHeight(), 76u);

    QCOMPARE(config.getProperty("MaxCachedFilesByType").toString(), QStringLiteral("500"));
    QCOMPARE(config.getProperty("ThemeColor").toNumber(), double(0x12AF31));
    QCOMPARE(config.getProperty("LinkTo").toNumber(), 3.0);
    QCOMPARE(config.getProperty("TokenHeader").toString(), QStringLiteral("X-AUTH-TOKEN"));
    QCOMPARE(config.getProperty("FacebookDialogURL").toString(), QStringLiteral("https://m.facebook.com"));
    // Production mode: an https service address ending in /api.
    QCOMPARE(config.appURL(), config.getProperty("ServiceURLProduction").toString());
    QVERIFY(config.appURL().startsWith(QLatin1String("https://")));
    QVERIFY(config.appURL().endsWith(QLatin1String("/api")));
    QVERIFY(config.getProperty("ServiceURLDevelopment").toString().endsWith(QLatin1String("/api")));
    QCOMPARE(config.getProperty("FacebookAppID").toString(), config.getProperty("FacebookAppIDProduction").toString());
    // The id is stored as text, so this checks that the text parses as a number.
    QVERIFY(!std::isnan(config.getProperty("FacebookAppID").toNumber()));
}

void TestConfiguration::loadIsAsynchronousAndCallsOnce()
{
    Configuration &config = Configuration::Instance();
    int calls = 0;
    const QString path = writeFixture("<c><properties><property name=\"A\" value=\"1\"/></properties></c>");
    // A failing QVERIFY returns from the lambda alone and skips the increment, so the count check
    // below would fail as well.
    config.load(path, Value::callback([&calls](const ValueList &args) {
        QVERIFY(args.empty());
        ++calls;
    }));
    QVERIFY(!config.hasProperty("A"));
    QCOMPARE(calls, 0);
    virtualClock().advance(1000);
    QCOMPARE(calls, 1);
    QCOMPARE(config.getProperty("A").toString(), QStringLiteral("1"));
    // Without a callback the load still stores.
    config.load(writeFixture("<c><properties><property name=\"B\" value=\"2\"/></properties></c>"));
    virtualClock().advance(0);
    QCOMPARE(config.getProperty("B").toString(), QStringLiteral("2"));
    // The second load must not call the first load's callback again.
    QCOMPARE(calls, 1);
}

void TestConfiguration::fileStructure_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected"); // name=value pairs that must read so
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("duplicates: later wins")
        << QByteArray("<configuration><properties><property name=\"X\" value=\"a\"/><property name=\"X\" value=\"b\"/>"
                      "</properties></configuration>")
        << QStringList{"X=b"} << QStringList{};
    // The first Deep is nested in a group inside another element and still counts. The later
    // properties element then overrides it, so 2 is read.
    QTest::newRow("any depth, any properties element, in order")
        << QByteArray("<root><other><properties><group><property name=\"Deep\" value=\"1\"/></group></properties></other>"
                      "<properties><property name=\"Deep\" value=\"2\"/><property name=\"Second\" value=\"s\"/></properties></root>")
        << QStringList{"Deep=2", "Second=s"} << QStringList{};
    // The empty properties element closes at once, so the property after it is outside just like
    // the one before it.
    QTest::newRow("outside properties ignored")
        << QByteArray("<configuration><property name=\"Out\" value=\"1\"/><properties/><property name=\"After\" value=\"1\"/>"
                      "</configuration>")
        << QStringList{} << QStringList{"Out", "After"};
    // A property without a name is stored under the empty name, which the pair "=nameless" looks
    // up.
    QTest::newRow("missing attributes read as empty text")
        << QByteArray("<c><properties><property name=\"NoValue\"/><property value=\"nameless\"/></properties></c>")
        << QStringList{"NoValue=", "=nameless"} << QStringList{};
    // A commented-out property and an element with another tag are skipped, and entities arrive
    // decoded.
    QTest::newRow("comments and other elements")
        << QByteArray("<?xml version=\"1.0\"?><!-- note --><c><properties><!-- <property name=\"C\" value=\"1\"/> -->"
                      "<setting name=\"S\" value=\"1\"/><property name=\"P\" value=\"&amp;&lt;\"/></properties></c>")
        << QStringList{"P=&<"} << QStringList{"C", "S"};
}

void TestConfiguration::fileStructure()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    Configuration &config = Configuration::Instance();
    bool called = false;
    config.load(writeFixture(xml), [&called] { called = true; });
    virtualClock().advance(0);
    QVERIFY(called);
    for (const QString &pair : expected) {
        // Splits at the first equals sign: "NoValue=" gives the name NoValue with empty text, and
        // "=nameless" gives an empty name.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = pair.left(eq);
        QVERIFY2(config.hasProperty(name), qPrintable(name));
        QCOMPARE(config.getProperty(name).toString(), pair.mid(eq + 1));
        // An undefined value must not pass for empty text, so the type is checked too.
        QVERIFY(config.getProperty(name).isString());
    }
    for (const QString &name : absent)
        QVERIFY2(!config.hasProperty(name), qPrintable(name));
}

void TestConfiguration::badFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing packaged file") << "missing-packaged";
    QTest::newRow("missing absolute file") << "missing-absolute";
    QTest::newRow("a directory") << "directory";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("not XML") << "text";
    // This row and the next hold a complete AppMode property ahead of the error. They show that
    // nothing may be stored until the whole document has parsed.
    QTest::newRow("cut off mid-document") << "truncated";
    QTest::newRow("mismatched tags") << "mismatched";
}

void TestConfiguration::badFile()
{
    QFETCH(QString, kind);
    // The rows for a missing absolute file and for a directory use _dir without going through
    // writeFixture(), and either may be run alone.
    if (!_dir)
        _dir = std::make_unique<QTemporaryDir>();
    QString path;
    if (kind == QLatin1String("missing-packaged"))
        path = QStringLiteral("config/Nothing.xml");
    else if (kind == QLatin1String("missing-absolute"))
        path = _dir->filePath(QStringLiteral("nothing.xml"));
    else if (kind == QLatin1String("directory"))
        path = _dir->path();
    else if (kind == QLatin1String("empty"))
        path = writeFixture("");
    else if (kind == QLatin1String("text"))
        path = writeFixture("AppMode=Development\n");
    else if (kind == QLatin1String("truncated"))
        path = writeFixture("<c><properties><property name=\"AppMode\" value=\"Development\"/><property name=\"X\" val");
    else
        path = writeFixture("<c><properties><property name=\"AppMode\" value=\"Development\"/></c></properties>");

    Configuration &config = Configuration::Instance();
    // Taken after the Configuration is built, so the check below counts just what this load adds.
    const int before = fatalCount();
    bool called = false;
    config.load(path, [&called] { called = true; });
    virtualClock().advance(0);
    QVERIFY(!called);
    // Exactly one fatal entry for each kind of failure, whether the file cannot be read or cannot
    // be parsed.
    QCOMPARE(fatalCount(), before + 1);
    // Nothing of the file is stored, applyMode does not run, the facts stay.
    QVERIFY(!config.hasProperty("AppMode"));
    QVERIFY(!config.hasProperty("ServiceURL"));
    QVERIFY(config.hasProperty("ScreenWidth"));
    QCOMPARE(config.appButtonHeight(), 98u);
    // Runs whatever is still queued, to show that the callback does not come late either.
    virtualClock().runUntilIdle();
    QVERIFY(!called);
}

void TestConfiguration::destroyedBeforeLoadCompletes()
{
    bool called = false;
    Configuration::Instance().load("config/Configuration.xml", [&called] { called = true; });
    // The load is still queued here. Destroying the manager has to cancel it, or advancing the
    // clock would run it against a dead object.
    Manager::destroyAll();
    virtualClock().advance(0);
    QVERIFY(!called);
}

// The mode is appended to a base name: Staging selects FacebookAppIDStaging and ServiceURLStaging.
// Nowhere matches no property, so FacebookAppID and ServiceURL stay undefined.
void TestConfiguration::applyMode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Value>("appId");
    QTest::addColumn<Value>("url");
    QTest::newRow("Production") << "Production" << Value("2") << Value("https://p/api");
    QTest::newRow("Development") << "Development" << Value("1") << Value("http://127.0.0.1:3000/api");
    QTest::newRow("any other mode") << "Staging" << Value("3") << Value("https://s/api");
    QTest::newRow("unknown mode leaves both unset") << "Nowhere" << Value() << Value();
}

void TestConfiguration::applyMode()
{
    QFETCH(QString, mode);
    QFETCH(Value, appId);
    QFETCH(Value, url);
    // The adjacent literals join into one before any + applies, so the first addition is between a
    // literal and a QByteArray and yields a QByteArray.
    const QByteArray xml = "<c><properties>"
                           "<property name=\"FacebookAppIDDevelopment\" value=\"1\"/>"
                           "<property name=\"FacebookAppIDProduction\" value=\"2\"/>"
                           "<property name=\"FacebookAppIDStaging\" value=\"3\"/>"
                           "<property name=\"ServiceURLDevelopment\" value=\"http://127.0.0.1:3000/api\"/>"
                           "<property name=\"ServiceURLProduction\" value=\"https://p/api\"/>"
                           "<property name=\"ServiceURLStaging\" value=\"https://s/api\"/>"
                           "<property name=\"AppMode\" value=\""
                           + mode.toUtf8() + "\"/></properties></c>";
    Configuration &config = Configuration::Instance();
    config.load(writeFixture(xml));
    virtualClock().advance(0);
    // Strict comparison also checks the type: the id must be the text "2", not the number 2, and
    // an unset one must be undefined rather than empty.
    QVERIFY(config.getProperty("FacebookAppID").strictEquals(appId));
    QVERIFY(config.getProperty("ServiceURL").strictEquals(url));
    QCOMPARE(config.appURL(), url.isUndefined() ? QString() : url.toString());
}

// The mode's value is copied into the table it is read from: the insert that
// makes the table grow must not read it from the storage it just released.
void TestConfiguration::applyModeWhileTheTableGrows_data()
{
    QTest::addColumn<int>("padding");
    // The test does not know at which sizes the table grows, so it tries 81 starting sizes to make
    // the insert of FacebookAppID meet a growth step in some of them.
    for (int n = 0; n <= 80; ++n)
        QTest::newRow(qPrintable(QStringLiteral("%1 properties before").arg(n))) << n;
}

void TestConfiguration::applyModeWhileTheTableGrows()
{
    QFETCH(int, padding);
    QByteArray xml = "<c><properties>";
    for (int i = 0; i < padding; ++i)
        xml += "<property name=\"p" + QByteArray::number(i) + "\" value=\"v\"/>";
    // AppMode comes before the id it selects, so the mode can be applied only after the rest of
    // the file is stored.
    xml += "<property name=\"AppMode\" value=\"X\"/>"
           "<property name=\"FacebookAppIDX\" value=\"app-id-of-mode-x\"/></properties></c>";
    Configuration &config = Configuration::Instance();
    config.load(writeFixture(xml));
    virtualClock().advance(0);
    QCOMPARE(config.getProperty("FacebookAppID").toString(), QStringLiteral("app-id-of-mode-x"));
    // No ServiceURLX exists, and the miss must leave ServiceURL absent rather than store an
    // undefined entry.
    QVERIFY(!config.hasProperty("ServiceURL"));
}

void TestConfiguration::device_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("osVersion");
    QTest::addColumn<QString>("iOSDevice");
    // The version is cut to its major number. A model that is not in the device table gives an
    // empty name, not an error.
    QTest::newRow("iOS 8.1.2 unknown hardware") << "Adobe iOS" << "iPhone OS 8.1.2 iPhone7,2" << "ios" << "8" << "";
    // The whole major number: a single digit would make 10 read as 1.
    QTest::newRow("iOS 10.3 two-digit major") << "Adobe iOS" << "iPhone OS 10.3 iPhone9,1" << "ios" << "10" << "";
    QTest::newRow("iOS 6.1 iPhone5,2") << "Adobe iOS" << "iPhone OS 6.1 iPhone5,2" << "ios" << "6" << "iPhone 5 (GSM+CDMA)";
    QTest::newRow("first matching row wins") << "Adobe iOS" << "iPhone OS 7.0 iPad2,4" << "ios" << "7" << "iPad 2 (WiFi)";
    QTest::newRow("simulator") << "Adobe iOS" << "iPhone OS 9.0 x86_64" << "ios" << "9" << "Simulator";
    // With no version to find, osVersion() falls back to the whole OS text, while the model is
    // still recognised.
    QTest::newRow("iOS without version") << "Adobe iOS" << "iPhone1,1" << "ios" << "iPhone1,1" << "iPhone 1G";
    // The text contains a known iPhone model, but the model lookup applies to iOS alone, so the
    // name stays empty.
    QTest::newRow("android: whole OS text") << "Android Linux" << "Android 4.4 iPhone5,2" << "android" << "Android 4.4 iPhone5,2" << "";
    QTest::newRow("desktop: manufacturer lower-cased") << "Qt Linux" << "Debian 12" << "qt linux" << "Debian 12" << "";
}

void TestConfiguration::device()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, os);
    QFETCH(QString, deviceType);
    QFETCH(QString, osVersion);
    QFETCH(QString, iOSDevice);
    // The fake must be filled in before Instance() below, since the constructor stores iOSDevice
    // as a property.
    FakeDeviceInfo *fake = installDevice();
    fake->manufacturerText = manufacturer;
    fake->osText = os;
    Configuration &config = Configuration::Instance();
    QCOMPARE(config.deviceType(), deviceType);
    QCOMPARE(config.osVersion(), osVersion);
    QCOMPARE(config.iOSDevice(), iOSDevice);
    QCOMPARE(config.getProperty("iOSDevice").toString(), iOSDevice);
    QCOMPARE(config.isIOS(), deviceType == QLatin1String("ios"));
    QCOMPARE(config.isAndroid(), deviceType == QLatin1String("android"));
    QCOMPARE(config.isDesktop(), !config.isIOS() && !config.isAndroid());
}

// applySize() cuts toward zero, so -10.7 gives -10 and not -11. Its second argument has no effect,
// and NaN gives 0.
void TestConfiguration::typedGettersAndApplySize_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("base");
    QTest::addColumn<int>("expected");
    QTest::newRow("40") << 40.0 << 320.0 << 40;
    QTest::newRow("base ignored") << 40.0 << 1000.0 << 40;
    QTest::newRow("12.7 cut") << 12.7 << 320.0 << 12;
    QTest::newRow("-10 stays") << -10.0 << 320.0 << -10;
    QTest::newRow("-10.7 toward zero") << -10.7 << 320.0 << -10;
    QTest::newRow("NaN") << qQNaN() << 320.0 << 0;
}

void TestConfiguration::typedGettersAndApplySize()
{
    QFETCH(double, value);
    QFETCH(double, base);
    QFETCH(int, expected);
    QCOMPARE(Configuration::applySize(value, base), expected);

    // A value that is not a number reads as 0 through the integer getters.
    Configuration &config = Configuration::Instance();
    // The text is kept as stored; it turns into 0 when the integer getter converts it.
    config.setProperty("NavBarHeight", "tall");
    config.setProperty("NativeAppHeight", "x");
    QCOMPARE(config.navBarHeight(), 0u);
    QCOMPARE(config.nativeAppHeight(), 0u);
    QCOMPARE(config.appBarMaxButtons(), 5);
}

// Setting AppWidth and AppHeight is enough. Height decides the scale for this size, and all four
// functions multiply by that one factor without rounding: 100 becomes about 155.86.
void TestConfiguration::translateUsesScale()
{
    Configuration &config = Configuration::Instance();
    config.setProperty("AppWidth", 1536);
    config.setProperty("AppHeight", 2048);
    const double scale = 2048.0 / 1314;
    QCOMPARE(config.translateWidth(100), 100 * scale);
    QCOMPARE(config.translateHeight(10), 10 * scale);
    QCOMPARE(config.translateX(-5), -5 * scale);
    // The tolerance of QCOMPARE is relative, so against 0.0 it passes only for an exact zero.
    QCOMPARE(config.translateY(0), 0.0);
}

// Starts a QCoreApplication and no QGuiApplication, which desktopDeviceWithoutScreen() needs to
// see a screen size of 0. The moc output is included after it because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
