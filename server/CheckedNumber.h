#pragma once

#include <QString>

#include <optional>

namespace kestro {

// Reads the numbers that come in paths and fields: plain decimal digits (no
// sign, blank, leading zero or exponent) within a range, so that a number is
// never cut to fit a smaller type.
class CheckedNumber {
public:
    static constexpr qint64 MAX_ID = 999999999999999999; // 18 digits

    static std::optional<qint64> read(const QString &text, qint64 min, qint64 max);
    // A record id: 1 to MAX_ID; 0 when the text is none.
    static qint64 id(const QString &text);
    // The value of a hexadecimal digit (either case); -1 for any other byte.
    static int hexDigit(char c);
};

} // namespace kestro
