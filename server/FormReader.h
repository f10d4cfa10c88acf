#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace kestro {

// Reads an application/x-www-form-urlencoded body or a query string: pairs
// joined by "&", "=" between key and value, percent escapes and "+" for a
// blank. It reads outside input, so it never trusts a length or an escape:
// a broken escape, too many fields or too long a text fails the whole read.
class FormReader {
public:
    static constexpr int MAX_FIELDS = 100000;
    static constexpr qsizetype MAX_BYTES = 64 * 1024 * 1024;

    struct Result {
        bool ok = false;
        QString error;
        QList<QPair<QString, QString>> fields; // in the order sent

        // The last value sent under the key; a null text when there is none.
        QString value(const QString &key) const;
        bool has(const QString &key) const;
    };

    static Result read(const QByteArray &encoded);
    // Percent escapes and "+" undone; false for a broken escape.
    static bool decode(const QByteArray &in, QString &out);
};

} // namespace kestro
