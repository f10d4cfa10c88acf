/*
 * Turns a tree of values into JSON text by recursive descent, appending to one output string. A
 * value first goes through the optional mapper and then a check that it has a JSON form, so the
 * recursive step only meets kinds it can print. A stack of the containers still being written
 * catches cycles, and a depth count bounds the recursion. A failure can leave half-written text
 * behind, which the public entry point drops, handing back an empty string and the message.
 * Quoting needs none of this state and serves keys and texts alike.
 */
#include "JsonWriter.h"

#include <cmath>
#include <vector>

namespace kestro {

namespace {

// One instance serves one call: a failure returns without popping _open, so the state is not fit
// for a second run.
class Writer {
public:
    explicit Writer(const JsonWriter::Options &options) : _options(options) {}

    bool run(const Value &value, QString &out)
    {
        Value v = resolve(value);
        // Having no form at the top counts as success with nothing appended; the caller can tell
        // it from a failure only by the error text staying empty.
        if (!hasForm(v))
            return true;
        return write(v, out, 0);
    }

    QString error;

private:
    Value resolve(const Value &value) const
    {
        // Maps once, not repeatedly: if the mapper answers with another object, hasForm turns that
        // down and it counts as absent.
        if (value.isObject() && _options.objects)
            return _options.objects(value.object());
        return value;
    }

    static bool hasForm(const Value &v)
    {
        switch (v.kind()) {
        case Value::Kind::Undefined:
        case Value::Kind::Function:
        case Value::Kind::Object:
        case Value::Kind::Bytes:
        case Value::Kind::Image:
            return false;
        default:
            return true;
        }
    }

    void newline(QString &out, int depth) const
    {
        if (_options.indent <= 0)
            return;
        out.append(QLatin1Char('\n'));
        out.append(QString(qsizetype(_options.indent) * depth, QLatin1Char(' ')));
    }

    bool enter(const Value &v, int depth)
    {
        // Depth starts at 0 for the outermost container, so 512 nested levels pass and the 513th
        // is refused.
        if (depth >= JsonWriter::MAX_DEPTH) {
            error = QStringLiteral("nesting too deep");
            return false;
        }
        for (const void *open : _open) {
            if (open == v.identity()) {
                error = QStringLiteral("a list or record contains itself");
                return false;
            }
        }
        // Popped again when the container closes, so _open holds just the path from the top down
        // to here. The same list used twice side by side is therefore fine; only one met inside
        // itself fails.
        _open.push_back(v.identity());
        return true;
    }

    bool write(const Value &v, QString &out, int depth)
    {
        switch (v.kind()) {
        case Value::Kind::Null:
            out.append(QLatin1String("null"));
            return true;
        case Value::Kind::Boolean:
            out.append(v.toBool() ? QLatin1String("true") : QLatin1String("false"));
            return true;
        case Value::Kind::Number: {
            const double n = v.toNumber();
            out.append(std::isfinite(n) ? Value::numberToString(n) : QStringLiteral("null"));
            return true;
        }
        case Value::Kind::String:
            out.append(JsonWriter::quote(v.toString()));
            return true;
        case Value::Kind::List: {
            if (!enter(v, depth))
                return false;
            const ValueList items = *v.listData(); // a mapper may change the list
            if (items.empty()) {
                out.append(QLatin1String("[]"));
            } else {
                out.append(QLatin1Char('['));
                bool first = true;
                for (const Value &raw : items) {
                    if (!first)
                        out.append(QLatin1Char(','));
                    first = false;
                    newline(out, depth + 1);
                    const Value item = resolve(raw);
                    // The null holds the place, so later items keep their index: 1, absent, 3
                    // comes out as [1,null,3].
                    if (!hasForm(item))
                        out.append(QLatin1String("null"));
                    else if (!write(item, out, depth + 1))
                        return false;
                }
                newline(out, depth);
                out.append(QLatin1Char(']'));
            }
            _open.pop_back();
            return true;
        }
        case Value::Kind::Record: {
            if (!enter(v, depth))
                return false;
            const auto entries = v.recordData()->entries();
            out.append(QLatin1Char('{'));
            bool first = true;
            for (const auto &[key, raw] : entries) {
                const Value item = resolve(raw);
                // Decided before the comma and the key go out, with first left untouched, so a
                // left-out member leaves no stray comma behind.
                if (!hasForm(item))
                    continue;
                if (!first)
                    out.append(QLatin1Char(','));
                first = false;
                newline(out, depth + 1);
                out.append(JsonWriter::quote(key));
                out.append(_options.indent > 0 ? QLatin1String(": ") : QLatin1String(":"));
                if (!write(item, out, depth + 1))
                    return false;
            }
            // Still true when every member was left out, not just when there were none; the braces
            // then close up as {} even with an indent.
            if (!first)
                newline(out, depth);
            out.append(QLatin1Char('}'));
            _open.pop_back();
            return true;
        }
        default:
            return true; // filtered out by hasForm
        }
    }

    // Held by reference, so the options must outlive the writer.
    const JsonWriter::Options &_options;
    std::vector<const void *> _open;
};

} // namespace

QString JsonWriter::write(const Value &value, const Options &options, QString *error)
{
    Writer writer(options);
    QString out;
    if (!writer.run(value, out)) {
        if (error)
            *error = writer.error;
        return QString();
    }
    if (error)
        error->clear();
    return out;
}

QString JsonWriter::quote(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'"': out.append(QLatin1String("\\\"")); continue;
        case u'\\': out.append(QLatin1String("\\\\")); continue;
        case u'\b': out.append(QLatin1String("\\b")); continue;
        case u'\f': out.append(QLatin1String("\\f")); continue;
        case u'\n': out.append(QLatin1String("\\n")); continue;
        case u'\r': out.append(QLatin1String("\\r")); continue;
        case u'\t': out.append(QLatin1String("\\t")); continue;
        default: break;
        }
        bool escape = c < 0x20;
        if (QChar::isHighSurrogate(c)) {
            // A pair is written as it is; a lone half as an escape, so the
            // output stays valid UTF-8 and reads back to the same text.
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out.append(text[i]);
                out.append(text[i + 1]);
                // Steps over the low half as well, which would otherwise come up next and be
                // escaped as a lone one.
                ++i;
                continue;
            }
            escape = true;
        } else if (QChar::isLowSurrogate(c)) {
            escape = true;
        }
        if (escape) {
            out.append(QLatin1String("\\u"));
            out.append(QLatin1Char(hex[(c >> 12) & 0xF]));
            out.append(QLatin1Char(hex[(c >> 8) & 0xF]));
            out.append(QLatin1Char(hex[(c >> 4) & 0xF]));
            out.append(QLatin1Char(hex[c & 0xF]));
        } else {
            out.append(text[i]);
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

} // namespace kestro
