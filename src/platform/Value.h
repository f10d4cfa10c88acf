#pragma once

#include "ValueObject.h"

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace kestro {

class Value;
class ValueRecord;
using ValueList = std::vector<Value>;
using ValueFunction = std::function<Value(const ValueList &args)>;

// The dynamic value of property bags, options and results. Its conversions and
// loose equality are those of the scripting runtime the stored data was written
// for: 300 equals "300", null equals undefined, lists, records, functions and
// object references compare by identity and are shared, not copied.
class Value {
public:
    enum class Kind : unsigned char { Undefined, Null, Boolean, Number, String, List, Record, Function, Object, Bytes, Image };

    // Every constructor clears the member's bytes before it fills them: a
    // value then has every byte set whatever its kind, which is what lets the
    // optimiser follow a value copied or moved through a temporary (a swap,
    // a default handed back by a lookup) without seeing bytes it cannot place.
    Value() : Value(Kind::Undefined, 0) {}
    Value(const Value &other) : _kind(other._kind), _bytes{} { copyFrom(other); }
    Value(Value &&other) noexcept : _kind(other._kind), _bytes{} { moveFrom(std::move(other)); }
    Value &operator=(const Value &other)
    {
        if (this != &other)
            replaceWith([&] {
                _kind = other._kind;
                copyFrom(other);
            });
        return *this;
    }
    Value &operator=(Value &&other) noexcept
    {
        if (this != &other)
            replaceWith([&] {
                _kind = other._kind;
                moveFrom(std::move(other));
            });
        return *this;
    }
    ~Value() { destroy(); }
    friend void swap(Value &a, Value &b) noexcept
    {
        Value held(std::move(a));
        a = std::move(b);
        b = std::move(held);
    }
    Value(std::nullptr_t) : Value(Kind::Null, 0) {}
    Value(bool b) : Value(Kind::Boolean, b ? 1 : 0) {}
    Value(int n) : Value(Kind::Number, n) {}
    Value(unsigned n) : Value(Kind::Number, n) {}
    Value(long n) : Value(Kind::Number, double(n)) {}
    Value(long long n) : Value(Kind::Number, double(n)) {}
    Value(unsigned long n) : Value(Kind::Number, double(n)) {}
    Value(unsigned long long n) : Value(Kind::Number, double(n)) {}
    Value(double n) : Value(Kind::Number, n) {}
    Value(const QString &s) : _kind(Kind::String), _string(s) {}
    Value(QString &&s) : _kind(Kind::String), _string(std::move(s)) {}
    Value(const char *s) : _kind(Kind::String), _string(QString::fromUtf8(s)) {}
    Value(QLatin1String s) : _kind(Kind::String), _string(s) {}
    Value(const QByteArray &bytes);
    Value(const QImage &image);
    Value(std::shared_ptr<ValueObject> object);
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<ValueObject, T>>>
    Value(std::shared_ptr<T> object) : Value(std::static_pointer_cast<ValueObject>(std::move(object)))
    {
    }

    static Value undefined() { return Value(); }
    static Value null() { return Value(nullptr); }
    static Value list(ValueList items = {});
    static Value record();
    static Value record(std::initializer_list<std::pair<QString, Value>> entries);
    static Value function(ValueFunction fn);
    // A callback whose return value does not matter.
    static Value callback(std::function<void(const ValueList &args)> fn);

    Kind kind() const { return _kind; }
    bool isUndefined() const { return _kind == Kind::Undefined; }
    bool isNull() const { return _kind == Kind::Null; }
    bool isNullish() const { return _kind == Kind::Undefined || _kind == Kind::Null; }
    bool isBool() const { return _kind == Kind::Boolean; }
    bool isNumber() const { return _kind == Kind::Number; }
    bool isString() const { return _kind == Kind::String; }
    bool isList() const { return _kind == Kind::List; }
    bool isRecord() const { return _kind == Kind::Record; }
    bool isFunction() const { return _kind == Kind::Function; }
    bool isObject() const { return _kind == Kind::Object; }
    bool isBytes() const { return _kind == Kind::Bytes; }
    bool isImage() const { return _kind == Kind::Image; }
    // Lists, records, functions and objects: shared, compared by identity.
    bool isReference() const;

    // Script conversions.
    bool toBool() const;         // truthiness
    double toNumber() const;     // ToNumber
    int toInt() const;           // ToInt32
    unsigned toUInt() const;     // ToUint32
    QString toString() const;    // ToString
    QByteArray toBytes() const;  // bytes as they are, text as UTF-8
    QImage toImage() const;

    // Loose (==) and strict (===) equality.
    bool looseEquals(const Value &other) const;
    bool strictEquals(const Value &other) const;
    bool operator==(const Value &other) const { return looseEquals(other); }
    bool operator!=(const Value &other) const { return !looseEquals(other); }

    // Lists (reference semantics: a copy of the Value shares the list).
    int size() const;
    Value at(int index) const;
    void push(const Value &item) const;
    void setAt(int index, const Value &item) const;
    ValueList *listData() const;

    // Records: insertion-ordered, shared.
    Value get(const QString &key) const;
    Value operator[](const QString &key) const { return get(key); }
    Value operator[](const char *key) const { return get(QString::fromUtf8(key)); }
    void set(const QString &key, const Value &item) const;
    bool has(const QString &key) const;
    void remove(const QString &key) const;
    QStringList keys() const;
    ValueRecord *recordData() const;

    // Functions.
    Value call(const ValueList &args = {}) const;
    template <typename... Args>
    Value operator()(Args &&...args) const
    {
        return call(ValueList{Value(std::forward<Args>(args))...});
    }

    // Object references.
    std::shared_ptr<ValueObject> object() const { return isObject() ? std::static_pointer_cast<ValueObject>(_ref) : nullptr; }
    template <typename T>
    std::shared_ptr<T> objectAs() const
    {
        return std::dynamic_pointer_cast<T>(object());
    }

    // Identity of the shared part, for lists, records, functions and objects.
    const void *identity() const { return holdsRef() ? _ref.get() : nullptr; }

    // A deep copy of plain data: lists and records are copied, other references shared.
    Value deepCopy() const;

    static QString numberToString(double n);
    static double stringToNumber(const QString &s);
    // An unsigned decimal literal (digits, point, exponent; already checked) as
    // a double: too large gives Infinity and too small 0, as the runtime reads
    // them; NaN when the text is no such literal.
    static double decimalToNumber(const char *first, const char *last);

private:
    // A plain value: undefined, null, a boolean or a number.
    Value(Kind kind, double number) : _kind(kind), _bytes{} { _number = number; }
    static double decimalOutOfRange(const char *first, const char *last);

    // Which member of the union a kind keeps its data in.
    bool holdsString() const { return _kind == Kind::String; }
    bool holdsRef() const { return _kind >= Kind::List; }
    // Starts the member of other's kind (_kind already set) from other's.
    void copyFrom(const Value &other)
    {
        if (other.holdsString())
            new (&_string) QString(other._string);
        else if (other.holdsRef())
            new (&_ref) std::shared_ptr<void>(other._ref);
        else
            _number = other._number;
    }
    void moveFrom(Value &&other) noexcept
    {
        if (other.holdsString())
            new (&_string) QString(std::move(other._string));
        else if (other.holdsRef())
            new (&_ref) std::shared_ptr<void>(std::move(other._ref));
        else
            _number = other._number;
    }
    void destroy() noexcept
    {
        if (holdsString())
            _string.~QString();
        else if (holdsRef())
            _ref.~shared_ptr();
    }
    // Lets go of what this holds and fills it anew; the old text or reference
    // stays alive until the fill is done, as the new value may live inside it
    // (a list's element assigned to the list).
    template <typename Fill>
    void replaceWith(Fill &&fill)
    {
        if (holdsString()) {
            const QString old(std::move(_string));
            _string.~QString();
            fill();
        } else if (holdsRef()) {
            const std::shared_ptr<void> old(std::move(_ref));
            _ref.~shared_ptr();
            fill();
        } else {
            fill();
        }
    }
    // Makes this (a fresh, plain value) a reference of the kind.
    void becomeRef(Kind kind, std::shared_ptr<void> ref)
    {
        destroy();
        _kind = kind;
        new (&_ref) std::shared_ptr<void>(std::move(ref));
    }

    // One member at a time, chosen by the kind: every value a property map
    // holds costs the kind and 24 bytes. Numbers and booleans use _number;
    // texts _string; lists, records, functions and objects, and the boxed
    // bytes and pictures (kept out of line), _ref. _bytes is the whole
    // member, cleared by every constructor before it is filled; no kind keeps
    // data in it.
    Kind _kind = Kind::Undefined;
    union {
        std::array<unsigned char, std::max(sizeof(QString), sizeof(std::shared_ptr<void>))> _bytes;
        double _number;
        QString _string;
        std::shared_ptr<void> _ref;
    };
};

static_assert(sizeof(Value) == 32, "a value is its kind and one 24-byte member");

} // namespace kestro

// Records need the complete Value; every user of a Value may reach one.
#include "ValueRecord.h"

Q_DECLARE_METATYPE(kestro::Value)
