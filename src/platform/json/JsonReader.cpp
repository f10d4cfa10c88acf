#include "JsonReader.h"

#include <QHashFunctions>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>

namespace kestro {

namespace {

struct TextViewHash {
    size_t operator()(QStringView v) const noexcept { return size_t(qHash(v)); }
};

// The texts read lately on this thread, bounded: a full pool starts again, so
// it never keeps more than a couple of megabytes alive on its own.
struct SharedTexts {
    static constexpr qsizetype LONGEST = 4096;    // characters of one pooled text
    static constexpr qsizetype CAPACITY = 1 << 20; // characters in the pool

    QString take(QStringView text)
    {
        const auto found = texts.find(text);
        if (found != texts.end())
            return found->second;
        if (held + text.size() > CAPACITY)
            forget();
        QString made = text.toString();
        // The pool's copy shares (and so keeps) the characters its key views.
        texts.emplace(QStringView(made), made);
        held += made.size();
        return made;
    }
    void forget()
    {
        texts.clear();
        held = 0;
    }

    std::unordered_map<QStringView, QString, TextViewHash> texts;
    qsizetype held = 0;
};

SharedTexts &sharedTexts()
{
    static thread_local SharedTexts pool;
    return pool;
}

class Parser {
public:
    explicit Parser(QStringView text) : _text(text) {}

    JsonReader::Result run()
    {
        JsonReader::Result result;
        skipSpace();
        Value value;
        if (!parseValue(value, 0)) {
            result.error = _error;
            result.offset = _pos;
            return result;
        }
        skipSpace();
        if (_pos != _text.size()) {
            result.error = QStringLiteral("unexpected text after the JSON value");
            result.offset = _pos;
            return result;
        }
        result.ok = true;
        result.value = std::move(value);
        result.offset = _pos;
        return result;
    }

    // JSON texts one after the other (white space between them allowed), as a list.
    JsonReader::Result runSequence()
    {
        JsonReader::Result result;
        ValueList texts;
        skipSpace();
        do {
            Value value;
            if (!parseValue(value, 0)) {
                result.error = _error;
                result.offset = _pos;
                return result;
            }
            texts.push_back(std::move(value));
            skipSpace();
        } while (!atEnd());
        result.ok = true;
        result.value = Value::list(std::move(texts));
        result.offset = _pos;
        return result;
    }

    // The members of outermost objects one after the other, repeated names kept.
    JsonReader::Members runMembers()
    {
        JsonReader::Members result;
        skipSpace();
        do {
            if (atEnd() || peek() != u'{') {
                fail("expected an object");
                break;
            }
            const size_t first = _members.size();
            if (!parseMembersOf(1))
                break;
            std::move(_members.begin() + std::ptrdiff_t(first), _members.end(), std::back_inserter(result.members));
            _members.erase(_members.begin() + std::ptrdiff_t(first), _members.end());
            skipSpace();
        } while (!atEnd());
        result.offset = _pos;
        if (!_error.isEmpty()) {
            result.error = _error;
            result.members.clear();
            return result;
        }
        result.ok = true;
        return result;
    }

private:
    bool fail(const char *message)
    {
        if (_error.isEmpty())
            _error = QString::fromLatin1(message);
        return false;
    }

    bool atEnd() const { return _pos >= _text.size(); }
    char16_t peek() const { return atEnd() ? u'\0' : _text[_pos].unicode(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++_pos;
        }
    }

    bool consumeWord(QLatin1String word)
    {
        if (_text.mid(_pos).startsWith(word)) {
            _pos += word.size();
            return true;
        }
        return false;
    }

    bool parseValue(Value &out, int depth)
    {
        if (atEnd())
            return fail("unexpected end of text");
        switch (peek()) {
        case u'{':
            return parseObject(out, depth + 1);
        case u'[':
            return parseArray(out, depth + 1);
        case u'"': {
            QString s;
            if (!parseText(s))
                return false;
            out = Value(std::move(s));
            return true;
        }
        case u't':
            if (consumeWord(QLatin1String("true"))) {
                out = Value(true);
                return true;
            }
            return fail("invalid literal");
        case u'f':
            if (consumeWord(QLatin1String("false"))) {
                out = Value(false);
                return true;
            }
            return fail("invalid literal");
        case u'n':
            if (consumeWord(QLatin1String("null"))) {
                out = Value::null();
                return true;
            }
            return fail("invalid literal");
        default:
            return parseNumber(out);
        }
    }

    bool parseObject(Value &out, int depth)
    {
        // Members gather on one stack shared by every level and move into
        // their record once, at its end, in a vector of the right size.
        const size_t first = _members.size();
        if (!parseMembersOf(depth))
            return false;
        out = takeRecord(first);
        return true;
    }

