#include "applib/common/IPropertyAccessible.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "applib/utilities/MatrixTransformer.h"
#include "applib/utilities/Proxy.h"
#include "platform/VirtualClock.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <stdexcept>

using namespace kestro;

namespace {
VirtualClock &virtualClock()
{
    return static_cast<VirtualClock &>(Clock::instance());
}

QStringList errorLines()
{
    QStringList out;
    for (const Logger::Entry &entry : Logger::Instance().entries())
        if (entry.level == Logger::ERROR)
            out << entry.message;
    return out;
}

// An object offering its properties by name, as records of the model layer do.
class Named : public ValueObject, public IPropertyAccessible {
public:
    explicit Named(Value id) : _props(Value::record({{QStringLiteral("id"), id}})) {}
    Value getProperty(const QString &name) const override { return _props.get(name); }
    void setProperty(const QString &name, const Value &value, bool) override { _props.set(name, value); }
    Value getProperties() const override { return _props; }

private:
    Value _props;
};
} // namespace

class TestHelper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { Manager::destroyAll(); }

    void toBoolean_data();
    void toBoolean();
    void toPrecision_data();
    void toPrecision();
    void isNullorEmpty_data();
    void isNullorEmpty();
    void text_data();
    void text();
    void stepUp_data();
    void stepUp();
    void hex();
    void randomValues();
    void randomizeShufflesInPlace();
    void collections();
    void toDate_data();
    void toDate();
    void toDateRejects_data();
    void toDateRejects();
    void differences_data();
    void differences();

    void sleepPassesParam_data();
    void sleepPassesParam();
    void sleepOnceAndCancel();
    void delayPollsUntilTrue();
    void watchExpiryStopsTimers();
    void throwingCallbacksAreLoggedAndStopped_data();
    void throwingCallbacksAreLoggedAndStopped();

    void proxy();
    void matrixRotation();
};

void TestHelper::init()
{
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    Logger::Instance().setEchoToDebugOutput(false);
}

void TestHelper::toBoolean_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("t") << Value("t") << true;
    QTest::newRow("1") << Value("1") << true;
    QTest::newRow("true") << Value("true") << true;
    QTest::newRow("yes") << Value("yes") << true;
    QTest::newRow("f") << Value("f") << false;
    QTest::newRow("0") << Value("0") << false;
    QTest::newRow("false") << Value("false") << false;
    QTest::newRow("no") << Value("no") << false;
    QTest::newRow("capitalised False is true") << Value("False") << true;
    QTest::newRow("off is true") << Value("off") << true;
    QTest::newRow("empty text") << Value("") << false;
    QTest::newRow("number 0") << Value(0) << false;
    QTest::newRow("NaN") << Value(qQNaN()) << false;
    QTest::newRow("number 2") << Value(2) << true;
    QTest::newRow("boolean false") << Value(false) << false;
    QTest::newRow("undefined") << Value() << false;
    QTest::newRow("null") << Value(nullptr) << false;
    QTest::newRow("record") << Value::record() << true;
}

void TestHelper::toBoolean()
{
    QFETCH(Value, value);
    QFETCH(bool, expected);
    QCOMPARE(Helper::toBoolean(value), expected);
}

void TestHelper::toPrecision_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("steps");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.25 by halves") << 2.25 << 2.0 << 2.5;
    QTest::newRow("-2.25 by halves goes up") << -2.25 << 2.0 << -2.0;
    QTest::newRow("1.234 by hundredths") << 1.234 << 100.0 << 1.23;
    QTest::newRow("-0.75 by halves") << -0.75 << 2.0 << -0.5;
    QTest::newRow("1.2 by halves") << 1.2 << 2.0 << 1.0;
    QTest::newRow("steps 0") << 3.0 << 0.0 << qQNaN();
}

void TestHelper::toPrecision()
{
    QFETCH(double, value);
    QFETCH(double, steps);
    QFETCH(double, expected);
    const double actual = Helper::toPrecision(value, steps);
    if (std::isnan(expected))
        QVERIFY(std::isnan(actual));
    else
        QCOMPARE(actual, expected);
}

