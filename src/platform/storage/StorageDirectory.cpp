/*
 * Maps relative paths onto one root folder and does the file work there. Each operation passes its
 * path through absolutePath, which answers with an empty string for a refused path, and that turns
 * into the operation's own failure value. Writes are also numbered in memory, so that list can
 * order files whose creation times are equal.
 */
#include "StorageDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace kestro {

StorageDirectory &StorageDirectory::instance()
{
    static StorageDirectory directory;
    return directory;
}

// A root that was set wins; setting an empty one returns to the platform's app data folder.
QString StorageDirectory::root() const
{
    if (!_root.isEmpty())
        return _root;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void StorageDirectory::setRoot(const QString &path)
{
    _root = path;
    // The numbers are kept by relative path and would otherwise be applied to files of the same
    // name under the new root.
    _writeOrder.clear();
}

// Checks the text alone, without touching the disk. "a/b.txt" passes; "/a", "a//b", "a/", "../a"
// and "C:/a" are refused, which keeps the joined path from climbing above the root.
bool StorageDirectory::isValidPath(const QString &relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')))
        return false;
    if (relativePath.contains(QLatin1Char('\\')) || relativePath.contains(QChar(u'\0'))
        || relativePath.contains(QLatin1Char(':')))
        return false;
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

// The root itself cannot be named, since both an empty path and "." are refused.
QString StorageDirectory::absolutePath(const QString &relativePath) const
{
    const QString base = root();
    if (base.isEmpty() || !isValidPath(relativePath))
        return QString();
    return QDir::cleanPath(base + QLatin1Char('/') + relativePath);
}

QString StorageDirectory::fileUrl(const QString &relativePath) const
{
    const QString path = absolutePath(relativePath);
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

bool StorageDirectory::exists(const QString &relativePath) const
{
    const QString path = absolutePath(relativePath);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool StorageDirectory::isFile(const QString &relativePath) const
{
    const QString path = absolutePath(relativePath);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool StorageDirectory::isFolder(const QString &relativePath) const
{
    const QString path = absolutePath(relativePath);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// An empty file gives an empty array; nullopt means a refused path, something that is not a file,
// or one that cannot be opened.
std::optional<QByteArray> StorageDirectory::readFile(const QString &relativePath) const
{
    const QString path = absolutePath(relativePath);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool StorageDirectory::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = absolutePath(relativePath);
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old content in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // Numbered only after the commit succeeded; writing the same path again gives it a newer
    // number.
    _writeOrder.insert(QDir::cleanPath(relativePath), _nextWrite++);
    return true;
}

bool StorageDirectory::removeFile(const QString &relativePath)
{
    const QString path = absolutePath(relativePath);
    // Folders are refused here.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (!QFile::remove(path))
        return false;
    _writeOrder.remove(QDir::cleanPath(relativePath));
    return true;
}

bool StorageDirectory::makeFolder(const QString &relativePath)
{
    const QString path = absolutePath(relativePath);
    // Creates missing parents too, and succeeds when the folder already exists.
    return !path.isEmpty() && QDir().mkpath(path);
}

std::vector<StorageDirectory::Entry> StorageDirectory::list(const QString &relativeFolder) const
{
    std::vector<Entry> entries;
    const QString path = absolutePath(relativeFolder);
    if (path.isEmpty())
        return entries;
    const QDir dir(path);
    if (!dir.exists())
        return entries;
    // Rebuilds the keys writeFile used: folder "saves" and name "a.dat" give "saves/a.dat".
    const QString prefix = QDir::cleanPath(relativeFolder) + QLatin1Char('/');
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    entries.reserve(size_t(infos.size()));
    for (const QFileInfo &info : infos) {
        Entry entry;
        entry.name = info.fileName();
        entry.isFolder = info.isDir();
        const QDateTime birth = info.birthTime();
        // Not every file system records a birth time; the last change stands in for it.
        entry.created = birth.isValid() ? birth : info.lastModified();
        // Entries without a recorded write, folders among them, get 0.
        entry.writeOrder = _writeOrder.value(prefix + entry.name, 0);
        entries.push_back(std::move(entry));
    }
    // Oldest first. Two files created at the same instant with write numbers 4 and 5 keep that
    // order; the name settles what is still equal, so the result does not depend on the order the
    // folder was read in.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.created != b.created)
            return a.created < b.created;
        if (a.writeOrder != b.writeOrder)
            return a.writeOrder < b.writeOrder;
        return a.name < b.name;
    });
    return entries;
}

} // namespace kestro
