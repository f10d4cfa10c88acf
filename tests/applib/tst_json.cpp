/*
 * Checks the JSON reader and writer against fixed texts and against each other: key order,
 * repeated keys, number and string forms, refused input, depth, indentation and values JSON has no
 * form for. Most tests read a text, look at ok, error and value, and many hand that value to the
 * writer to compare what comes back. A slot ending in _data fills a table, and the slot of the
 * same name without the ending runs once per row. The reader keeps shared texts between calls, so
 * one test empties that pool and fills it again.
 */
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace kestro;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysKeepTheirOrder();
    void textsBackToBack_data();
    void textsBackToBack();
    void membersKeepRepeatedNames_data();
    void membersKeepRepeatedNames();
    void repeatedKeyKeepsFirstPlaceAndLastValue();
    void sharedTextsStayTheirOwn();
    void scalarsAndNesting();
    void numbers_data();
    void numbers();
    void numbersRoundTripWithAllDigits_data();
    void numbersRoundTripWithAllDigits();
    void strings_data();
    void strings();
    void writerEscapes_data();
    void writerEscapes();
    void malformedFailsCleanly_data();
    void malformedFailsCleanly();
    void deepNestingFailsCleanly();
    void writerLeavesOutWhatHasNoForm();
    void writerIndents();
    void writerRefusesCycles();
    void writerMapsObjects();
};

namespace {
// Compares the bits, so 0.0 and -0.0 differ although == calls them equal. A round trip has to give
// back the same double, not merely a close one.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A small object type with no JSON form of its own. One test shows the writer leaving it out,
// another turns it into a record through Options::objects.
class Thing : public ValueObject {
public:
    QString className() const override { return QStringLiteral("Thing"); }
    // Public so that the mapping in writerMapsObjects can read it; the 7 turns up in the text
    // expected there.
    int n = 7;
};
} // namespace

// The keys are deliberately unsorted. A container that sorts would give a, alpha, mid, zeta and
// fail both here and in the comparison of the written text.
void TestJson::keysKeepTheirOrder()
{
    // There are no spaces because the writer puts none in without an indent, and the whole text is
    // compared with what it writes.
    const QString text = QStringLiteral(R"({"zeta":1,"alpha":{"y":true,"b":null,"x":[3,2,1]},"mid":"m","a":-0.5})");
    const auto r = JsonReader::parse(text);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.keys(), (QStringList{"zeta", "alpha", "mid", "a"}));
    QCOMPARE(r.value["alpha"].keys(), (QStringList{"y", "b", "x"}));
    // Reading and writing again gives the same text, byte for byte.
    QCOMPARE(JsonWriter::write(r.value), text);
}

// A later value replaces the earlier one without moving the key: a, b, a with 1, 2, 3 becomes a =
// 3, b = 2, in that order.
void TestJson::repeatedKeyKeepsFirstPlaceAndLastValue()
{
    const auto r = JsonReader::parse(QStringLiteral(R"({"a":1,"b":2,"a":3})"));
    QVERIFY(r.ok);
    QCOMPARE(r.value.keys(), (QStringList{"a", "b"}));
    QVERIFY(r.value["a"].strictEquals(Value(3)));
    // The same key written with an escape is the same key.
    const auto escaped = JsonReader::parse(QStringLiteral(R"({"a":1,"b":2,"\u0061":4})"));
    QVERIFY(escaped.ok);
    QCOMPARE(escaped.value.keys(), (QStringList{"a", "b"}));
    QVERIFY(escaped.value["a"].strictEquals(Value(4)));
    // And in a large record, past the first dozens of members.
    QString large = QStringLiteral("{");
    // One arg(i) fills both %1 marks, giving "k0":0 up to "k99":99. Each piece ends in a comma, so
    // the repeats added below complete the object.
    for (int i = 0; i < 100; ++i)
        large += QStringLiteral("\"k%1\":%1,").arg(i);
    large += QStringLiteral("\"k7\":\"last\",\"k99\":null}");
    const auto many = JsonReader::parse(large);
    QVERIFY(many.ok);
    // 102 members are written, but k7 and k99 come twice, which leaves 100.
    QCOMPARE(many.value.size(), 100);
    // k7 stays at index 7 and does not move to the end, where its second value was read.
    QCOMPARE(many.value.keys().at(7), QStringLiteral("k7"));
    QCOMPARE(many.value["k7"].toString(), QStringLiteral("last"));
    // A null is a value like others here: it replaces the 99 and the key stays.
    QVERIFY(many.value["k99"].isNull());
}

