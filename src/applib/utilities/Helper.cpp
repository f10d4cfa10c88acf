/*
 * Utilities for timed polls, dynamic Values, strings, colours, number scales and date-times. The
 * sleep and delay overloads reduce their arguments to a plain condition and completion and meet in
 * startPoll, which repeats one Clock timer until the condition holds. The colour readers share
 * hexChannel, the date differences share one flooring division, and toDate parses left to right
 * with small readers that advance a common position. No results are kept between calls, but merge
 * and randomize change the value they are given.
 */
#include "Helper.h"

#include "applib/common/IPropertyAccessible.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace kestro {

namespace {
// Runs the poll. The timer is stopped before the completion runs, so a
// completion that throws (or starts new timers) cannot make it fire again, and
// a condition that throws stops it too: the clock reports the error.
Clock::TimerId startPoll(int intervalMs, std::function<bool()> condition, std::function<void()> completion,
                         Lifetime::Watch watch)
{
    // The callback must cancel its own timer, yet the id is known only once start has returned;
    // the shared cell lets it be filled in afterwards.
    auto id = std::make_shared<Clock::TimerId>(0);
    *id = Clock::instance().start(
        intervalMs, true,
        [id, condition = std::move(condition), completion = std::move(completion)] {
            // Stays true when there is no condition, which is how sleep finishes on its first
            // tick.
            bool done = true;
            try {
                if (condition)
                    done = condition();
            } catch (...) {
                Clock::instance().cancel(*id);
                throw;
            }
            if (!done)
                return;
            Clock::instance().cancel(*id);
            if (completion)
                completion();
        },
        watch);
    return *id;
}

// A callback that is not a function gives an empty completion, so the poll just ends. A nullish
// param means a call with no arguments, not a call with one null argument.
std::function<void()> valueCompletion(const Value &callback, const Value &param)
{
    if (!callback.isFunction())
        return {};
    if (param.isNullish())
        return [callback] { callback.call(); };
    return [callback, param] { callback.call({param}); };
}

// A plain value is judged once, when the poll is set up: a true one completes on the first tick, a
// false one keeps the timer repeating until it is cancelled or stopped through its watch. A
// function is asked again on every tick.
std::function<bool()> valueCondition(const Value &condition)
{
    if (!condition.isFunction())
        return [truth = condition.toBool()] { return truth; };
    return [condition] { return condition.call().toBool(); };
}

// Looks in a record first, then in an object that implements IPropertyAccessible; anything else
// yields an empty Value rather than an error.
Value propertyOf(const Value &element, const QString &name)
{
    if (element.isRecord())
        return element.get(name);
    if (const auto object = element.object())
        if (const auto *accessible = dynamic_cast<const IPropertyAccessible *>(object.get()))
            return accessible->getProperty(name);
    return Value();
}

// Reads leading hex digits and stops at the first other character: "1g" gives 1, "g1" gives 0.
// There is no overflow check, so callers should pass short text; hexChannel passes two characters
// at most.
int hexPrefix(const QString &text)
{
    int result = 0;
    bool any = false;
    for (const QChar c : text) {
        const int digit = QStringView(&c, 1).toInt(nullptr, 16);
        const bool isDigit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                             || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!isDigit)
            break;
        result = result * 16 + digit;
        any = true;
    }
    return any ? result : 0;
}

// The offset counts digits after any leading #: "#1a2b3c" at offset 2 reads "2b", which is 43. An
// offset past the end reads nothing and gives 0.
int hexChannel(const QString &text, int offset)
{
    const QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1, 6) : text;
    return hexPrefix(digits.mid(offset, 2));
}

// Signed, a minus b, and rounded down rather than toward zero: in hours, 90 minutes give 1 but -90
// minutes give -2.
qint64 difference(const QDateTime &a, const QDateTime &b, double unitMs)
{
    return qint64(std::floor(double(a.toMSecsSinceEpoch() - b.toMSecsSinceEpoch()) / unitMs));
}

// Reads exactly `count` ASCII digits at pos, or fails.
bool readDigits(const QString &text, int &pos, int count, int &out)
{
    if (pos + count > text.size())
        return false;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(pos + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
    }
    // Position and output change only on success, so a failed read leaves both as they were.
    pos += count;
    out = n;
    return true;
}

// Steps over c when it comes next and otherwise leaves the position alone, so toDate can use it
// both for required separators and to test for optional parts.
bool expect(const QString &text, int &pos, char c)
{
    if (pos < text.size() && text.at(pos) == QLatin1Char(c)) {
        ++pos;
        return true;
    }
    return false;
}