    // An object's members, from its opening brace to its closing one, onto
    // the stack.
    bool parseMembersOf(int depth)
    {
        if (depth > JsonReader::MAX_DEPTH)
            return fail("nesting too deep");
        ++_pos; // {
        skipSpace();
        if (peek() == u'}' && !atEnd()) {
            ++_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            if (atEnd() || peek() != u'"')
                return fail("expected a key in quotes");
            QString key;
            if (!parseKey(key))
                return false;
            skipSpace();
            if (atEnd() || peek() != u':')
                return fail("expected ':' after a key");
            ++_pos;
            skipSpace();
            Value item;
            if (!parseValue(item, depth))
                return false;
            _members.emplace_back(std::move(key), std::move(item));
            skipSpace();
            if (atEnd())
                return fail("unterminated object");
            if (peek() == u',') {
                ++_pos;
                continue;
            }
            if (peek() == u'}') {
                ++_pos;
                return true;
            }
            return fail("expected ',' or '}' in an object");
        }
    }

    // The members from first to the top of the stack as a record.
    Value takeRecord(size_t first)
    {
        const size_t count = _members.size() - first;
        Value record = Value::record();
        ValueRecord *data = record.recordData();
        const auto begin = _members.begin() + std::ptrdiff_t(first);
        // Every key is interned, so equal keys are one string: a repeated key
        // shows as a repeated pointer.
        bool repeated = false;
        if (count <= 64) {
            for (size_t i = first + 1; i < _members.size() && !repeated; ++i)
                for (size_t j = first; j < i; ++j)
                    if (_members[i].first.constData() == _members[j].first.constData()) {
                        repeated = true;
                        break;
                    }
        } else {
            repeated = true; // large records take the general path
        }
        if (repeated) {
            for (auto it = begin; it != _members.end(); ++it)
                data->set(it->first, it->second);
        } else {
            std::vector<std::pair<QString, Value>> entries;
            entries.reserve(count);
            std::move(begin, _members.end(), std::back_inserter(entries));
            data->adopt(std::move(entries));
        }
        _members.erase(begin, _members.end());
        return record;
    }

    bool parseArray(Value &out, int depth)
    {
        if (depth > JsonReader::MAX_DEPTH)
            return fail("nesting too deep");
        ++_pos; // [
        ValueList items;
        skipSpace();
        if (peek() == u']' && !atEnd()) {
            ++_pos;
            out = Value::list();
            return true;
        }
        for (;;) {
            skipSpace();
            Value item;
            if (!parseValue(item, depth))
                return false;
            items.push_back(std::move(item));
            skipSpace();
            if (atEnd())
                return fail("unterminated array");
            if (peek() == u',') {
                ++_pos;
                continue;
            }
            if (peek() == u']') {
                ++_pos;
                out = Value::list(std::move(items));
                return true;
            }
            return fail("expected ',' or ']' in an array");
        }
    }