void TestHelper::isNullorEmpty_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty text") << Value("") << true;
    QTest::newRow("empty list") << Value::list() << true;
    QTest::newRow("null") << Value(nullptr) << true;
    QTest::newRow("undefined") << Value() << true;
    QTest::newRow("0") << Value(0) << false;
    QTest::newRow("false") << Value(false) << false;
    QTest::newRow("space") << Value(" ") << false;
    QTest::newRow("list of one") << Value::list({Value(1)}) << false;
    QTest::newRow("record") << Value::record() << false;
}

void TestHelper::isNullorEmpty()
{
    QFETCH(Value, value);
    QFETCH(bool, expected);
    QCOMPARE(Helper::isNullorEmpty(value), expected);
}

void TestHelper::text_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<Value>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trim white space") << "trim" << Value(" \t\r\n a b \n") << "a b";
    QTest::newRow("trim nothing") << "trim" << Value() << "";
    QTest::newRow("trim null") << "trim" << Value(nullptr) << "";
    QTest::newRow("titleize") << "titleize" << Value("hello World") << "Hello World";
    QTest::newRow("titleize empty") << "titleize" << Value("") << "";
    QTest::newRow("sanitize keeps last extension") << "sanitize" << Value("a.b.c") << "ab.c";
    QTest::newRow("sanitize drops empty extension") << "sanitize" << Value("my file.") << "myfile";
    QTest::newRow("sanitize no dot") << "sanitize" << Value("b c-d_e/x") << "bcd_ex";
    QTest::newRow("sanitize path in extension") << "sanitize" << Value("a/../b c-d_e") << "a.bcd_e";
    QTest::newRow("sanitize extension of separators only") << "sanitize" << Value("name./") << "name";
    QTest::newRow("sanitize non-ASCII letters") << "sanitize" << Value(QStringLiteral("caf\u00e9 1.png")) << "caf1.png";
    QTest::newRow("cleanURL host") << "cleanURL" << Value("https://api.example.com/api/stories") << "api.example.com";
    QTest::newRow("cleanURL host and port") << "cleanURL" << Value("http://127.0.0.1:3000/api") << "127.0.0.1:3000";
    QTest::newRow("cleanURL without path") << "cleanURL" << Value("https://example.com") << "example.com";
}

void TestHelper::text()
{
    QFETCH(QString, op);
    QFETCH(Value, input);
    QFETCH(QString, expected);
    QString actual;
    if (op == QLatin1String("trim"))
        actual = Helper::trim(input);
    else if (op == QLatin1String("titleize"))
        actual = Helper::titleize(input.toString());
    else if (op == QLatin1String("sanitize"))
        actual = Helper::sanitizeFilename(input.toString());
    else
        actual = Helper::cleanURL(input.toString());
    QCOMPARE(actual, expected);
}

void TestHelper::stepUp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("back");
    QTest::newRow("exact inverse with minimum 0") << 5.0 << 0.0 << 20.0 << 10.0 << 5.0;
    QTest::newRow("minimum 1 loses one") << 10.0 << 1.0 << 20.0 << 13.0 << 9.0;
    QTest::newRow("no cut when maximum is 1") << 0.25 << 0.0 << 1.0 << 0.5 << 0.25;
    QTest::newRow("result 0 becomes 1") << 0.0 << 0.0 << 20.0 << 0.0 << 1.0;
    QTest::newRow("below minimum") << 0.0 << 2.0 << 20.0 << qQNaN() << qQNaN();
    // The sum of the bounds is 0: no division by it.
    QTest::newRow("range even about 0") << 5.0 << -10.0 << 10.0 << 12.0 << 4.0;
    QTest::newRow("empty range at 0") << 0.0 << 0.0 << 0.0 << 0.0 << 1.0;
}

void TestHelper::stepUp()
{
    QFETCH(double, value);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, position);
    QFETCH(double, back);
    const double actual = Helper::convertToStepUpValue(value, minimum, maximum);
    if (std::isnan(position)) {
        QVERIFY(std::isnan(actual));
        return;
    }
    QCOMPARE(actual, position);
    QCOMPARE(Helper::applyStepUpValue(actual, minimum, maximum), back);
}