// Never returns, so toDate can go on after a check without handling the failed case; the exception
// reaches toDate's caller.
[[noreturn]] void badDate(const QString &text)
{
    throw std::invalid_argument(("not a W3C date-time: \"" + text + "\"").toStdString());
}
} // namespace

// With no condition the poll completes on its first tick, so the callback runs once, after one
// interval. The id returned can be passed to cancel or isActive until then.
Helper::TimerId Helper::sleep(int intervalMs, std::function<void()> callback, Lifetime::Watch watch)
{
    return startPoll(intervalMs, {}, std::move(callback), watch);
}

Helper::TimerId Helper::sleep(int intervalMs, const Value &callback, const Value &param, Lifetime::Watch watch)
{
    return startPoll(intervalMs, {}, valueCompletion(callback, param), watch);
}

Helper::TimerId Helper::sleep(int intervalMs, const Value &callback, Lifetime::Watch watch)
{
    return sleep(intervalMs, callback, Value(), watch);
}

Helper::TimerId Helper::delay(int intervalMs, std::function<bool()> condition, std::function<void()> completion,
                              Lifetime::Watch watch)
{
    // An empty condition would mean "always true"; a caller asking for a poll wants one.
    if (!condition)
        condition = [] { return true; };
    return startPoll(intervalMs, std::move(condition), std::move(completion), watch);
}

Helper::TimerId Helper::delay(int intervalMs, const Value &condition, const Value &completion, const Value &param,
                              Lifetime::Watch watch)
{
    return startPoll(intervalMs, valueCondition(condition), valueCompletion(completion, param), watch);
}

Helper::TimerId Helper::delay(int intervalMs, const Value &condition, const Value &completion, Lifetime::Watch watch)
{
    return delay(intervalMs, condition, completion, Value(), watch);
}

// Zero and negative ids count as no timer and are ignored, so a caller can pass an id that was
// never set.
void Helper::cancel(TimerId id)
{
    if (id > 0)
        Clock::instance().cancel(id);
}

bool Helper::isActive(TimerId id)
{
    return id > 0 && Clock::instance().isActive(id);
}

// The listed words are matched exactly, with case and surrounding spaces significant. They come
// first because "0", "f" and "no" must read as false whatever the Value's general rule for
// strings; other strings and types fall through to that rule.
bool Helper::toBoolean(const Value &value)
{
    if (value.isString()) {
        const QString &text = value.toString();
        static const QStringList yes{QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes")};
        static const QStringList no{QStringLiteral("f"), QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no")};
        if (yes.contains(text))
            return true;
        if (no.contains(text))
            return false;
    }
    return value.toBool();
}

// The argument steps is the number of steps in one unit, not the step's size: 1.26 with 10 becomes
// floor(13.1) / 10 = 1.3. It must not be zero.
double Helper::toPrecision(double value, double steps)
{
    // Halves go toward positive infinity: -2.25 in steps of 0.5 is -2.
    return std::floor(value * steps + 0.5) / steps;
}

bool Helper::isNullorEmpty(const Value &value)
{
    return value.isNullish() || value.toString().isEmpty();
}

// Strips only the five ASCII characters tested below; a no-break space, for example, stays.
// Nullish input gives a null string.
QString Helper::trim(const Value &text)
{
    if (text.isNullish())
        return QString();
    const QString s = text.toString();
    auto isSpace = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
               || c == QLatin1Char('\f');
    };
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isSpace(s.at(begin)))
        ++begin;
    // Bounded by begin, so text made up wholly of spaces ends as an empty string instead of
    // running past the start.
    while (end > begin && isSpace(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

QString Helper::titleize(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The rest keeps its case: "hELLO" becomes "HELLO".
    return text.left(1).toUpper() + text.mid(1);
}

QString Helper::sanitizeFilename(const QString &name)
{
    // Only the last dot separates an extension; earlier ones are removed with the base's other
    // characters, so "a.b/c-1.txt" becomes "abc1.txt". Letters outside ASCII are dropped too, and
    // a name with nothing else left comes out empty.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    auto clean = [](const QString &part) {
        QString out;
        for (const QChar c : part) {
            const char16_t u = c.unicode();
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
                out.append(c);
        }
        return out;
    };
    // The extension is cleaned too: kept as given, "x./../y" would still name
    // another folder, and the result is meant to be a plain file name.
    QString cleaned = clean(base);
    const QString cleanExtension = clean(extension);
    if (!cleanExtension.isEmpty())
        cleaned += QLatin1Char('.') + cleanExtension;
    return cleaned;
}

// Keeps what lies between the first double slash and the next slash, so a port stays:
// "x//host:80/a" gives "host:80". Without a double slash reading starts at the beginning, and
// without a later slash it runs to the end.
QString Helper::cleanURL(const QString &address)
{
    const qsizetype slashes = address.indexOf(QLatin1String("//"));
    const qsizetype start = slashes < 0 ? 0 : slashes + 2;
    const qsizetype end = address.indexOf(QLatin1Char('/'), start);
    return end < 0 ? address.mid(start) : address.mid(start, end - start);
}

// Changes target in place and also returns it. Keys present in both take the source's value whole,
// nested records included; unless both are records, target comes back untouched.
Value Helper::merge(const Value &target, const Value &source)
{
    if (!target.isRecord() || !source.isRecord())
        return target;
    for (const QString &key : source.keys())
        target.set(key, source.get(key));
    return target;
}

Value Helper::clone(const Value &value)
{
    return value.deepCopy();
}

QString Helper::newGUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString Helper::generateRandomString(int length)
{
    // The bound is exclusive, so the index covers the 62 characters exactly. A zero or negative
    // length gives an empty string.
    static const QLatin1String alphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString out;
    out.reserve(qMax(0, length));
    for (int i = 0; i < length; ++i)
        out.append(alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size()))));
    return out;
}

