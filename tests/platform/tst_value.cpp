/*
 * Tests a dynamically typed value that can be undefined, null, a boolean, a number, a text, a
 * list, a record or a function. Table-driven tests pair a _data() function, which fills the rows,
 * with a function of the same name that runs once per row; they cover conversion between text and
 * number, loose equality and truthiness. The other tests cover containers and functions: copies of
 * a Value share one list or record, deepCopy() separates them, and records keep their keys in
 * order. The conversions build on each other, as a list is turned into text first and that text
 * into a number.
 */
#include "platform/Value.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace kestro;

namespace {
// NaN differs from itself under ==, so expected NaN results are checked with std::isnan().
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
} // namespace

class TestValue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textToNumber_data();
    void textToNumber();
    void numberToText_data();
    void numberToText();
    void roundTripsEveryDouble();
    void looseEquality_data();
    void looseEquality();
    void truthiness_data();
    void truthiness();
    void toStringOfKinds();
    void referenceSemantics();
    void recordKeepsInsertionOrder();
    void largeRecordLooksUpEveryKey();
    void deepCopySeparatesPlainData();
    void functionsAndCallbacks();
    void toIntWraps();
};

// The rows fall into four groups: ordinary spellings, numbers too large or too small for a double,
// prefixes, and texts that are no number at all. Blank text counts as 0, while a text with stray
// characters gives NaN rather than the part that could be read.
void TestValue::textToNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "300" << 300.0;
    QTest::newRow("trimmed") << "  \t42\n" << 42.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("blank") << "   " << 0.0;
    QTest::newRow("leading dot") << ".5" << 0.5;
    QTest::newRow("trailing dot") << "5." << 5.0;
    QTest::newRow("negative") << "-12.25" << -12.25;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("negative exponent") << "2.5E-2" << 0.025;
    QTest::newRow("hex") << "0xFFFFFF" << 16777215.0;
    QTest::newRow("hex lower") << "0x12af31" << double(0x12af31);
    QTest::newRow("infinity") << "Infinity" << Inf;
    QTest::newRow("minus infinity") << "-Infinity" << -Inf;
    QTest::newRow("overflow") << "1e400" << Inf;
    QTest::newRow("underflow") << "1e-400" << 0.0;
    // This is about 1e-401, below the smallest double of about 5e-324. There is no exponent to
    // judge by, so the size has to come from the position of the first nonzero digit.
    QTest::newRow("underflow without exponent") << QString("0." + QString(400, '0') + "1") << 0.0;
    QTest::newRow("negative underflow without exponent") << QString("-0." + QString(400, '0') + "1") << -0.0;
    // The exponent raises 1e-401 only to 1e-396, which is still too small; a positive exponent
    // alone does not mean a large number.
    QTest::newRow("underflow with positive exponent") << QString("0." + QString(400, '0') + "1e+5") << 0.0;
    QTest::newRow("overflow without exponent") << QString("1" + QString(400, '0')) << Inf;
    QTest::newRow("negative overflow") << QString("-1" + QString(400, '0') + ".5") << -Inf;
    // The mirror case: 1e400 lowered by five places is 1e395, still above the largest double of
    // about 1.8e308.
    QTest::newRow("overflow with negative exponent") << QString("1" + QString(400, '0') + "e-5") << Inf;
    // Leading zeros in the exponent do not count, so this is 1e400.
    QTest::newRow("overflow with zero-led exponent") << "1e0000400" << Inf;
    QTest::newRow("underflow with zero-led exponent") << "1e-0000400" << 0.0;
    // The exponent has twenty digits and does not fit a 64-bit integer, so it must not wrap round
    // while being read.
    QTest::newRow("huge exponent") << "1e99999999999999999999" << Inf;
    // A zero mantissa stays zero whatever the exponent, so the size of the exponent alone cannot
    // decide on infinity.
    QTest::newRow("zero with huge exponent") << "0e99999999999999999999" << 0.0;
    // 300 hex digits of F make a 1200-bit number, while a double ends just below 2 to the power
    // 1024.
    QTest::newRow("hex too large for a double") << QString("0x" + QString(300, 'F')) << Inf;
    // Hex is the one base prefix accepted; binary and octal texts are not numbers here.
    QTest::newRow("binary prefix") << "0b11" << NaN;
    QTest::newRow("octal prefix") << "0o7" << NaN;
    QTest::newRow("upper hex prefix") << "0X1f" << 31.0;
    QTest::newRow("letters") << "abc" << NaN;
    QTest::newRow("number then letters") << "12px" << NaN;
    QTest::newRow("two dots") << "1.2.3" << NaN;
    QTest::newRow("bare exponent") << "1e" << NaN;
    QTest::newRow("bare sign") << "-" << NaN;
    // A sign is accepted before decimal digits but not before a hex prefix.
    QTest::newRow("hex with sign") << "-0x10" << NaN;
    QTest::newRow("bad hex") << "0xZZ" << NaN;
    QTest::newRow("inner space") << "1 2" << NaN;
    QTest::newRow("word true") << "true" << NaN;
    QTest::newRow("many digits") << "10.123456789" << 10.123456789;
}