void TestHelper::hex()
{
    QCOMPARE(Helper::toHex(300), QStringLiteral("FF"));
    QCOMPARE(Helper::toHex(0), QStringLiteral("00"));
    QCOMPARE(Helper::toHex(qQNaN()), QStringLiteral("00"));
    QCOMPARE(Helper::toHex(Value()), QStringLiteral("00"));
    QCOMPARE(Helper::toHex(-5), QStringLiteral("00"));
    QCOMPARE(Helper::toHex(15.4), QStringLiteral("0F"));
    QCOMPARE(Helper::toHex(15.5), QStringLiteral("10"));
    QCOMPARE(Helper::RGBtoHex(18, 175, 49), QStringLiteral("12AF31"));
    QCOMPARE(Helper::HexToR(QStringLiteral("12AF31")), 18);
    QCOMPARE(Helper::HexToG(QStringLiteral("#12AF31")), 175);
    QCOMPARE(Helper::HexToB(QStringLiteral("#12af31")), 49);
    // Only six digits after "#" count; reading stops at a non-digit.
    QCOMPARE(Helper::HexToB(QStringLiteral("#12AF")), 0);
    QCOMPARE(Helper::HexToG(QStringLiteral("#129Zxx")), 9);
    QCOMPARE(Helper::HexToR(QStringLiteral("zz0000")), 0);
    QCOMPARE(Helper::intToHex(255), QStringLiteral("0000ff"));
    QCOMPARE(Helper::intToHex(0x12AF31), QStringLiteral("12af31"));
    QCOMPARE(Helper::intToHex(0x1000000), QStringLiteral("1000000"));
    QCOMPARE(Helper::toDegrees(Helper::toRadians(90)), 90.0);
    QCOMPARE(Helper::toRadians(180), M_PI);
}

void TestHelper::randomValues()
{
    static const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = Helper::newGUID();
        QVERIFY2(guid.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    QCOMPARE(seen.size(), 100);

    static const QRegularExpression alnum(QStringLiteral("^[a-zA-Z0-9]*$"));
    const QString s = Helper::generateRandomString(200);
    QCOMPARE(s.size(), 200);
    QVERIFY(alnum.match(s).hasMatch());
    QCOMPARE(Helper::generateRandomString(0), QString());
    QCOMPARE(Helper::generateRandomString(-3), QString());
}

void TestHelper::randomizeShufflesInPlace()
{
    QSet<QString> orders;
    for (int i = 0; i < 300; ++i) {
        const Value list = Value::list({Value(1), Value(2), Value(3)});
        const Value result = Helper::randomize(list);
        QCOMPARE(result.identity(), list.identity());
        QCOMPARE(list.size(), 3);
        orders.insert(list.toString());
    }
    // Every order of three comes up, and only orders of the same items.
    QCOMPARE(orders, (QSet<QString>{"1,2,3", "1,3,2", "2,1,3", "2,3,1", "3,1,2", "3,2,1"}));
    QVERIFY(Helper::randomize(Value::list()).size() == 0);
    QVERIFY(Helper::randomize(Value()).isUndefined());
}

void TestHelper::collections()
{
    const Value a = Value::record({{"id", Value(2)}, {"name", Value("a")}});
    const Value b = Value::record({{"id", Value("2")}, {"name", Value("b")}});
    const Value c = Value::record({{"id", Value(3)}});
    const Value model = Value(std::make_shared<Named>(Value(2)));
    const Value found = Helper::findInCollection(Value::list({a, c, b, model, Value(2)}), "id", Value("2"));
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).identity(), a.identity());
    QCOMPARE(found.at(1).identity(), b.identity());
    QCOMPARE(found.at(2).identity(), model.identity());
    QCOMPARE(Helper::findInCollection(Value(), "id", Value(1)).size(), 0);

    QCOMPARE(Helper::printData(Value::record({{"a", Value(1)}, {"b", Value("x")}, {"c", Value(0.5)}})),
             QStringLiteral("a: 1, b: x, c: 0.5"));
    QCOMPARE(Helper::printData(model), QStringLiteral("id: 2"));
    QCOMPARE(Helper::printData(Value::record()), QString());

    const Value target = Value::record({{"a", Value(1)}, {"b", Value(1)}});
    const Value merged = Helper::merge(target, Value::record({{"b", Value(2)}, {"c", Value(3)}}));
    QCOMPARE(merged.identity(), target.identity());
    QCOMPARE(target.keys(), (QStringList{"a", "b", "c"}));
    QCOMPARE(target["b"].toNumber(), 2.0);

    const Value fn = Value::callback([](const ValueList &) {});
    const Value inner = Value::list({Value(1)});
    const Value original = Value::record({{"list", inner}, {"fn", fn}, {"n", Value(1)}});
    const Value copy = Helper::clone(original);
    QVERIFY(copy.identity() != original.identity());
    QVERIFY(copy["list"].identity() != inner.identity());
    inner.push(Value(2));
    QCOMPARE(copy["list"].size(), 1);
    QCOMPARE(copy["fn"].identity(), fn.identity());
    QCOMPARE(copy.keys(), original.keys());
}

