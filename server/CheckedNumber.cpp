/*
 * Turns outside text into numbers by checking each character and then the range, so a caller gets
 * either an exact value or a clear refusal.
 */
#include "CheckedNumber.h"

namespace kestro {

std::optional<qint64> CheckedNumber::read(const QString &text, qint64 min, qint64 max)
{
    // Eighteen digits stay below the qint64 limit of about 9.2e18, so the loop cannot overflow;
    // "0" passes and "07" does not.
    if (text.isEmpty() || text.size() > 18 || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

int CheckedNumber::hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

qint64 CheckedNumber::id(const QString &text)
{
    return read(text, 1, MAX_ID).value_or(0);
}

} // namespace kestro