void TestValue::textToNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    const double got = Value(text).toNumber();
    // A NaN row needs its own branch, with the value printed on failure.
    if (std::isnan(expected))
        QVERIFY2(std::isnan(got), qPrintable(QString::number(got)));
    else
        QCOMPARE(got, expected);
}

// Pairs numbers with the shortest text that still identifies them. The switch to exponent form
// follows JavaScript: plain digits below 1e21 and down to 1e-6, an exponent outside that range.
void TestValue::numberToText_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << 300.0 << "300";
    QTest::newRow("zero") << 0.0 << "0";
    // The sign of a negative zero is not printed.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("many digits") << 10.123456789 << "10.123456789";
    // The sum is not the double nearest to 0.3, so it needs all seventeen digits to be told apart
    // from it.
    QTest::newRow("tenth plus fifth") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("negative") << -2.5 << "-2.5";
    // At about 1.2e20 this is still under the limit, so its 21 digits are written out.
    QTest::newRow("large integer") << 123456789012345680000.0 << "123456789012345680000";
    QTest::newRow("1e21") << 1e21 << "1e+21";
    QTest::newRow("1.5e21") << 1.5e21 << "1.5e+21";
    QTest::newRow("1e-6") << 1e-6 << "0.000001";
    // One step below 1e-6, where the exponent form begins.
    QTest::newRow("1e-7") << 1e-7 << "1e-7";
    QTest::newRow("1.25e-7") << 1.25e-7 << "1.25e-7";
    QTest::newRow("small fraction") << 0.000123 << "0.000123";
    QTest::newRow("NaN") << NaN << "NaN";
    QTest::newRow("Infinity") << Inf << "Infinity";
    QTest::newRow("-Infinity") << -Inf << "-Infinity";
    QTest::newRow("max") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    // The smallest positive double is nearer 4.94e-324, but the single digit 5 is enough to
    // identify it.
    QTest::newRow("min subnormal") << 5e-324 << "5e-324";
    QTest::newRow("colour") << double(0xFFFFFF) << "16777215";
}

void TestValue::numberToText()
{
    QFETCH(double, number);
    QFETCH(QString, expected);
    QCOMPARE(Value(number).toString(), expected);
}

void TestValue::roundTripsEveryDouble()
{
    // Stored kests keep numbers as text; every digit must survive.
    quint64 seed = 0x9E3779B97F4A7C15ull;
    // The fixed seed makes each run test the same 20000 patterns, so a failure can be repeated.
    // The shifts never turn a nonzero seed into zero, so the sequence does not get stuck.
    for (int i = 0; i < 20000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        double d;
        // Copies the bits rather than converting the integer, which spreads the samples over both
        // signs and the whole range of exponents.
        std::memcpy(&d, &seed, sizeof d);
        // Patterns with all exponent bits set are infinity or NaN, which have rows of their own
        // above.
        if (!std::isfinite(d))
            continue;
        const QString text = Value::numberToString(d);
        QCOMPARE(Value::stringToNumber(text), d);
    }
}

