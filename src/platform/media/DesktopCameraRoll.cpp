/*
 * Saves a render as a new file in a user folder, reducing the suggested name to plain ASCII
 * characters and numbering it until it is free.
 */
#include "DesktopCameraRoll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestro {

namespace {

bool isSafeChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// Keeps letters and digits only, so a leading dot is dropped and add puts in its own: ".GIF" gives
// "gif".
QString safeExtension(const QString &extension)
{
    QString out;
    for (const QChar c : extension)
        if (isSafeChar(c) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            out += c.toLower();
    return out.left(8);
}

} // namespace

QString DesktopCameraRoll::folderFor(Kind kind)
{
    const QString folder = QStandardPaths::writableLocation(kind == Kind::Video ? QStandardPaths::MoviesLocation
                                                                                : QStandardPaths::PicturesLocation);
    // Even the home location may come back empty, which add checks for.
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : folder;
}

QString DesktopCameraRoll::safeBaseName(const QString &suggestion)
{
    // Dots, slashes and spaces fall away, so the name cannot lead out of the folder: "../my kest"
    // becomes "mykest".
    QString out;
    for (const QChar c : suggestion)
        if (isSafeChar(c))
            out += c;
    out = out.left(MAX_BASE_NAME);
    return out.isEmpty() ? QStringLiteral("kest") : out;
}

QString DesktopCameraRoll::add(Kind kind, const QByteArray &bytes, const QString &baseName, const QString &extension)
{
    const QString folder = folderFor(kind);
    if (bytes.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    const QString base = safeBaseName(baseName);
    const QString ext = safeExtension(extension);
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    const QDir dir(folder);
    for (int n = 1; n < 10000; ++n) {
        // Tries kest.gif, then kest-2.gif, up to kest-9999.gif. The chained arg calls are sound
        // because the filtered parts hold no percent sign.
        const QString name = n == 1 ? base + suffix : QStringLiteral("%1-%2%3").arg(base).arg(n).arg(suffix);
        QFile file(dir.filePath(name));
        // NewOnly: a file that appeared meanwhile is never written over.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name is worth another number; any other failure to open would just
            // repeat.
            if (file.exists())
                continue;
            return QString();
        }
        // A short write removes the file, so no truncated picture stays in the folder.
        if (file.write(bytes) != bytes.size()) {
            file.close();
            file.remove();
            return QString();
        }
        file.close();
        return QFileInfo(file).absoluteFilePath();
    }
    return QString();
}

} // namespace kestro
