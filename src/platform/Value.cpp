/*
 * Implements the dynamic value: its conversions, equality and access to lists, records and
 * functions, plus the ordered key table behind a record. Everything but plain values and text sits
 * behind one type-erased shared pointer, so the kind has to be checked before the cast, as
 * listData and recordData do. Accessors answer a wrong kind with an undefined or empty result, and
 * setters ignore it. Conversions build on each other: a list becomes a number through toString and
 * stringToNumber, and looseEquals reduces mixed kinds step by step until two comparable ones are
 * left.
 */
#include "Value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

namespace kestro {

namespace {

// Gives a function a heap address of its own, so copies of a Value share it and strictEquals can
// compare it by pointer.
struct FunctionBox {
    ValueFunction fn;
};

// QChar::isSpace is no substitute: it accepts U+0085 and misses U+FEFF.
bool isScriptSpace(QChar c)
{
    // White space and line terminators as the script runtime trims them.
    switch (c.unicode()) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return (c.unicode() >= 0x2000 && c.unicode() <= 0x200A);
    }
}

double parseRadix(QStringView digits, int radix)
{
    if (digits.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    double result = 0;
    for (QChar c : digits) {
        int d;
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'a' && u <= 'z')
            d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'Z')
            d = u - 'A' + 10;
        else
            return std::numeric_limits<double>::quiet_NaN();
        // Letters up to z were accepted above, so this is what rejects "g" in base 16.
        if (d >= radix)
            return std::numeric_limits<double>::quiet_NaN();
        // "1F" gives 1, then 1 * 16 + 15 = 31. Accumulating in a double means long inputs lose
        // precision instead of wrapping around.
        result = result * radix + d;
    }
    return result;
}