// The first result is read before the pool is emptied and checked only after the second parse, so
// its strings must not depend on what the pool holds later.
void TestJson::sharedTextsStayTheirOwn()
{
    // Equal texts share one string, yet each value stays what was read, also
    // once the pool was let go or has filled up and started again.
    const auto first = JsonReader::parse(QStringLiteral(R"(["same","same"])"));
    JsonReader::forgetSharedTexts();
    QString filler = QStringLiteral("[");
    // 400 different texts of about 4000 characters, some 1.6 million in all. The number in front
    // makes each one unique, so none can share a string with another.
    for (int i = 0; i < 400; ++i)
        filler += QStringLiteral("\"%1%2\",").arg(i).arg(QString(4000, QLatin1Char('x')));
    filler += QStringLiteral("\"same\"]");
    const auto second = JsonReader::parse(filler);
    QVERIFY(second.ok);
    QCOMPARE(first.value.at(0).toString(), QStringLiteral("same"));
    QCOMPARE(first.value.at(1).toString(), QStringLiteral("same"));
    QCOMPARE(second.value.at(399).toString(), QStringLiteral("399") + QString(4000, QLatin1Char('x')));
    // The 400 fillers take indexes 0 to 399, so the short text comes at 400. It was also in the
    // pool before that was emptied and is read afresh here.
    QCOMPARE(second.value.at(400).toString(), QStringLiteral("same"));
    // Element 0 is the digit 0 followed by x's, hence 0x; it is not a hex number.
    QCOMPARE(second.value.at(0).toString().left(2), QStringLiteral("0x"));
}

void TestJson::scalarsAndNesting()
{
    // Space, tab, carriage return and line feed are the four whitespace characters of JSON, and
    // they may stand before and after the value.
    const auto r = JsonReader::parse(QStringLiteral(" \t\r\n[true, false, null, \"s\", 12, {}, [], [[{\"k\":[]}]]] \n"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.value.isList());
    QCOMPARE(r.value.size(), 8);
    QVERIFY(r.value.at(0).strictEquals(Value(true)));
    QVERIFY(r.value.at(1).strictEquals(Value(false)));
    QVERIFY(r.value.at(2).isNull());
    QVERIFY(r.value.at(3).strictEquals(Value("s")));
    QVERIFY(r.value.at(4).strictEquals(Value(12)));
    // Empty containers keep their kind: {} has to come back as a record and [] as a list, though
    // both have size 0.
    QVERIFY(r.value.at(5).isRecord() && r.value.at(5).size() == 0);
    QVERIFY(r.value.at(6).isList() && r.value.at(6).size() == 0);
    // The last element is [[{"k":[]}]], so two steps through lists reach the record and the key
    // then gives the inner list.
    QVERIFY(r.value.at(7).at(0).at(0)["k"].isList());
    // A top-level scalar is a JSON text too.
    QVERIFY(JsonReader::parse(QStringLiteral("\"only\"")).value.strictEquals(Value("only")));
    // Bytes can be read directly as well, without making a QString first.
    QVERIFY(JsonReader::parse(QByteArray("42")).value.strictEquals(Value(42)));
}

void TestJson::textsBackToBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count"); // -1: refused
    QTest::newRow("one") << R"({"a":1})" << 1;
    QTest::newRow("two objects") << R"({"a":1}{"b":2})" << 2;
    QTest::newRow("spaced") << " {}\n\t[] 3 " << 3;
    // Numbers need something between them to be told apart: "1 2" is two values, "12" would be
    // one.
    QTest::newRow("two numbers") << "1 2" << 2;
    // A sequence needs at least one value. Text with nothing in it is refused rather than read as
    // an empty list.
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blank") << "  " << -1;
    // Only whitespace may separate the values; a comma belongs inside arrays and objects.
    QTest::newRow("comma between") << "{},{}" << -1;
    // One complete value in front does not save the text: the broken second one makes the whole
    // read fail.
    QTest::newRow("second cut short") << R"({}{"a":)" << -1;
}

void TestJson::textsBackToBack()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    const auto r = JsonReader::parseSequence(text);
    QCOMPARE(r.ok, count >= 0);
    if (count >= 0) {
        // The value of a successful read is a list with one element for each JSON text found, even
        // when there is just one.
        QCOMPARE(r.value.size(), count);
        // parse takes exactly one value, so it accepts the same text only in the rows with a count
        // of 1.
        QCOMPARE(JsonReader::parse(text).ok, count == 1);
    } else {
        QVERIFY(!r.error.isEmpty());
    }
}

