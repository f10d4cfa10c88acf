#include "FileStore.h"

#include "SecretRandom.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>

namespace kestro {

namespace {

constexpr QFileDevice::Permissions OWNER_FILE = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OWNER_FOLDER =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QByteArray missingPicture()
{
    // The lambda runs on the first call only; later calls share the encoded 1 by 1 transparent
    // PNG.
    static const QByteArray png = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }();
    return png;
}

} // namespace

const QStringList &FileStore::kinds()
{
    static const QStringList list = {QStringLiteral("assets"), QStringLiteral("frames"), QStringLiteral("renders")};
    return list;
}

bool FileStore::open(const QDir &data, QString *error)
{
    _data = data;
    const QString files = _data.filePath(QStringLiteral("files"));
    // mkpath also succeeds for a folder that is there already, so a restart passes here and sets
    // the permissions again. After the first failure the && chain skips the remaining steps.
    bool ok = _data.mkpath(QStringLiteral("files")) && QFile::setPermissions(files, OWNER_FOLDER);
    for (const QString &kind : kinds()) {
        const QString folder = files + QLatin1Char('/') + kind;
        ok = ok && QDir().mkpath(folder) && QFile::setPermissions(folder, OWNER_FOLDER);
    }
    if (!ok && error)
        *error = QStringLiteral("cannot make the files folder");
    return ok;
}

QString FileStore::path(const QString &kind, const QString &name) const
{
    return _data.filePath(QStringLiteral("files/") + kind + QLatin1Char('/') + name);
}

QString FileStore::url(const QString &kind, const QString &name) const
{
    return _origin + QStringLiteral("/files/") + kind + QLatin1Char('/') + name;
}

QString FileStore::missingURL() const
{
    return _origin + QStringLiteral("/images/missing.png");
}

bool FileStore::exists(const QString &kind, const QString &name) const
{
    return !name.isEmpty() && QFileInfo::exists(path(kind, name));
}

bool FileStore::store(const QString &kind, const QString &name, const QByteArray &bytes) const
{
    QSaveFile file(path(kind, name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set while the file is still the temporary one and empty, so the bytes are never on disk
    // under wider permissions.
    file.setPermissions(OWNER_FILE);
    // A short write skips commit(), and QSaveFile then drops its temporary file and leaves an
    // older file of that name as it was.
    return file.write(bytes) == bytes.size() && file.commit();
}

void FileStore::remove(const QString &kind, const QString &name) const
{
    if (!name.isEmpty())
        QFile::remove(path(kind, name));
}

QString FileStore::newName(const QString &prefix, const QString &extension)
{
    // The 24 hex digits count towards the 80 characters serve() allows before the dot, which
    // leaves at most 56 for the prefix. A prefix or extension outside the pattern there gives a
    // file that is stored but answered with 404.
    return prefix + SecretRandom::hex(12) + QLatin1Char('.') + extension;
}

QByteArray FileStore::contentTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".gif")))
        return "image/gif";
    if (name.endsWith(QLatin1String(".png")))
        return "image/png";
    if (name.endsWith(QLatin1String(".mp4")))
        return "video/mp4";
    return "image/jpeg";
}

HttpReply FileStore::serve(const QStringList &segments) const
{
    if (segments.size() == 2 && segments[0] == QLatin1String("images") && segments[1] == QLatin1String("missing.png")) {
        HttpReply reply;
        reply.body = missingPicture();
        reply.contentType = "image/png";
        return reply;
    }
    static const QRegularExpression plainFile(QStringLiteral("^[A-Za-z0-9_-]{1,80}\\.(jpg|png|gif|mp4)$"));
    if (segments.size() != 3 || segments[0] != QLatin1String("files") || !kinds().contains(segments[1]) ||
        !plainFile.match(segments[2]).hasMatch())
        return HttpReply::error(404, QStringLiteral("not found"));
    // The name rule already keeps the path inside; the check below also
    // refuses a link that points out of the data directory.
    const QString canonical = QFileInfo(path(segments[1], segments[2])).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. The added slash keeps a sibling
    // such as "/srv/data2" from passing as inside "/srv/data". The prefix test needs _data to hold
    // an absolute path free of links, since the canonical path has its links resolved.
    if (canonical.isEmpty() || !canonical.startsWith(_data.path() + QLatin1Char('/')) || !QFileInfo(canonical).isFile())
        return HttpReply::error(404, QStringLiteral("not found"));
    HttpReply reply;
    // Only the path goes out; HttpConnection opens the file when it answers.
    reply.filePath = canonical;
    reply.contentType = contentTypeOf(segments[2]);
    return reply;
}

} // namespace kestro
