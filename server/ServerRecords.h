#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace kestro {

class FileStore;
class ServerStore;

// The JSON records the app reads (users, kests, assets, renders), made from
// the store's rows, with the addresses of their files.
class ServerRecords {
public:
    ServerRecords(const ServerStore &store, const FileStore &files);

    // Another user's record leaves out the e-mail address.
    QJsonObject user(const QVariantMap &row, bool self) const;
    QJsonObject story(const QVariantMap &row) const;
    QJsonObject asset(const QVariantMap &row) const;
    // image_url, video_url and url hold the missing address until the
    // render's picture exists.
    QJsonObject render(const QVariantMap &row) const;

    // The file names of a render: its picture (GIF or poster) and its video.
    static QString renderPicture(const QString &uid, bool poster);
    static QString renderVideo(const QString &uid);
    QString renderPage(const QString &uid) const;

private:
    const ServerStore &_store;
    const FileStore &_files;
};

} // namespace kestro
