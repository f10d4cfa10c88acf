// The JSON reader and writer: any text either fails cleanly or reads into a
// value that the writer writes and the reader reads back to the same text.
// Every text the tree holds is also read as a number by the value rules (as
// stored members are), which must agree with the C library on plain decimals.

#include "support/FuzzEnvironment.h"

#include "platform/Value.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

namespace {

// A plain decimal as both the value rules and strtod read it (no hex, no
// "Infinity", no blanks around it).
bool isPlainDecimal(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return text.size() < 2000 && decimal.match(text).hasMatch();
}

void checkNumberReading(const QString &text)
{
    if (!isPlainDecimal(text))
        return;
    const QByteArray latin = text.toLatin1();
    const double expected = std::strtod(latin.constData(), nullptr);
    const double read = Value(text).toNumber();
    KESTRO_FUZZ_CHECK(read == expected || (std::isnan(read) && std::isnan(expected)));
}

void walk(const Value &value, int depth)
{
    if (depth > JsonReader::MAX_DEPTH + 1)
        FuzzEnvironment::fail("the reader gave a tree deeper than its limit");
    if (value.isString()) {
        checkNumberReading(value.toString());
    } else if (const ValueList *items = value.listData()) {
        for (const Value &item : *items)
            walk(item, depth + 1);
    } else if (const ValueRecord *record = value.recordData()) {
        for (const auto &[key, item] : record->entries()) {
            checkNumberReading(key);
            walk(item, depth + 1);
        }
    }
}

} // namespace

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    // Texts written back to back: one text read as a sequence is that text alone.
    const JsonReader::Result sequence = JsonReader::parseSequence(text);
    const JsonReader::Result fromBytes = JsonReader::parse(bytes);
    if (sequence.ok) {
        KESTRO_FUZZ_CHECK(sequence.value.isList() && sequence.value.size() >= 1);
        if (fromBytes.ok)
            KESTRO_FUZZ_CHECK(sequence.value.size() == 1);
        for (int i = 0; i < sequence.value.size(); ++i)
            walk(sequence.value.at(i), 0);
    } else {
        KESTRO_FUZZ_CHECK(!fromBytes.ok || text.trimmed().isEmpty());
    }
    // The members of objects back to back: read where the sequence is all
    // objects, each object's keys among them in their first places.
    const JsonReader::Members members = JsonReader::parseMembers(text);
    bool allObjects = sequence.ok;
    for (int i = 0; allObjects && i < sequence.value.size(); ++i)
        allObjects = sequence.value.at(i).isRecord();
    KESTRO_FUZZ_CHECK(members.ok == allObjects);
    KESTRO_FUZZ_CHECK(members.ok == members.error.isEmpty());
    if (members.ok && sequence.value.size() == 1) {
        QStringList firstPlaces;
        for (const auto &[name, value] : members.members)
            if (!firstPlaces.contains(name))
                firstPlaces << name;
        KESTRO_FUZZ_CHECK(firstPlaces == sequence.value.at(0).keys());
    }
    if (!fromBytes.ok) {
        KESTRO_FUZZ_CHECK(!fromBytes.error.isEmpty());
        return 0;
    }
    walk(fromBytes.value, 0);
    // A whole text that is one number reads as the C library reads it.
    const QString trimmed = text.trimmed();
    if (isPlainDecimal(trimmed) && !trimmed.startsWith(QLatin1Char('+'))) {
        const double expected = std::strtod(trimmed.toLatin1().constData(), nullptr);
        KESTRO_FUZZ_CHECK(fromBytes.value.isNumber() && fromBytes.value.toNumber() == expected);
    }

    for (int indent : {0, 2}) {
        QString error;
        const QString written = JsonWriter::write(fromBytes.value, indent, &error);
        KESTRO_FUZZ_CHECK(error.isEmpty());
        const JsonReader::Result again = JsonReader::parse(written);
        KESTRO_FUZZ_CHECK(again.ok);
        KESTRO_FUZZ_CHECK(JsonWriter::write(again.value, indent) == written);
        // A deep copy writes the same text too.
        KESTRO_FUZZ_CHECK(JsonWriter::write(fromBytes.value.deepCopy(), indent) == written);
    }
    return 0;
}