// Reorders the given list itself and returns it; a value that is not a list is returned unchanged.
Value Helper::randomize(const Value &list)
{
    // A comparator answering at random breaks std::sort's contract (undefined
    // behaviour); a shuffle gives every order the same chance instead.
    if (ValueList *items = list.listData())
        std::shuffle(items->begin(), items->end(), *QRandomGenerator::global());
    return list;
}

// The result is a new list, empty when nothing matches or collection is not a list. Matching uses
// looseEquals, and an element lacking the property takes part as an empty Value instead of being
// skipped.
Value Helper::findInCollection(const Value &collection, const QString &propertyName, const Value &value)
{
    Value found = Value::list();
    const ValueList *items = collection.listData();
    if (!items)
        return found;
    for (const Value &element : *items)
        if (propertyOf(element, propertyName).looseEquals(value))
            found.push(element);
    return found;
}

// An object that exposes properties is first turned into a record of them. Pairs follow the order
// of keys(), as in "a: 1, b: 2".
QString Helper::printData(const Value &object)
{
    Value record = object;
    if (!record.isRecord())
        if (const auto ref = object.object())
            if (const auto *accessible = dynamic_cast<const IPropertyAccessible *>(ref.get()))
                record = accessible->getProperties();
    QStringList pieces;
    for (const QString &key : record.keys())
        pieces << key + QStringLiteral(": ") + record.get(key).toString();
    return pieces.join(QStringLiteral(", "));
}

double Helper::toRadians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

double Helper::toDegrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// Maps a value to a position on a square-root scale, which gives low values more room: 25 in 0 to
// 100 sits at sqrt(25 * 100) = 50. A maximum of 1 or less keeps the fraction, so 0.25 in 0 to 1
// sits at 0.5. The product under the root must not be negative.
double Helper::convertToStepUpValue(double value, double minimum, double maximum)
{
    const double position = std::sqrt((value - minimum) * maximum);
    return maximum > 1 ? std::trunc(position) : position;
}

// Goes from position to value by squaring: position 50 in 0 to 100 gives 2500 / 100 + 0 = 25. In
// -10 to 10 the divisor is the maximum alone, so position 14 gives 196 / 10 - 10 = 9.6, cut to 9.
double Helper::applyStepUpValue(double position, double minimum, double maximum)
{
    // A range even about 0 has no sum to divide by; the thumb's own placement
    // (the square root of (value - minimum) times maximum) is undone instead.
    const double divisor = maximum + minimum != 0 ? maximum + minimum : maximum;
    double value = position * position / divisor + minimum;
    // With minimum and maximum both 0 the division has no finite result, and the minimum stands
    // in.
    if (!std::isfinite(value))
        value = minimum;
    if (maximum > 1)
        value = std::trunc(value);
    // Zero is never returned: position 0 with minimum 0 gives 1, as does a fraction truncated to
    // zero.
    return value == 0 ? 1 : value;
}