void TestHelper::toDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    QTest::newRow("Z") << "2014-03-01T12:30:45Z" << utc(2014, 3, 1, 12, 30, 45);
    QTest::newRow("fraction") << "2014-03-01T12:30:45.123Z" << utc(2014, 3, 1, 12, 30, 45, 123);
    QTest::newRow("one fraction digit") << "2014-03-01T12:30:45.5Z" << utc(2014, 3, 1, 12, 30, 45, 500);
    QTest::newRow("microseconds cut") << "2014-03-01T12:30:45.123987Z" << utc(2014, 3, 1, 12, 30, 45, 123);
    QTest::newRow("positive offset") << "2014-03-01T12:30:45+02:00" << utc(2014, 3, 1, 10, 30, 45);
    QTest::newRow("negative offset over midnight") << "2014-03-01T22:00:00-05:30" << utc(2014, 3, 2, 3, 30);
    QTest::newRow("hours and minutes") << "2014-03-01T12:30Z" << utc(2014, 3, 1, 12, 30);
    QTest::newRow("no zone reads as UTC") << "2014-03-01T12:30:45" << utc(2014, 3, 1, 12, 30, 45);
    QTest::newRow("date") << "2014-03-01" << utc(2014, 3, 1);
    QTest::newRow("year and month") << "2014-03" << utc(2014, 3, 1);
    QTest::newRow("year") << "2014" << utc(2014, 1, 1);
    QTest::newRow("leap day") << "2016-02-29T00:00:00Z" << utc(2016, 2, 29);
}

void TestHelper::toDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime actual = Helper::toDate(text);
    QCOMPARE(actual, expected);
    QCOMPARE(actual.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void TestHelper::toDateRejects_data()
{
    QTest::addColumn<QString>("text");
    for (const char *bad : {"", "abc", "14-03-01", "2014-3-1", "2014-13-01", "2014-02-30", "2015-02-29",
                            "2014-03-01T25:00:00Z", "2014-03-01T12:60Z", "2014-03-01 12:00:00Z", "2014-03-01T12Z",
                            "2014-03-01T12:30:45.Z", "2014-03-01T12:30:45+0200", "2014-03-01T12:30:45+24:00",
                            "2014-03-01T12:30:45Zjunk", "2014-03-01T", "2014-03-01T12:30:4５Z"})
        QTest::newRow(bad) << QString::fromUtf8(bad);
}

void TestHelper::toDateRejects()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Helper::toDate(text));
}

void TestHelper::differences_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("weeks");
    QTest::addColumn<qint64>("days");
    QTest::addColumn<qint64>("hours");
    QTest::addColumn<qint64>("minutes");
    QTest::newRow("none") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("just under a minute") << qint64(59999) << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("one week") << qint64(604800000) << qint64(1) << qint64(7) << qint64(168) << qint64(10080);
    QTest::newRow("just under a day") << qint64(86399999) << qint64(0) << qint64(0) << qint64(23) << qint64(1439);
    QTest::newRow("earlier floors down") << qint64(-1) << qint64(-1) << qint64(-1) << qint64(-1) << qint64(-1);
}

void TestHelper::differences()
{
    QFETCH(qint64, ms);
    QFETCH(qint64, weeks);
    QFETCH(qint64, days);
    QFETCH(qint64, hours);
    QFETCH(qint64, minutes);
    const QDateTime b = Helper::toDate(QStringLiteral("2014-03-01T12:00:00Z"));
    const QDateTime a = b.addMSecs(ms);
    QCOMPARE(Helper::getWeeksDifference(a, b), weeks);
    QCOMPARE(Helper::getDaysDifference(a, b), days);
    QCOMPARE(Helper::getHoursDifference(a, b), hours);
    QCOMPARE(Helper::getMinutesDifference(a, b), minutes);
}