void TestJson::membersKeepRepeatedNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names"); // empty: refused
    QTest::addColumn<QStringList>("ids");   // each member's "id"
    QTest::newRow("one") << R"({"Group":{"id":"A"}})" << QStringList{"Group"} << QStringList{"A"};
    QTest::newRow("a name repeated") << R"({"Group":{"id":"A"},"Sketch":{"id":"B"},"Group":{"id":"C"}})"
                                     << QStringList{"Group", "Sketch", "Group"} << QStringList{"A", "B", "C"};
    // Inside a member, a repeated key keeps its first place and last value, as parse reads it.
    QTest::newRow("repeated inside") << R"({"Group":{"id":"A","id":"Z"}})" << QStringList{"Group"} << QStringList{"Z"};
    // Members of several top-level objects are joined into one run, in reading order.
    QTest::newRow("objects back to back") << " {\"Group\":{\"id\":\"A\"}}\n{\"Group\":{\"id\":\"B\"}} "
                                          << QStringList{"Group", "Group"} << QStringList{"A", "B"};
    // The lists are empty here as in the refused rows, so the test recognises this row by its
    // text.
    QTest::newRow("empty object") << "{}" << QStringList{} << QStringList{};
    QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    // Only objects have members, so an array at the top is refused even if objects lie inside it.
    QTest::newRow("an array") << R"([{"Group":{}}])" << QStringList{} << QStringList{};
    // The Group read before the 3 is not handed out: a refused text gives no members at all.
    QTest::newRow("a number after") << R"({"Group":{}} 3)" << QStringList{} << QStringList{};
    QTest::newRow("cut short") << R"({"Group":{"id":"A"},"Group":)" << QStringList{} << QStringList{};
}

void TestJson::membersKeepRepeatedNames()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, ids);
    const JsonReader::Members r = JsonReader::parseMembers(text);
    QStringList readNames;
    QStringList readIds;
    // The members come as pairs in a sequence, not as a record, which is what lets the name Group
    // appear twice. Names and ids are gathered in step, so equal indexes belong together.
    for (const auto &[name, value] : r.members) {
        readNames << name;
        readIds << value.get(QStringLiteral("id")).toString();
    }
    QCOMPARE(readNames, names);
    QCOMPARE(readIds, ids);
    // An empty object reads, with no member; everything else refused says why.
    QCOMPARE(r.ok, !names.isEmpty() || text == QLatin1String("{}"));
    // The error text is empty exactly when the read succeeded, so either field can be used to
    // tell.
    QCOMPARE(r.error.isEmpty(), r.ok);
}

void TestJson::numbers_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("written");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("integer") << "300" << 300.0 << "300";
    QTest::newRow("negative") << "-42" << -42.0 << "-42";
    QTest::newRow("zero") << "0" << 0.0 << "0";
    QTest::newRow("all digits") << "10.123456789" << 10.123456789 << "10.123456789";
    QTest::newRow("tenth") << "0.1" << 0.1 << "0.1";
    QTest::newRow("exponent") << "1.5E3" << 1500.0 << "1500";
    QTest::newRow("signed exponent") << "25e-1" << 2.5 << "2.5";
    // From 1e21 on the writer uses an exponent, with a plus sign; below that it writes all the
    // digits, as JavaScript does.
    QTest::newRow("big") << "1e21" << 1e21 << "1e+21";
    // A double cannot hold all 21 digits. The writer gives the fewest digits that read back to the
    // same double and pads with zeros up to the units.
    QTest::newRow("below 1e21") << "123456789012345678901" << 123456789012345678901.0 << "123456789012345680000";
    // On the small side plain digits go down to 1e-6, which the next row shows, and anything
    // smaller gets an exponent.
    QTest::newRow("small") << "0.0000005" << 5e-7 << "5e-7";
    QTest::newRow("1e-6") << "0.000001" << 1e-6 << "0.000001";
    QTest::newRow("max") << "1.7976931348623157e308" << 1.7976931348623157e308 << "1.7976931348623157e+308";
    // Too large a number is not a syntax error: it reads as infinity. JSON cannot express that, so
    // the writer turns it into null.
    QTest::newRow("overflow") << "1e400" << inf << "null";
    QTest::newRow("negative overflow") << "-123.4e999" << -inf << "null";
    QTest::newRow("underflow") << "1e-400" << 0.0 << "0";
    QTest::newRow("long underflow") << "0.000012e-330" << 0.0 << "0";
    QTest::newRow("denormal") << "5e-324" << 5e-324 << "5e-324";
    // This is 1e-401, far below 5e-324, the smallest double above zero, so it becomes 0.
    QTest::newRow("underflow without exponent") << QString("0." + QString(400, '0') + "1") << 0.0 << "0";
    // The sign outlives the underflow, so the value is -0.0, but the writer drops it and gives 0.
    QTest::newRow("negative underflow") << QString("-0." + QString(400, '0') + "1") << -0.0 << "0";
    QTest::newRow("overflow without exponent") << QString("1" + QString(400, '0')) << inf << "null";
    // 1e400 times 1e-5 is 1e395, still too large. A negative exponent alone therefore does not
    // mean underflow; the digits count too.
    QTest::newRow("overflow against its exponent") << QString("1" + QString(400, '0') + "e-5") << inf << "null";
    // The counterpart: 1e-401 times 1e5 is 1e-396, still too small although the exponent is
    // positive.
    QTest::newRow("underflow against its exponent") << QString("0." + QString(400, '0') + "1e0000005") << 0.0 << "0";
    // Leading zeros in the exponent carry no weight: this is 1e-400, however many digits it is
    // written with.
    QTest::newRow("zero-led exponent, too small") << "1e-0000000400" << 0.0 << "0";
    QTest::newRow("zero-led exponent, too large") << "1e+0000000400" << inf << "null";
    // The exponent has twenty digits and does not fit a 64-bit integer. The result still has to be
    // infinity with the sign of the number.
    QTest::newRow("huge exponent") << "-2e99999999999999999999" << -inf << "null";
    // With only zeros as digits the result is 0, whatever the exponent.
    QTest::newRow("zero, huge exponent") << "0.0e99999999999999999999" << 0.0 << "0";
}