QString Helper::toHex(double n)
{
    // NaN has to be caught before the clamp, which would let it through to an undefined conversion
    // to int.
    if (std::isnan(n) || n == 0)
        return QStringLiteral("00");
    // Out-of-range input is limited to a byte and halves round up: 300 gives "FF", -5 gives "00",
    // 127.5 gives "80".
    const int byte = int(std::floor(std::clamp(n, 0.0, 255.0) + 0.5));
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QString Helper::toHex(const Value &n)
{
    return toHex(n.toNumber());
}

QString Helper::RGBtoHex(double r, double g, double b)
{
    return toHex(r) + toHex(g) + toHex(b);
}

int Helper::HexToR(const QString &text)
{
    return hexChannel(text, 0);
}

int Helper::HexToG(const QString &text)
{
    return hexChannel(text, 2);
}

int Helper::HexToB(const QString &text)
{
    return hexChannel(text, 4);
}

// The sign stands outside the six-digit padding: 255 gives "0000ff" and -255 gives "-0000ff".
// Longer numbers are not cut, and the digits are lower case, unlike those of toHex.
QString Helper::intToHex(qint64 n)
{
    const QString digits = QString::number(n < 0 ? -n : n, 16).rightJustified(6, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QDateTime Helper::toDate(const QString &text)
{
    int pos = 0;
    // These defaults fill whatever the text leaves out: a bare year means midnight UTC on the
    // first of January.
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0, offsetSeconds = 0;
    if (!readDigits(text, pos, 4, year))
        badDate(text);
    // Each further part is tried only inside the one before it, so the text may stop after the
    // year, month or day, but a time needs a full date and a zone needs a time. Once a separator
    // has been read, the part after it is required.
    if (expect(text, pos, '-')) {
        if (!readDigits(text, pos, 2, month))
            badDate(text);
        if (expect(text, pos, '-')) {
            if (!readDigits(text, pos, 2, day))
                badDate(text);
            if (expect(text, pos, 'T')) {
                if (!readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute))
                    badDate(text);
                if (expect(text, pos, ':')) {
                    if (!readDigits(text, pos, 2, second))
                        badDate(text);
                    if (expect(text, pos, '.')) {
                        // One or more digits; precision beyond milliseconds is dropped.
                        int digits = 0;
                        // The scale gives each digit its weight in milliseconds: ".25" adds 200 +
                        // 50. From the fourth digit on it is 0, so further digits are consumed
                        // without effect.
                        int scale = 100;
                        // isDigit also accepts digits of other scripts; the limit of 128 keeps to
                        // ASCII, which the subtraction below depends on.
                        while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
                            msec += (text.at(pos).unicode() - '0') * scale;
                            scale /= 10;
                            ++pos;
                            ++digits;
                        }
                        if (digits == 0)
                            badDate(text);
                    }
                }
                // The body is empty because consuming the Z is all that is needed: the offset is
                // already zero.
                if (expect(text, pos, 'Z')) {
                } else if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
                    const int sign = text.at(pos) == QLatin1Char('-') ? -1 : 1;
                    ++pos;
                    int oh = 0, om = 0;
                    if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om) || oh > 23
                        || om > 59)
                        badDate(text);
                    offsetSeconds = sign * (oh * 3600 + om * 60);
                }
                // A time without a zone is read as UTC, as the server writes its times.
            }
        }
    }
    // Anything left unread, such as a trailing space, makes the whole text invalid.
    if (pos != text.size())
        badDate(text);
    // The readers check only digit counts; ranges are checked here, so month 13, a 30th of
    // February or second 60 is rejected.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        badDate(text);
    // The offset says how far local time is ahead of UTC, so it is subtracted: 10:20+02:00 becomes
    // 08:20 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// Counts whole spans of seven days between the two instants, not calendar weeks: 13 days give 1,
// and a being one day before b gives -1.
qint64 Helper::getWeeksDifference(const QDateTime &a, const QDateTime &b)
{
    return difference(a, b, 604800000.0);
}

// A day is a fixed 24 hours here, so two times on neighbouring dates but 23 hours apart give 0.
qint64 Helper::getDaysDifference(const QDateTime &a, const QDateTime &b)
{
    return difference(a, b, 86400000.0);
}

qint64 Helper::getHoursDifference(const QDateTime &a, const QDateTime &b)
{
    return difference(a, b, 3600000.0);
}

qint64 Helper::getMinutesDifference(const QDateTime &a, const QDateTime &b)
{
    return difference(a, b, 60000.0);
}

} // namespace kestro
