/*
 * Picks the URLs out of an argument list by a cheap scheme check, then a strict parse.
 */
#include "CommandLineUrls.h"

#include <QRegularExpression>

namespace kestro {

QList<QUrl> CommandLineUrls::fromArguments(const QStringList &arguments)
{
    // At least two characters must precede the colon: "ab:x" matches, "a:x" does not.
    static const QRegularExpression schemed(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QList<QUrl> urls;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg.startsWith(QLatin1Char('-')) || !schemed.match(arg).hasMatch())
            continue;
        const QUrl url(arg, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls << url;
    }
    return urls;
}

} // namespace kestro
