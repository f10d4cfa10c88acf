/*
 * Hands addresses to the system's URL handler and answers whether a scheme can be opened.
 * canOpen() checks the form of the scheme, accepts four common ones at once, and asks the system
 * about the rest.
 */
#include "DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kestro {

bool DesktopUrlOpener::open(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopUrlOpener::isPlainScheme(const QString &scheme)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    return plain.match(scheme).hasMatch();
}

bool DesktopUrlOpener::canOpen(const QUrl &url)
{
    // Lowered first because isPlainScheme() matches lowercase letters alone.
    const QString scheme = url.scheme().toLower();
    if (!isPlainScheme(scheme))
        return false;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("file"))
        return true;
    return hasRegisteredHandler(scheme);
}

// Asks xdg-mime for the scheme's default handler, blocking the caller for up to 2 seconds, and up
// to half a second more after a kill. On other platforms the answer is false.
bool DesktopUrlOpener::hasRegisteredHandler(const QString &scheme)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return false;
    QProcess query;
    // The scheme was checked to be plain and travels as one argument, never through a shell.
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(500);
        return false;
    }
    // An exit code of 0 with empty output counts as no handler.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
#else
    Q_UNUSED(scheme);
    return false;
#endif
}

} // namespace kestro
