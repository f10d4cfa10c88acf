/*
 * Tests the text against one pattern, compiled on first use and then kept.
 */
#include "PlainName.h"

#include <QRegularExpression>

namespace kestro {

bool PlainName::is(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(text).hasMatch();
}

} // namespace kestro