void TestJson::numbers()
{
    QFETCH(QString, literal);
    QFETCH(double, expected);
    QFETCH(QString, written);
    const auto r = JsonReader::parse(literal);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.value.isNumber());
    // Size and sign are compared separately, so a reader that loses the minus of -0.0 fails. On
    // failure the message shows the number that was read.
    QVERIFY2(sameDouble(std::fabs(r.value.toNumber()), std::fabs(expected)) && std::signbit(r.value.toNumber()) == std::signbit(expected),
             qPrintable(Value::numberToString(r.value.toNumber())));
    QCOMPARE(JsonWriter::write(r.value), written);
}

void TestJson::numbersRoundTripWithAllDigits_data()
{
    QTest::addColumn<double>("number");
    QTest::newRow("pi") << 3.141592653589793;
    QTest::newRow("third") << 1.0 / 3.0;
    QTest::newRow("geometry") << 10.123456789;
    // The sum is 0.30000000000000004, which needs 17 digits; writing 15 would bring back 0.3,
    // another double.
    QTest::newRow("sum") << 0.1 + 0.2;
    // This is 2^53 - 1, so all 53 bits of the significand are set and losing any of them shows.
    QTest::newRow("big odd") << 9007199254740991.0;
    QTest::newRow("tiny") << 1.2345678901234567e-300;
    QTest::newRow("negative") << -273.15000000000003;
}

void TestJson::numbersRoundTripWithAllDigits()
{
    QFETCH(double, number);
    const Value list = Value::list({Value(number)});
    const QString text = JsonWriter::write(list);
    const auto back = JsonReader::parse(text);
    QVERIFY(back.ok);
    QVERIFY2(sameDouble(back.value.at(0).toNumber(), number), qPrintable(text));
}

void TestJson::strings_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << R"("hello")" << "hello";
    QTest::newRow("empty") << R"("")" << "";
    // The left side is a raw string, so the reader sees the backslashes; on the right the compiler
    // has already decoded them. \/ is a valid escape and reads as a plain slash.
    QTest::newRow("escapes") << R"("a\"b\\c\/d\b\f\n\r\t")" << "a\"b\\c/d\b\f\n\r\t";
    QTest::newRow("unicode escape") << R"("caf\u00e9 \u00C9")" << QString::fromUtf8("café É");
    // The two escapes together make one character, U+1F600, given on the right as its four UTF-8
    // bytes.
    QTest::newRow("surrogate pair") << R"("\ud83d\ude00")" << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("raw non-ascii") << QString::fromUtf8("\"ü€😀\"") << QString::fromUtf8("ü€😀");
    // Half a pair is kept as it is instead of being refused or replaced. It is put together from a
    // QChar because it has no valid UTF-8 form.
    QTest::newRow("lone surrogate kept") << R"("x\ud800y")" << (QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"));
    // Joined from pieces because a plain C string would end at the NUL; the text has three
    // characters.
    QTest::newRow("escaped nul") << R"("a\u0000b")" << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
}

