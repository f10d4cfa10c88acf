#pragma once

#include "ServerStore.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

namespace kestro {

// The local Kestro server: the REST API the app speaks, on 127.0.0.1 only,
// with its data (one SQLite file and a folder of uploaded and rendered files)
// in one directory. Renders are made on worker threads from the kest's
// uploaded frame pictures.
class KestroServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static inline const QByteArray TOKEN_HEADER = "X-AUTH-TOKEN";

    explicit KestroServer(QObject *parent = nullptr);
    ~KestroServer() override;

    // Opens (or makes) the data directory and its database.
    bool open(const QString &dataDirectory, QString *error = nullptr);
    // Listens on 127.0.0.1; port 0 takes a free one. The port, or 0 on failure.
    quint16 start(quint16 port);
    QString origin() const { return _origin; }
    QString apiURL() const { return _origin + QStringLiteral("/api"); }
    // Blocks until every render started so far is made (for tests and benches).
    void waitForRenders();

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    // One request, without a socket: the method, the address as received,
    // its headers and body.
    Reply handle(const QByteArray &method, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                 const QByteArray &body);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Call;
    Reply route(Call &call);
    Reply api(Call &call);
    Reply publicFile(const QStringList &segments) const;

    Reply version() const;
    Reply authenticate(Call &call);
    Reply signOut(Call &call);
    Reply resetPassword(Call &call);
    Reply resetConfirm(Call &call);
    Reply user(Call &call, const QString &id);
    Reply stories(Call &call, qint64 creatorID);
    Reply createStory(Call &call);
    Reply story(Call &call, qint64 id);
    Reply frames(Call &call, qint64 storyID);
    Reply frameImage(Call &call, qint64 storyID, const QString &position);
    Reply createAsset(Call &call, qint64 storyID);
    Reply renders(Call &call, qint64 storyID, const QString &uid);
    Reply shapes(const QString &packageID) const;
    Reply shape(const QString &name) const;

    QJsonObject userJson(const QVariantMap &row, bool self) const;
    QJsonObject storyJson(const QVariantMap &row) const;
    QJsonObject renderJson(const QVariantMap &row) const;
    QJsonObject assetJson(const QVariantMap &row) const;
    QString fileURL(const QString &kind, const QString &name) const;
    QString missingURL() const;
    Reply signedIn(qint64 userID, const QVariantMap &user);
    QString storeFile(const QString &kind, const QString &name, const QByteArray &bytes);
    QString filePath(const QString &kind, const QString &name) const;

    void startRender(const QString &uid);
    void renderDone(const QString &uid, bool ok);

    ServerStore _store;
    QDir _data;
    QString _origin;
    QThreadPool _pool;
};

} // namespace kestro