    static int hexDigit(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Keys repeat across a document (every component has its "width"): equal
    // keys share one string instead of each allocating its own.
    bool parseKey(QString &out)
    {
        const qsizetype start = _pos + 1;
        const qsizetype end = plainRunEnd(start, _text.size());
        if (end >= _text.size() || _text[end] != u'"') {
            // Escapes or an error: the general path, then the same pool.
            QString unescaped;
            if (!parseString(unescaped))
                return false;
            out = intern(_keys, std::move(unescaped));
            return true;
        }
        out = intern(_keys, _text.mid(start, end - start));
        _pos = end + 1;
        return true;
    }

    // Where the run of characters from start that need no unescaping ends
    // (at a quote, a backslash, a control character, the end of the text or
    // after at most limit characters).
    qsizetype plainRunEnd(qsizetype start, qsizetype limit) const
    {
        const char16_t *const text = _text.utf16();
        const qsizetype stop = std::min(_text.size(), start + limit);
        const char16_t *p = text + start;
        const char16_t *const last = text + stop;
        while (p < last && *p != u'"' && *p != u'\\' && *p >= 0x20)
            ++p;
        return p - text;
    }

    // Texts repeat as well: "true", "0" and colours within a frame, and
    // whole strokes' points from one frame of a kest to the next. Equal texts
    // read on this thread share one string while the pool keeps them.
    bool parseText(QString &out)
    {
        const qsizetype start = _pos + 1;
        const qsizetype end = plainRunEnd(start, SharedTexts::LONGEST + 1);
        if (end >= _text.size() || _text[end] != u'"')
            return parseString(out); // escapes, a long text or an error
        out = sharedTexts().take(_text.mid(start, end - start));
        _pos = end + 1;
        return true;
    }

    struct ViewHash {
        size_t operator()(QStringView v) const noexcept { return size_t(qHash(v)); }
    };
    using Pool = std::unordered_map<QStringView, QString, ViewHash>;

    static QString intern(Pool &pool, QStringView text)
    {
        const auto found = pool.find(text);
        if (found != pool.end())
            return found->second;
        QString made = text.toString();
        // The pool's copy shares (and so keeps) the characters its key views.
        pool.emplace(QStringView(made), made);
        return made;
    }
    static QString intern(Pool &pool, QString &&text)
    {
        const auto found = pool.find(QStringView(text));
        if (found != pool.end())
            return found->second;
        pool.emplace(QStringView(text), text);
        return std::move(text);
    }

    bool parseString(QString &out)
    {
        ++_pos; // opening quote
        out.clear();
        for (;;) {
            if (atEnd())
                return fail("unterminated string");
            const char16_t c = peek();
            if (c == u'"') {
                ++_pos;
                return true;
            }
            if (c < 0x20)
                return fail("control character in a string");
            if (c != u'\\') {
                // Copy the plain run in one go.
                const qsizetype start = _pos;
                while (!atEnd() && peek() != u'"' && peek() != u'\\' && peek() >= 0x20)
                    ++_pos;
                out.append(_text.mid(start, _pos - start));
                continue;
            }
            ++_pos;
            if (atEnd())
                return fail("unterminated string");
            const char16_t e = peek();
            ++_pos;
            switch (e) {
            case u'"': out.append(QChar(u'"')); break;
            case u'\\': out.append(QChar(u'\\')); break;
            case u'/': out.append(QChar(u'/')); break;
            case u'b': out.append(QChar(u'\b')); break;
            case u'f': out.append(QChar(u'\f')); break;
            case u'n': out.append(QChar(u'\n')); break;
            case u'r': out.append(QChar(u'\r')); break;
            case u't': out.append(QChar(u'\t')); break;
            case u'u': {
                if (_pos + 4 > _text.size())
                    return fail("short \\u escape");
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(_text[_pos + i].unicode());
                    if (d < 0)
                        return fail("bad \\u escape");
                    code = code * 16 + d;
                }
                _pos += 4;
                // Surrogate pairs come as two escapes and join up in UTF-16 by
                // themselves; a lone half is kept as the runtime keeps it.
                out.append(QChar(char16_t(code)));
                break;
            }
            default:
                return fail("bad escape in a string");
            }
        }
    }

    bool parseNumber(Value &out)
    {
        const qsizetype start = _pos;
        auto digit = [this] { return !atEnd() && peek() >= u'0' && peek() <= u'9'; };
        bool negative = false;
        if (peek() == u'-') {
            negative = true;
            ++_pos;
        }
        if (!digit())
            return fail(_pos == start ? "unexpected character" : "bad number");
        if (peek() == u'0') {
            ++_pos;
            if (digit())
                return fail("leading zero in a number");
        } else {
            while (digit())
                ++_pos;
        }
        if (peek() == u'.' && !atEnd()) {
            ++_pos;
            if (!digit())
                return fail("bad number");
            while (digit())
                ++_pos;
        }
        if (!atEnd() && (peek() == u'e' || peek() == u'E')) {
            ++_pos;
            if (!atEnd() && (peek() == u'+' || peek() == u'-'))
                ++_pos;
            if (!digit())
                return fail("bad number");
            while (digit())
                ++_pos;
        }
        // The literal is checked above; Value reads it, too large as Infinity
        // and too small as 0, the one rule for every number read.
        char small[64];
        QByteArray large;
        const qsizetype length = _pos - start;
        char *literal = small;
        if (length > qsizetype(sizeof small)) {
            large.resize(length);
            literal = large.data();
        }
        for (qsizetype i = 0; i < length; ++i)
            literal[i] = char(_text[start + i].unicode());
        const double value = Value::decimalToNumber(literal + (negative ? 1 : 0), literal + length);
        if (std::isnan(value))
            return fail("bad number");
        out = Value(negative ? -value : value);
        return true;
    }

    QStringView _text;
    qsizetype _pos = 0;
    QString _error;
    Pool _keys;
    std::vector<std::pair<QString, Value>> _members;
};

} // namespace

JsonReader::Result JsonReader::parse(QStringView text)
{
    return Parser(text).run();
}

void JsonReader::forgetSharedTexts()
{
    sharedTexts().forget();
}

JsonReader::Result JsonReader::parseSequence(QStringView text)
{
    return Parser(text).runSequence();
}

JsonReader::Members JsonReader::parseMembers(QStringView text)
{
    return Parser(text).runMembers();
}

JsonReader::Result JsonReader::parse(const QByteArray &utf8)
{
    return parse(QString::fromUtf8(utf8));
}

} // namespace kestro