void TestJson::strings()
{
    QFETCH(QString, literal);
    QFETCH(QString, expected);
    const auto r = JsonReader::parse(literal);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.value.isString());
    QCOMPARE(r.value.toString(), expected);
    // What the writer makes of it reads back to the same text.
    const auto again = JsonReader::parse(JsonWriter::write(r.value));
    // The lone surrogate can only come back because the writer escapes it, as writerEscapes shows.
    QVERIFY(again.ok);
    QCOMPARE(again.value.toString(), expected);
}

void TestJson::writerEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("quote and backslash") << "say \"hi\" \\o/" << R"("say \"hi\" \\o/")";
    QTest::newRow("named controls") << "\b\f\n\r\t" << R"("\b\f\n\r\t")";
    QTest::newRow("other controls") << QString(QChar(1)) + QChar(0x1f) << R"("\u0001\u001f")";
    QTest::newRow("non-ascii as is") << QString::fromUtf8("é😀") << QString::fromUtf8("\"é😀\"");
    // A surrogate is escaped only when its partner is missing; the complete pair in the row above
    // is written as itself.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << R"("\ud83d")";
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + QStringLiteral("a") << R"("\ude00a")";
    // The reader accepts \/ but the writer never makes it, so a text with escaped slashes comes
    // back shorter.
    QTest::newRow("slash stays") << "a/b" << R"("a/b")";
}

void TestJson::writerEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    // quote and write have to agree, since both can produce the text of a string.
    QCOMPARE(JsonWriter::quote(text), written);
    QCOMPARE(JsonWriter::write(Value(text)), written);
}

void TestJson::malformedFailsCleanly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  \n ";
    QTest::newRow("open object") << "{";
    QTest::newRow("open array") << "[1, 2";
    QTest::newRow("trailing comma in array") << "[1,]";
    QTest::newRow("trailing comma in object") << R"({"a":1,})";
    QTest::newRow("single quotes") << "{'a':1}";
    QTest::newRow("bare key") << "{a:1}";
    QTest::newRow("missing colon") << R"({"a" 1})";
    QTest::newRow("missing value") << R"({"a":})";
    QTest::newRow("leading zero") << "01";
    QTest::newRow("bare point") << "1.";
    QTest::newRow("point first") << ".5";
    QTest::newRow("plus sign") << "+1";
    QTest::newRow("minus alone") << "-";
    QTest::newRow("exponent without digits") << "1e";
    QTest::newRow("NaN") << "NaN";
    QTest::newRow("Infinity") << "Infinity";
    QTest::newRow("hex") << "0x10";
    QTest::newRow("short literal") << "tru";
    QTest::newRow("capital literal") << "True";
    QTest::newRow("unterminated string") << R"("abc)";
    // Not a raw string, so the reader meets a real line break, which JSON allows in a string only
    // as an escape.
    QTest::newRow("raw newline in string") << "\"a\nb\"";
    QTest::newRow("bad escape") << R"("\x41")";
    QTest::newRow("bad unicode escape") << R"("\u12G4")";
    QTest::newRow("short unicode escape") << R"("\u12")";
    QTest::newRow("text after value") << "[1] x";
    // parseSequence would read these as two values; parse refuses whatever follows the first one.
    QTest::newRow("two values") << "{} {}";
    QTest::newRow("comment") << "[1 /* one */]";
    QTest::newRow("html") << "<html>502 Bad Gateway</html>";
    // U+FEFF is not JSON whitespace, so a text that still has its byte order mark is refused.
    QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) + QStringLiteral("{}");
}

void TestJson::malformedFailsCleanly()
{
    QFETCH(QString, text);
    const auto r = JsonReader::parse(text);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    // No partial result is handed out: "[1, 2" does not give a list of two.
    QVERIFY(r.value.isUndefined());
    // The offset may equal the length, for a text that ends too early. For the empty text it can
    // only be 0.
    QVERIFY(r.offset >= 0 && r.offset <= text.size());
}