// Whole-text check of a decimal literal: [+-] (digits [. digits?] | . digits) [e [+-] digits]
bool isDecimalLiteral(const QByteArray &s)
{
    int i = 0;
    const int n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    int intDigits = 0, fracDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++intDigits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++fracDigits;
        }
    }
    // One side of the point may be empty, but not both: "5." and ".5" pass, "." and "e5" do not.
    if (intDigits + fracDigits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        // An exponent mark needs at least one digit, so "1e" and "1e+" are rejected.
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

// Delegates to Value() first because becomeRef destroys the current content, which must already be
// a valid plain value by then.
Value::Value(const QByteArray &bytes) : Value()
{
    becomeRef(Kind::Bytes, std::make_shared<QByteArray>(bytes));
}

Value::Value(const QImage &image) : Value()
{
    becomeRef(Kind::Image, std::make_shared<QImage>(image));
}

// A null pointer becomes the null value, not an Object with nothing behind it.
Value::Value(std::shared_ptr<ValueObject> object) : Value()
{
    if (object)
        becomeRef(Kind::Object, std::move(object));
    else
        _kind = Kind::Null;
}

Value Value::list(ValueList items)
{
    Value v;
    v.becomeRef(Kind::List, std::make_shared<ValueList>(std::move(items)));
    return v;
}

Value Value::record()
{
    Value v;
    v.becomeRef(Kind::Record, std::make_shared<ValueRecord>());
    return v;
}

Value Value::record(std::initializer_list<std::pair<QString, Value>> entries)
{
    Value v = record();
    // set overwrites, so a repeated key keeps its first position and takes its last value.
    for (const auto &[key, item] : entries)
        v.set(key, item);
    return v;
}

Value Value::function(ValueFunction fn)
{
    Value v;
    v.becomeRef(Kind::Function, std::make_shared<FunctionBox>(FunctionBox{std::move(fn)}));
    return v;
}

Value Value::callback(std::function<void(const ValueList &)> fn)
{
    return function([fn = std::move(fn)](const ValueList &args) {
        fn(args);
        return Value();
    });
}

// Bytes and images also live behind the shared pointer but are left out, since strictEquals
// compares them by content.
bool Value::isReference() const
{
    return _kind == Kind::List || _kind == Kind::Record || _kind == Kind::Function || _kind == Kind::Object;
}

bool Value::toBool() const
{
    switch (_kind) {
    case Kind::Undefined:
    case Kind::Null:
        return false;
    case Kind::Boolean:
    case Kind::Number:
        // Zero of either sign and NaN are false.
        return _number != 0 && !std::isnan(_number);
    case Kind::String:
        // Only empty text is false; "0" and "false" are both true.
        return !_string.isEmpty();
    case Kind::Bytes:
    case Kind::Image:
    case Kind::List:
    case Kind::Record:
    case Kind::Function:
    case Kind::Object:
        // True even when empty: an empty list or empty bytes still count as a value.
        return true;
    }
    return false;
}

double Value::toNumber() const
{
    switch (_kind) {
    case Kind::Null:
        return 0;
    case Kind::Boolean:
    case Kind::Number:
        return _number;
    case Kind::String:
        return stringToNumber(_string);
    case Kind::List:
    case Kind::Record:
        // Through its text, as the runtime converts an object: [300] is 300, [] is 0.
        return stringToNumber(toString());
    // Undefined, functions, objects, bytes and images have no number. Undefined thus differs from
    // null, which is 0.
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// Takes the 32 bits of toUInt as signed, so 4294967295 comes back as -1.
int Value::toInt() const
{
    return int(toUInt());
}

// Drops the fraction and wraps modulo 2^32: 4294967301.7 gives 5, and -1 gives 4294967295. NaN and
// the infinities give 0, and must be caught first because fmod would turn them into NaN.
unsigned Value::toUInt() const
{
    const double d = toNumber();
    if (!std::isfinite(d))
        return 0;
    double t = std::trunc(d);
    t = std::fmod(t, 4294967296.0);
    // fmod keeps the sign of its first argument, so negatives are shifted into range before the
    // cast, which is undefined for them.
    if (t < 0)
        t += 4294967296.0;
    return unsigned(t);
}

QString Value::toString() const
{
    switch (_kind) {
    case Kind::Undefined:
        return QStringLiteral("undefined");
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Boolean:
        return _number != 0 ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Number:
        return numberToString(_number);
    case Kind::String:
        return _string;
    case Kind::List: {
        QStringList parts;
        // Nullish items leave an empty slot, and nested lists flatten through their own text: [1,
        // null, [2, 3]] gives "1,,2,3".
        for (const Value &item : *listData())
            parts << (item.isNullish() ? QString() : item.toString());
        return parts.join(QLatin1Char(','));
    }
    case Kind::Record:
        return QStringLiteral("[object Object]");
    case Kind::Function:
        return QStringLiteral("function Function() {}");
    case Kind::Object:
        return QStringLiteral("[object %1]").arg(object()->className());
    case Kind::Bytes:
        return QString::fromUtf8(*static_cast<const QByteArray *>(_ref.get()));
    case Kind::Image:
        return QStringLiteral("[object BitmapData]");
    }
    return QString();
}

// Only bytes and text convert; a number or a list gives an empty array, not its printed form.
QByteArray Value::toBytes() const
{
    if (_kind == Kind::Bytes)
        return *static_cast<const QByteArray *>(_ref.get());
    if (_kind == Kind::String)
        return _string.toUtf8();
    return QByteArray();
}

QImage Value::toImage() const
{
    return _kind == Kind::Image ? *static_cast<const QImage *>(_ref.get()) : QImage();
}

bool Value::strictEquals(const Value &other) const
{
    // No conversion takes place here, so null and undefined differ, as do 1 and true.
    if (_kind != other._kind)
        return false;
    switch (_kind) {
    case Kind::Undefined:
    case Kind::Null:
        return true;
    case Kind::Boolean:
    case Kind::Number:
        // A plain double comparison: NaN is unequal even to itself, and 0 equals -0.
        return _number == other._number;
    case Kind::String:
        return _string == other._string;
    case Kind::Bytes:
        return _ref == other._ref
            || *static_cast<const QByteArray *>(_ref.get()) == *static_cast<const QByteArray *>(other._ref.get());
    case Kind::Image: {
        const QImage &a = *static_cast<const QImage *>(_ref.get());
        const QImage &b = *static_cast<const QImage *>(other._ref.get());
        // The pointer and cache key tests are shortcuts that spare the pixel comparison for images
        // sharing their data.
        return _ref == other._ref || a.cacheKey() == b.cacheKey() || a == b;
    }
    default:
        return _ref == other._ref;
    }
}

// Each recursive step turns a boolean, list or record into a number or text, so the recursion
// ends. The order matters: nullish values are settled first, so null never equals 0 or false. For
// example, true against [1] becomes 1 against [1], then 1 against "1", which is equal.
bool Value::looseEquals(const Value &other) const
{
    if (_kind == other._kind)
        return strictEquals(other);
    // A nullish value equals only another nullish one.
    if (isNullish() || other.isNullish())
        return isNullish() && other.isNullish();
    if (_kind == Kind::Boolean)
        return Value(_number).looseEquals(other);
    if (other._kind == Kind::Boolean)
        return looseEquals(Value(other._number));
    if (_kind == Kind::Number && other._kind == Kind::String)
        return _number == stringToNumber(other._string);
    if (_kind == Kind::String && other._kind == Kind::Number)
        return stringToNumber(_string) == other._number;
    // A list or record meets a number or a text through its text; with another
    // list or record (same kind: handled above) it compares by identity.
    const auto primitive = [](Kind k) { return k == Kind::Number || k == Kind::String; };
    const auto composite = [](Kind k) { return k == Kind::List || k == Kind::Record; };
    if (composite(_kind) && primitive(other._kind))
        return Value(toString()).looseEquals(other);
    if (primitive(_kind) && composite(other._kind))
        return looseEquals(Value(other.toString()));
    // What is left, such as a function against text or bytes against text, is unequal without any
    // conversion.
    return false;
}

// Text is counted in UTF-16 units, so a character outside the basic plane counts as two.
int Value::size() const
{
    if (_kind == Kind::List)
        return int(listData()->size());
    if (_kind == Kind::Record)
        return recordData()->size();
    if (_kind == Kind::String)
        return int(_string.size());
    return 0;
}

Value Value::at(int index) const
{
    if (_kind != Kind::List)
        return Value();
    const ValueList &items = *listData();
    if (index < 0 || index >= int(items.size()))
        return Value();
    return items[size_t(index)];
}

// Const because the list behind the pointer changes, not this Value; every Value sharing the list
// sees the new item.
void Value::push(const Value &item) const
{
    if (ValueList *items = listData())
        items->push_back(item);
}

void Value::setAt(int index, const Value &item) const
{
    ValueList *items = listData();
    if (!items || index < 0)
        return;
    // Writing past the end grows the list and fills the gap with undefined: index 5 on a list of
    // two makes its size 6, with 2 to 4 undefined.
    if (size_t(index) >= items->size())
        items->resize(size_t(index) + 1);
    (*items)[size_t(index)] = item;
}

// The pointer is borrowed: it stays valid only while some Value still holds this list. Null for
// any other kind, which the callers use as their kind test.
ValueList *Value::listData() const
{
    return _kind == Kind::List ? static_cast<ValueList *>(_ref.get()) : nullptr;
}

ValueRecord *Value::recordData() const
{
    return _kind == Kind::Record ? static_cast<ValueRecord *>(_ref.get()) : nullptr;
}

// A missing key and a Value that is no record both give undefined; use has to tell a missing key
// from one stored as undefined.
Value Value::get(const QString &key) const
{
    if (const ValueRecord *r = recordData())
        return r->get(key);
    return Value();
}

void Value::set(const QString &key, const Value &item) const
{
    if (ValueRecord *r = recordData())
        r->set(key, item);
}

bool Value::has(const QString &key) const
{
    const ValueRecord *r = recordData();
    return r && r->has(key);
}

void Value::remove(const QString &key) const
{
    if (ValueRecord *r = recordData())
        r->remove(key);
}

QStringList Value::keys() const
{
    if (const ValueRecord *r = recordData())
        return r->keys();
    return {};
}

Value Value::call(const ValueList &args) const
{
    if (_kind != Kind::Function)
        return Value();
    // Hold the box: the function may drop the last other reference to itself.
    const std::shared_ptr<void> keep = _ref;
    // Runs through keep, not _ref, because the function may also reassign or destroy the Value it
    // was called from.
    return static_cast<FunctionBox *>(keep.get())->fn(args);
}

// Recurses through lists and records only. A list reachable by two paths is copied twice, so the
// copy does not preserve that sharing.
Value Value::deepCopy() const
{
    if (_kind == Kind::List) {
        ValueList items;
        items.reserve(listData()->size());
        for (const Value &item : *listData())
            items.push_back(item.deepCopy());
        return list(std::move(items));
    }
    if (_kind == Kind::Record) {
        Value copy = record();
        for (const auto &[key, item] : recordData()->entries())
            copy.set(key, item.deepCopy());
        return copy;
    }
    return *this;
}

QString Value::numberToString(double n)
{
    if (std::isnan(n))
        return QStringLiteral("NaN");
    // Catches -0 as well, which prints without its sign. It has to come before the sign test and
    // the digit layout.
    if (n == 0)
        return QStringLiteral("0");
    if (std::isinf(n))
        return n < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (n < 0)
        return QLatin1Char('-') + numberToString(-n);

    // Shortest digits that read back to the same double, then laid out as the
    // script runtime prints numbers.
    char buf[64];
    // Scientific form separates digits from magnitude: 123.45 gives "1.2345e+02", hence digits
    // "12345", exponent 2 and p = 3.
    const auto res = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const size_t e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exponent = std::stoi(sci.substr(e + 1));
    const int k = int(digits.size());
    const int p = exponent + 1; // position of the decimal point

    std::string out;
    if (k <= p && p <= 21) {
        // The digits end at or before the point, so zeros fill up the rest: 1500 has digits "15"
        // and p = 4, giving "1500".
        out = digits + std::string(size_t(p - k), '0');
    } else if (0 < p && p <= 21) {
        // The point falls inside the digits: "12345" with p = 3 gives "123.45".
        out = digits.substr(0, size_t(p)) + '.' + digits.substr(size_t(p));
    } else if (-6 < p && p <= 0) {
        // Small values keep plain notation down to 0.000001: 0.00015 has p = -3, so three zeros go
        // between the point and "15".
        out = "0." + std::string(size_t(-p), '0') + digits;
    } else {
        // Beyond those ranges an exponent is used, signed and without padding: "1e+21", "1.5e-7".
        const int ex = p - 1;
        out = digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += ex < 0 ? '-' : '+';
        out += std::to_string(std::abs(ex));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Empty or all-blank text is 0, while text that is not entirely a number is NaN. The hexadecimal
// prefix takes no sign: "0x1F" is 31, but "-0x1F" falls through to the decimal check and fails.
double Value::stringToNumber(const QString &s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && isScriptSpace(s[begin]))
        ++begin;
    while (end > begin && isScriptSpace(s[end - 1]))
        --end;
    const QStringView t = QStringView(s).mid(begin, end - begin);
    if (t.isEmpty())
        return 0;
    // Only hexadecimal has a prefix in the stored data; "0b11" and "0o7" are no numbers.
    if (t.size() > 2 && t[0] == QLatin1Char('0') && t[1].toLower() == QLatin1Char('x'))
        return parseRadix(t.mid(2), 16);
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    // toLatin1 does not report characters it cannot represent, so anything outside ASCII is turned
    // away before the conversion.
    for (QChar c : t)
        if (c.unicode() > 127)
            return std::numeric_limits<double>::quiet_NaN();
    QByteArray latin = t.toLatin1();
    // Needed ahead of from_chars, which would also accept "inf" and "nan".
    if (!isDecimalLiteral(latin))
        return std::numeric_limits<double>::quiet_NaN();
    const char *first = latin.constData();
    const char *last = first + latin.size();
    bool negative = false;
    // from_chars does not accept a leading plus, and decimalOutOfRange expects no sign, so it is
    // stripped here and applied at the end. "-0" therefore yields -0.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    const double result = decimalToNumber(first, last);
    if (std::isnan(result))
        return result;
    return negative ? -result : result;
}

double Value::decimalToNumber(const char *first, const char *last)
{
    double result = 0;
    const auto r = std::from_chars(first, last, result, std::chars_format::general);
    // from_chars reports too large and too small with the same error, so the text itself has to
    // decide which it was.
    if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && std::isinf(result)))
        return decimalOutOfRange(first, last);
    // A stop before the end means trailing text, which makes the whole literal invalid.
    if (r.ec != std::errc() || r.ptr != last)
        return std::numeric_limits<double>::quiet_NaN();
    return result;
}

// Called only once the value is known not to fit a double, so the sign of the total power is
// enough. "1e400" has lead 0 and exponent 400, giving Infinity; "0.001e-400" has lead -3 and
// exponent -400, giving 0.
double Value::decimalOutOfRange(const char *first, const char *last)
{
    // The power of ten of the first significant digit, plus the exponent:
    // at 0 or above the value is too large (Infinity), below it too small (0),
    // whatever the text looks like ("0.000…1", "1000…e-5", "1e-0000400").
    const char *mantissaEnd = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    // Without a point this equals mantissaEnd, which places the point after the last digit, so
    // "1000" gets lead 3.
    const char *point = std::find(first, mantissaEnd, '.');
    long long lead = 0;
    bool significant = false;
    for (const char *p = first; p < mantissaEnd; ++p) {
        if (*p == '.' || *p == '0')
            continue;
        // Digits before the point stand at powers (point - first - 1) … 0, after it at -1, -2, …
        lead = p < point ? (point - p - 1) : (point - p);
        significant = true;
        break;
    }
    // A mantissa of zeros is 0 whatever its exponent says.
    if (!significant)
        return 0;
    long long exponent = 0;
    if (mantissaEnd < last) {
        const char *e = mantissaEnd + 1;
        const bool negative = e < last && *e == '-';
        if (e < last && (*e == '+' || *e == '-'))
            ++e;
        // Only the sign of a huge exponent matters.
        for (; e < last && exponent < 100000000; ++e)
            exponent = exponent * 10 + (*e - '0');
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Returns the position in _entries, or -1. Up to IndexThreshold entries it scans, and _index is
// empty; above that it trusts _index alone, so each change to _entries has to keep the index in
// step.
int ValueRecord::find(const QString &key) const
{
    if (_entries.size() > IndexThreshold) {
        const auto it = _index.constFind(key);
        return it == _index.constEnd() ? -1 : *it;
    }
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].first == key)
            return int(i);
    return -1;
}

// Starts at the position where the caller expects the key and wraps around: with from = 3 and five
// entries it tries 3, 4, 0, 1, 2. The hint affects only the speed while keys are unique; an
// unusable one falls back to find.
int ValueRecord::indexOf(const QString &key, int from) const
{
    const size_t n = _entries.size();
    if (n > IndexThreshold || from <= 0 || size_t(from) >= n)
        return find(key);
    for (size_t i = size_t(from); i < n; ++i)
        if (_entries[i].first == key)
            return int(i);
    for (size_t i = 0; i < size_t(from); ++i)
        if (_entries[i].first == key)
            return int(i);
    return -1;
}

// Clears first, so a record that shrinks back to the threshold is left with no stale index.
void ValueRecord::rebuildIndex()
{
    _index.clear();
    if (_entries.size() <= IndexThreshold)
        return;
    _index.reserve(qsizetype(_entries.size()));
    for (size_t i = 0; i < _entries.size(); ++i)
        _index.insert(_entries[i].first, int(i));
}

Value ValueRecord::get(const QString &key) const
{
    const int at = find(key);
    return at < 0 ? Value() : _entries[size_t(at)].second;
}

void ValueRecord::set(const QString &key, const Value &item)
{
    const int at = find(key);
    if (at >= 0) {
        _entries[size_t(at)].second = item;
        return;
    }
    _entries.emplace_back(key, item);
    // On crossing the threshold the earlier entries are not indexed yet, so the whole index is
    // built once; after that each new key is added singly.
    if (_entries.size() == IndexThreshold + 1)
        rebuildIndex();
    else if (_entries.size() > IndexThreshold + 1)
        _index.insert(key, int(_entries.size() - 1));
}

void ValueRecord::remove(const QString &key)
{
    const int at = find(key);
    if (at < 0)
        return;
    // Erasing moves later entries down by one, so their stored positions are wrong until the index
    // is rebuilt. Removal thus costs time in proportion to the record's size.
    _entries.erase(_entries.begin() + at);
    rebuildIndex();
}

QStringList ValueRecord::keys() const
{
    QStringList out;
    out.reserve(qsizetype(_entries.size()));
    for (const auto &entry : _entries)
        out << entry.first;
    return out;
}

// Replaces the whole content without looking for duplicates, so the keys must already be unique.
// The order given becomes the record's order.
void ValueRecord::adopt(std::vector<std::pair<QString, Value>> &&entries)
{
    _entries = std::move(entries);
    rebuildIndex();
}

void ValueRecord::clear()
{
    _entries.clear();
    _index.clear();
}

} // namespace kestro
