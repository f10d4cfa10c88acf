#include "AppUser.h"

#include "platform/json/JsonWriter.h"

namespace kestro {

namespace {

// The integer at the start of the text (sign, then digits), as parseInt reads it.
bool leadingInteger(const QString &text, qint64 &out)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    qint64 n = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit() && digits < 15; ++i, ++digits)
        n = n * 10 + (t[i].unicode() - '0');
    if (digits == 0)
        return false;
    out = negative ? -n : n;
    return true;
}

} // namespace

QString AppUser::rating() const
{
    const Value stored = getProperty(QStringLiteral("rating"));
    qint64 hundredths = 0;
    if (stored.isNullish() || !leadingInteger(stored.toString(), hundredths))
        return QStringLiteral("0.0");
    // Tenths rounded half up, in integers, so 0.05 steps never fall the wrong way.
    const qint64 shifted = hundredths * 10 + 50;
    qint64 tenths = shifted / 100;
    if (shifted % 100 != 0 && shifted < 0)
        --tenths; // floor, not truncation
    const qint64 whole = tenths / 10;
    const qint64 part = tenths % 10;
    const QString sign = (tenths < 0) ? QStringLiteral("-") : QString();
    return sign + QString::number(qAbs(whole)) + QLatin1Char('.') + QString::number(qAbs(part));
}

double AppUser::ratingNumber() const
{
    return getProperty(QStringLiteral("rating")).toNumber();
}

QString AppUser::serialize(const QString &type) const
{
    if (type != QLatin1String("json"))
        return User::serialize(type);
    const Value copy = _properties.deepCopy();
    copy.remove(TOKEN_KEY);
    return JsonWriter::write(copy);
}

} // namespace kestro