void TestJson::deepNestingFailsCleanly()
{
    // Far deeper than any stored drawing; must not run off the stack.
    const int depth = 100000;
    const QString arrays = QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
    auto r = JsonReader::parse(arrays);
    QVERIFY(!r.ok);
    // The brackets match, so depth is all that is wrong here. The error has to contain the word
    // deep, which ties this test to the wording.
    QVERIFY(r.error.contains(QLatin1String("deep")));
    QString objects;
    for (int i = 0; i < depth; ++i)
        objects += QLatin1String("{\"a\":");
    r = JsonReader::parse(objects);
    QVERIFY(!r.ok);
    // Nesting up to the limit reads.
    const int fine = JsonReader::MAX_DEPTH;
    // The limit counts open brackets and includes itself: MAX_DEPTH of them read, one more is
    // refused.
    QVERIFY(JsonReader::parse(QString(fine, QLatin1Char('[')) + QString(fine, QLatin1Char(']'))).ok);
    QVERIFY(!JsonReader::parse(QString(fine + 1, QLatin1Char('[')) + QString(fine + 1, QLatin1Char(']'))).ok);
}

void TestJson::writerLeavesOutWhatHasNoForm()
{
    const Value fn = Value::callback([](const ValueList &) {});
    const Value record = Value::record({{"u", Value()},
                                        {"f", fn},
                                        {"n", Value::null()},
                                        {"nan", Value(std::nan(""))},
                                        {"bytes", Value(QByteArray("x"))},
                                        {"obj", Value(std::make_shared<Thing>())},
                                        {"list", Value::list({Value(), fn, Value(1), Value(-std::numeric_limits<double>::infinity())})}});
    // In a record, undefined, callbacks, bytes and objects vanish together with their keys, while
    // NaN becomes null. In a list undefined and callbacks become null too, so the 1 keeps its
    // index 2.
    QCOMPARE(JsonWriter::write(record), QStringLiteral(R"({"n":null,"nan":null,"list":[null,null,1,null]})"));
    QCOMPARE(JsonWriter::write(Value()), QString());
    QCOMPARE(JsonWriter::write(Value(true)), QStringLiteral("true"));
}

void TestJson::writerIndents()
{
    const Value record = Value::record({{"a", 1}, {"b", Value::list({Value(1), Value("x")})}, {"c", Value::record()}, {"d", Value::list()}});
    // Each level adds two spaces and the colon is followed by one, while empty containers stay on
    // a single line.
    QCOMPARE(JsonWriter::write(record, 2), QStringLiteral("{\n  \"a\": 1,\n  \"b\": [\n    1,\n    \"x\"\n  ],\n  \"c\": {},\n  \"d\": []\n}"));
    // Indented text reads back to the same structure.
    QCOMPARE(JsonWriter::write(JsonReader::parse(JsonWriter::write(record, 4)).value), JsonWriter::write(record));
}

void TestJson::writerRefusesCycles()
{
    const Value outer = Value::record();
    const Value inner = Value::list();
    outer.set("inner", inner);
    // A Value refers to shared contents, so this push also shows in the inner that outer already
    // holds, and that closes the circle.
    inner.push(outer);
    QString error;
    QCOMPARE(JsonWriter::write(outer, 0, &error), QString());
    QVERIFY(!error.isEmpty());
    outer.remove("inner"); // shared parts that hold each other never go by themselves
    // Sharing without a cycle is fine: the shared part is written twice.
    const Value shared = Value::record({{"k", 1}});
    const Value twice = Value::list({shared, shared});
    // Only a part that contains itself is a cycle. Meeting the same record again beside itself is
    // not, so the writer must forget a part once it has left it.
    QCOMPARE(JsonWriter::write(twice, 0, &error), QStringLiteral(R"([{"k":1},{"k":1}])"));
    // error still held the message of the failed write above, so a successful write has to clear
    // it.
    QVERIFY(error.isEmpty());
}

void TestJson::writerMapsObjects()
{
    JsonWriter::Options options;
    // Called for objects met while writing; the record it returns is written in their place. Other
    // types than Thing give an undefined Value.
    options.objects = [](const std::shared_ptr<ValueObject> &object) {
        const auto thing = std::dynamic_pointer_cast<Thing>(object);
        return thing ? Value::record({{"n", thing->n}}) : Value();
    };
    const Value value = Value::record({{"t", Value(std::make_shared<Thing>())}, {"l", Value::list({Value(std::make_shared<Thing>())})}});
    // The mapping applies to a member of a record as well as to an element of a list.
    QCOMPARE(JsonWriter::write(value, options), QStringLiteral(R"({"t":{"n":7},"l":[{"n":7}]})"));
}

// Needs no display, since only values and texts are handled. The moc file follows because a class
// with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