// Rows for loose equality. Mixed kinds meet as numbers, two texts compare as texts, and two
// containers are equal only if they are the same object.
void TestValue::looseEquality_data()
{
    QTest::addColumn<Value>("a");
    QTest::addColumn<Value>("b");
    QTest::addColumn<bool>("equal");
    // Used for both sides of the "same" rows, so that the two values share one list or one record.
    const Value list = Value::list({1, 2});
    const Value rec = Value::record({{"a", 1}});
    QTest::newRow("number and its text") << Value(300) << Value("300") << true;
    QTest::newRow("text and number") << Value("0.5") << Value(0.5) << true;
    QTest::newRow("hex text and number") << Value("0xFFFFFF") << Value(16777215) << true;
    QTest::newRow("empty text and 0") << Value("") << Value(0) << true;
    QTest::newRow("true and 1") << Value(true) << Value(1) << true;
    QTest::newRow("true and \"1\"") << Value(true) << Value("1") << true;
    // true becomes 1 but the text "true" becomes NaN, so they differ, whereas "1" above matches.
    QTest::newRow("true and \"true\"") << Value(true) << Value("true") << false;
    QTest::newRow("false and \"\"") << Value(false) << Value("") << true;
    QTest::newRow("false and \"0\"") << Value(false) << Value("0") << true;
    QTest::newRow("null and undefined") << Value::null() << Value() << true;
    // Null converts to the number 0 elsewhere, but in a comparison it matches undefined and not 0.
    QTest::newRow("null and 0") << Value::null() << Value(0) << false;
    QTest::newRow("undefined and \"\"") << Value() << Value("") << false;
    QTest::newRow("NaN and NaN") << Value(NaN) << Value(NaN) << false;
    QTest::newRow("NaN text and NaN") << Value("abc") << Value(NaN) << false;
    // Both sides are texts, so no number is involved and case matters.
    QTest::newRow("texts differ") << Value("a") << Value("A") << false;
    QTest::newRow("text 1.0 and 1") << Value("1.0") << Value(1) << true;
    QTest::newRow("same list") << list << list << true;
    // The contents match, but these are two separate lists.
    QTest::newRow("equal lists") << Value::list({1, 2}) << Value::list({1, 2}) << false;
    QTest::newRow("same record") << rec << rec << true;
    QTest::newRow("equal records") << Value::record({{"a", 1}}) << Value::record({{"a", 1}}) << false;
    // A list or record meets a number or a text through its text.
    QTest::newRow("list and its text") << Value::list({1}) << Value("1") << true;
    QTest::newRow("list and joined text") << Value::list({1, 2}) << Value("1,2") << true;
    // Elements are joined by a comma without a space, so "1, 2" does not match.
    QTest::newRow("list and other text") << Value::list({1, 2}) << Value("1, 2") << false;
    QTest::newRow("list and its number") << Value::list({300}) << Value(300) << true;
    // Two steps: the list becomes the text "0x10", and that text becomes 16.
    QTest::newRow("list and the number of its text") << Value::list({"0x10"}) << Value(16) << true;
    // An empty list has an empty text, and an empty text counts as 0.
    QTest::newRow("empty list and 0") << Value::list() << Value(0) << true;
    QTest::newRow("empty list and empty text") << Value::list() << Value("") << true;
    // The text "1,2" is not a number, so it becomes NaN and equals nothing.
    QTest::newRow("two-element list and number") << Value::list({1, 2}) << Value(1) << false;
    QTest::newRow("list and true") << Value::list({1}) << Value(true) << true;
    // Null is not compared through text or number, so the empty text of the list does not help.
    QTest::newRow("list and null") << Value::list() << Value::null() << false;
    QTest::newRow("record and its text") << rec << Value("[object Object]") << true;
    QTest::newRow("record and a number") << rec << Value(0) << false;
    QTest::newRow("list and record") << Value::list() << Value::record() << false;
}