void TestHelper::sleepPassesParam_data()
{
    QTest::addColumn<Value>("param");
    QTest::addColumn<bool>("passed");
    QTest::newRow("0 is passed") << Value(0) << true;
    QTest::newRow("false is passed") << Value(false) << true;
    QTest::newRow("empty text is passed") << Value("") << true;
    QTest::newRow("record is passed") << Value::record() << true;
    QTest::newRow("null is not") << Value(nullptr) << false;
    QTest::newRow("undefined is not") << Value() << false;
}

void TestHelper::sleepPassesParam()
{
    QFETCH(Value, param);
    QFETCH(bool, passed);
    QList<ValueList> calls;
    const Helper::TimerId id = Helper::sleep(100, Value::callback([&calls](const ValueList &args) { calls << args; }), param);
    QVERIFY(id > 0);
    virtualClock().advance(99);
    QCOMPARE(calls.size(), 0);
    virtualClock().advance(1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(int(calls[0].size()), passed ? 1 : 0);
    if (passed)
        QVERIFY(calls[0][0].strictEquals(param));
    virtualClock().advance(1000);
    QCOMPARE(calls.size(), 1);
    QVERIFY(!Helper::isActive(id));
}

void TestHelper::sleepOnceAndCancel()
{
    int calls = 0;
    const Helper::TimerId first = Helper::sleep(100, [&calls] { ++calls; });
    const Helper::TimerId second = Helper::sleep(100, Value::callback([&calls](const ValueList &) { calls += 10; }));
    QVERIFY(first > 0 && second > 0 && first != second);
    virtualClock().advance(50);
    Helper::cancel(second);
    virtualClock().advance(50);
    QCOMPARE(calls, 1);
    virtualClock().advance(500);
    QCOMPARE(calls, 1);
    // Cancelling finished, cancelled and unknown ids does nothing.
    Helper::cancel(first);
    Helper::cancel(second);
    Helper::cancel(987654);
    Helper::cancel(0);
    Helper::cancel(-1);
    // A new timer still runs after them.
    Helper::sleep(10, [&calls] { ++calls; });
    virtualClock().advance(10);
    QCOMPARE(calls, 2);
}

void TestHelper::delayPollsUntilTrue()
{
    // Value form: false, false, then true at the third tick.
    int tests = 0;
    QList<qint64> completions;
    Helper::delay(
        50, Value::function([&tests](const ValueList &) { return Value(++tests >= 3); }),
        Value::callback([&completions](const ValueList &) { completions << virtualClock().now(); }));
    virtualClock().advance(0);
    QCOMPARE(tests, 0); // never at once
    virtualClock().advance(149);
    QCOMPARE(tests, 2);
    QVERIFY(completions.isEmpty());
    virtualClock().advance(1);
    QCOMPARE(completions, (QList<qint64>{150}));
    virtualClock().advance(1000);
    QCOMPARE(tests, 3);
    QCOMPARE(completions.size(), 1);

    // std::function form, cancelled while polling: nothing runs again.
    int polls = 0;
    bool done = false;
    const Helper::TimerId id = Helper::delay(10, [&polls] { return ++polls > 100; }, [&done] { done = true; });
    virtualClock().advance(35);
    QCOMPARE(polls, 3);
    Helper::cancel(id);
    virtualClock().advance(5000);
    QCOMPARE(polls, 3);
    QVERIFY(!done);
}

void TestHelper::watchExpiryStopsTimers()
{
    int calls = 0;
    int tests = 0;
    auto owner = std::make_unique<Lifetime>();
    Helper::sleep(100, [&calls] { ++calls; }, owner->watch());
    Helper::sleep(100, Value::callback([&calls](const ValueList &) { ++calls; }), Value(1), owner->watch());
    Helper::delay(
        10, [&tests] { return ++tests > 5; }, [&calls] { ++calls; }, owner->watch());
    virtualClock().advance(20);
    QCOMPARE(tests, 2);
    owner.reset();
    virtualClock().advance(1000);
    QCOMPARE(calls, 0);
    QCOMPARE(tests, 2);
    QCOMPARE(virtualClock().pendingTimers(), 0);
}

void TestHelper::throwingCallbacksAreLoggedAndStopped_data()
{
    QTest::addColumn<bool>("inCondition");
    QTest::addColumn<bool>("asValue");
    QTest::newRow("condition, std::function") << true << false;
    QTest::newRow("completion, std::function") << false << false;
    QTest::newRow("condition, Value") << true << true;
    QTest::newRow("completion, Value") << false << true;
}

void TestHelper::throwingCallbacksAreLoggedAndStopped()
{
    QFETCH(bool, inCondition);
    QFETCH(bool, asValue);
    int conditionCalls = 0;
    int completionCalls = 0;
    auto condition = [&] {
        ++conditionCalls;
        if (inCondition)
            throw std::runtime_error("condition broke");
        return true;
    };
    auto completion = [&] {
        ++completionCalls;
        throw std::runtime_error("completion broke");
    };
    Helper::TimerId id;
    if (asValue)
        id = Helper::delay(10, Value::function([&](const ValueList &) { return Value(condition()); }),
                           Value::callback([&](const ValueList &) { completion(); }));
    else
        id = Helper::delay(10, condition, completion);
    virtualClock().advance(1000);
    QCOMPARE(conditionCalls, 1);
    QCOMPARE(completionCalls, inCondition ? 0 : 1);
    QVERIFY(!Helper::isActive(id));
    const QStringList errors = errorLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(inCondition ? QLatin1String("condition broke") : QLatin1String("completion broke")),
             qPrintable(errors[0]));
    // Other timers keep running.
    bool later = false;
    Helper::sleep(5, [&later] { later = true; });
    virtualClock().advance(5);
    QVERIFY(later);
}

