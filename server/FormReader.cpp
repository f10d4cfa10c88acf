/*
 * Splits the encoded text at "&" and then at the first "=", and only then undoes the escapes, so
 * an escaped "%26" or "%3D" stays part of a key or value. A failed read clears the fields gathered
 * so far, leaving ok false and a reason in error.
 */
#include "FormReader.h"

#include "CheckedNumber.h"

namespace kestro {

QString FormReader::Result::value(const QString &key) const
{
    // Searched from the end, so "a=1&a=2" gives "2" for "a".
    for (auto it = fields.crbegin(); it != fields.crend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return QString();
}

bool FormReader::Result::has(const QString &key) const
{
    for (const auto &field : fields) {
        if (field.first == key)
            return true;
    }
    return false;
}

bool FormReader::decode(const QByteArray &in, QString &out)
{
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 fails it before
            // in[2] is touched.
            if (i + 2 >= in.size())
                return false;
            const int hi = CheckedNumber::hexDigit(in[i + 1]);
            const int lo = CheckedNumber::hexDigit(in[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            // For "%4A" hi is 4 and lo is 10, giving 64 + 10 = 74, the letter "J".
            bytes += char((hi << 4) | lo);
            i += 2;
        } else {
            bytes += c;
        }
    }
    // Converted once all bytes are together, because one character may span several escapes, as
    // "%C3%A9" does.
    out = QString::fromUtf8(bytes);
    return true;
}

FormReader::Result FormReader::read(const QByteArray &encoded)
{
    Result result;
    if (encoded.size() > MAX_BYTES) {
        result.error = QStringLiteral("form too large");
        return result;
    }
    qsizetype start = 0;
    // The last pair sets end to the size, so start becomes size + 1 and the loop ends. Empty input
    // makes one pass with an empty pair and succeeds with no fields.
    while (start <= encoded.size()) {
        qsizetype end = encoded.indexOf('&', start);
        if (end < 0)
            end = encoded.size();
        const QByteArray pair = encoded.mid(start, end - start);
        start = end + 1;
        if (pair.isEmpty())
            continue;
        if (result.fields.size() >= MAX_FIELDS) {
            result.error = QStringLiteral("too many fields");
            result.fields.clear();
            return result;
        }
        const qsizetype eq = pair.indexOf('=');
        QString key, value;
        // A pair without "=" is all key, with a null value; has() tells it from a key that was not
        // sent.
        if (!decode(eq < 0 ? pair : pair.left(eq), key) || (eq >= 0 && !decode(pair.mid(eq + 1), value))) {
            result.error = QStringLiteral("broken percent escape");
            result.fields.clear();
            return result;
        }
        if (key.isEmpty())
            continue;
        result.fields.append({key, value});
    }
    result.ok = true;
    return result;
}

} // namespace kestro