void TestValue::looseEquality()
{
    QFETCH(Value, a);
    QFETCH(Value, b);
    QFETCH(bool, equal);
    QCOMPARE(a.looseEquals(b), equal);
    // The result must not depend on which side a value stands.
    QCOMPARE(b.looseEquals(a), equal);
}

void TestValue::truthiness_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("truth");
    QTest::newRow("undefined") << Value() << false;
    QTest::newRow("null") << Value::null() << false;
    QTest::newRow("0") << Value(0) << false;
    QTest::newRow("NaN") << Value(NaN) << false;
    QTest::newRow("empty text") << Value("") << false;
    QTest::newRow("false") << Value(false) << false;
    // Any text that is not empty is true, so "0" is true here although it loosely equals false.
    QTest::newRow("text 0") << Value("0") << true;
    QTest::newRow("text false") << Value("false") << true;
    // Containers are true even when empty, although an empty list loosely equals 0.
    QTest::newRow("empty list") << Value::list() << true;
    QTest::newRow("record") << Value::record() << true;
    QTest::newRow("-1") << Value(-1) << true;
}

void TestValue::truthiness()
{
    QFETCH(Value, value);
    QFETCH(bool, truth);
    QCOMPARE(value.toBool(), truth);
}

void TestValue::toStringOfKinds()
{
    QCOMPARE(Value().toString(), QStringLiteral("undefined"));
    QCOMPARE(Value::null().toString(), QStringLiteral("null"));
    QCOMPARE(Value(true).toString(), QStringLiteral("true"));
    // Inside a list an undefined element leaves an empty place between commas, unlike undefined on
    // its own, which prints its name.
    QCOMPARE(Value::list({1, "a", Value(), 2.5}).toString(), QStringLiteral("1,a,,2.5"));
    QCOMPARE(Value::record().toString(), QStringLiteral("[object Object]"));
    // Null counts as 0 while undefined, checked at the end, gives NaN.
    QCOMPARE(Value::null().toNumber(), 0.0);
    // The number of a list is the number of its text.
    QCOMPARE(Value::list({300}).toNumber(), 300.0);
    QCOMPARE(Value::list({"0x10"}).toNumber(), 16.0);
    QCOMPARE(Value::list().toNumber(), 0.0);
    QVERIFY(std::isnan(Value::list({1, 2}).toNumber()));
    QVERIFY(std::isnan(Value::record().toNumber()));
    QCOMPARE(Value::list({"0xFF"}).toUInt(), 255u);
    QVERIFY(std::isnan(Value().toNumber()));
}

void TestValue::referenceSemantics()
{
    const Value options = Value::record({{"page", 1}});
    const Value alias = options;
    // set() works on a const Value because const covers the handle and not the record it refers
    // to. The new key therefore shows up through options too.
    alias.set("complete", Value::callback([](const ValueList &) {}));
    QVERIFY(options.has("complete"));
    QCOMPARE(options.identity(), alias.identity());

    const Value list = Value::list();
    // Copying a Value copies the handle, so the push below changes the one shared list.
    Value copy = list;
    copy.push(5);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toNumber(), 5.0);
    // An index past the end gives undefined instead of failing.
    QVERIFY(list.at(7).isUndefined());
}

void TestValue::recordKeepsInsertionOrder()
{
    const Value r = Value::record();
    r.set("width", 1);
    r.set("height", 2);
    r.set("left", 3);
    r.set("width", 4); // replacing keeps the place
    QCOMPARE(r.keys(), QStringList({"width", "height", "left"}));
    r.remove("height");
    QCOMPARE(r.keys(), QStringList({"width", "left"}));
    QCOMPARE(r["left"].toNumber(), 3.0);
    // A key that was removed and set again has lost its old place and goes to the end.
    r.set("height", 5);
    QCOMPARE(r.keys(), QStringList({"width", "left", "height"}));
    QCOMPARE(r["width"].toNumber(), 4.0);
    QVERIFY(r["missing"].isUndefined());
}