void TestHelper::proxy()
{
    ValueList received;
    const Value handler = Value::function([&received](const ValueList &args) {
        received = args;
        return Value("ignored");
    });
    const Value context = Value::record({{"request", Value(7)}});
    const Value bound = Proxy::create(handler, {context});
    QVERIFY(bound.isFunction());
    QVERIFY(bound(Value("reply")).isUndefined());
    QCOMPARE(int(received.size()), 2);
    QCOMPARE(received[0].toString(), QStringLiteral("reply"));
    QCOMPARE(received[1].identity(), context.identity());
    bound.call({Value(1), Value(2)});
    QCOMPARE(int(received.size()), 3);
    QCOMPARE(received[2].identity(), context.identity());

    // build: the list is read when called, so items added later are passed.
    const Value args = Value::list({Value("a")});
    const Value built = Proxy::build(handler, args);
    args.push(Value("b"));
    built.call({Value("x"), Value("y"), Value("z")});
    QCOMPARE(int(received.size()), 2);
    QCOMPARE(received[0].toString(), QStringLiteral("a"));
    QCOMPARE(received[1].toString(), QStringLiteral("b"));
    Proxy::build(handler, Value())();
    QCOMPARE(int(received.size()), 0);
}

void TestHelper::matrixRotation()
{
    const auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; };

    // About an external point: the point stays, +90 turns clockwise on y-down.
    QTransform m;
    MatrixTransformer::rotateAroundExternalPoint(m, 50, 25, 90);
    QVERIFY(near(m.map(QPointF(50, 25)), QPointF(50, 25)));
    QVERIFY(near(m.map(QPointF(100, 25)), QPointF(50, 75)));

    // An unturned 100 x 50 object placed at (10, 20), turned about its local
    // centre (50, 25): the centre keeps its place in the parent.
    const QTransform placed = QTransform::fromTranslate(10, 20);
    QTransform t = placed;
    MatrixTransformer::rotateAroundInternalPoint(t, 50, 25, 90);
    QVERIFY(near(t.map(QPointF(50, 25)), QPointF(60, 45)));
    QVERIFY(near(t.map(QPointF(0, 0)), QPointF(85, -5)));
    // Turning back about the same local point restores the first place.
    MatrixTransformer::rotateAroundInternalPoint(t, 50, 25, -90);
    for (const QPointF p : {QPointF(0, 0), QPointF(100, 50), QPointF(50, 25)})
        QVERIFY(near(t.map(p), placed.map(p)));
}

QTEST_GUILESS_MAIN(TestHelper)
#include "tst_helper.moc"