void TestValue::largeRecordLooksUpEveryKey()
{
    // Past a dozen keys lookups go through an index; it must follow every change.
    const Value r = Value::record();
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        r.set(QStringLiteral("k%1").arg(i), i);
        expected << QStringLiteral("k%1").arg(i);
    }
    // Removing k3 moves each later key one place forward, so an index that kept old positions
    // would now return the wrong values for k20 and k39.
    r.remove("k3");
    expected.removeAll("k3");
    r.set("k20", "twenty");
    r.set("extra", true);
    expected << "extra";
    QCOMPARE(r.keys(), expected);
    QVERIFY(!r.has("k3"));
    QCOMPARE(r["k39"].toNumber(), 39.0);
    QCOMPARE(r["k20"].toString(), QStringLiteral("twenty"));
    // Takes the record from 40 keys down to three, back under the size where the index is used. k3
    // is already gone, so removing it again must do nothing.
    for (int i = 0; i < 38; ++i)
        r.remove(QStringLiteral("k%1").arg(i));
    QCOMPARE(r.keys(), QStringList({"k38", "k39", "extra"}));
    QCOMPARE(r["k38"].toNumber(), 38.0);
}

void TestValue::deepCopySeparatesPlainData()
{
    const Value inner = Value::list({1, 2});
    const Value fn = Value::callback([](const ValueList &) {});
    const Value r = Value::record({{"points", inner}, {"cb", fn}});
    const Value c = r.deepCopy();
    // Pushes into the copy's own list; inner must keep its two elements.
    c["points"].push(3);
    QCOMPARE(inner.size(), 2);
    QCOMPARE(c["points"].size(), 3);
    QCOMPARE(c["cb"].identity(), fn.identity()); // functions stay shared
    QVERIFY(c.identity() != r.identity());
}

void TestValue::functionsAndCallbacks()
{
    int calls = 0;
    Value seen;
    // Returns its argument count and keeps the first argument, so the checks can see how a call
    // passes its values on.
    const Value fn = Value::function([&](const ValueList &args) {
        ++calls;
        seen = args.empty() ? Value() : args[0];
        return Value(args.size());
    });
    // Plain C++ arguments are packed into a ValueList of two, hence the result 2.
    QCOMPARE(fn(7, "x").toNumber(), 2.0);
    QCOMPARE(calls, 1);
    QCOMPARE(seen.toNumber(), 7.0);
    QVERIFY(Value(3).call().isUndefined()); // calling a non-function does nothing

    // A function that drops the last reference to itself while running.
    Value holder = Value::record();
    holder.set("self", Value::function([&](const ValueList &) {
        // This overwrites the slot holding the function that is now running. The call has to keep
        // the function alive until it returns, or the captured reference and the result would be
        // lost.
        holder.set("self", Value());
        return Value(1);
    }));
    QCOMPARE(holder["self"].call().toNumber(), 1.0);
    QVERIFY(holder["self"].isUndefined());
}

void TestValue::toIntWraps()
{
    // 4294967297 is 2 to the power 32 plus 1, so wrapping to 32 bits leaves 1.
    QCOMPARE(Value(4294967297.0).toInt(), 1);
    // The fraction is cut off toward zero, giving -1 and not -2.
    QCOMPARE(Value(-1.9).toInt(), -1);
    QCOMPARE(Value(NaN).toInt(), 0);
    QCOMPARE(Value("12.7").toInt(), 12);
    // -1 wraps to 2 to the power 32 minus 1.
    QCOMPARE(Value(-1).toUInt(), 4294967295u);
}

QTEST_GUILESS_MAIN(TestValue)
#include "tst_value.moc"
