#pragma once

#include "Access.h"
#include "AccountRoutes.h"
#include "FileStore.h"
#include "HttpHandler.h"
#include "HttpListener.h"
#include "KestRoutes.h"
#include "Outbox.h"
#include "RenderQueue.h"
#include "RenderRoutes.h"
#include "Router.h"
#include "ServerRecords.h"
#include "ServerSettings.h"
#include "ServerStore.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QUrl>

namespace kestro {

// The local Kestro server: the REST API the app speaks, on 127.0.0.1 only,
// with its data (one SQLite file and a folder of uploaded and rendered files)
// in one directory that only its owner can read. It puts its parts together:
// the HTTP listener, the router with its routes, sessions and access, the
// store, the files and the render jobs.
class KestroServer : public QObject, public HttpHandler {
    Q_OBJECT
public:
    static inline const QByteArray TOKEN_HEADER = Access::TOKEN_HEADER;
    using Reply = HttpReply;

    explicit KestroServer(QObject *parent = nullptr);
    explicit KestroServer(const ServerSettings &settings, QObject *parent = nullptr);
    ~KestroServer() override;

    // Opens (or makes) the data directory and its database.
    bool open(const QString &dataDirectory, QString *error = nullptr);
    // Listens on 127.0.0.1; port 0 takes a free one. The port, or 0 on failure.
    quint16 start(quint16 port);
    QString origin() const { return _files.origin(); }
    QString apiURL() const { return origin() + QStringLiteral("/api"); }
    // Blocks until every render started so far is made (for tests and benches).
    void waitForRenders();
    const ServerSettings &settings() const { return _settings; }
    HttpListener &listener() { return _listener; }

    // One request, without a socket (tests and fuzzing): the method, the
    // address, its headers and body, answered as the listener would (a file
    // read into the body), waiting for an answer that comes later.
    Reply handle(const QByteArray &method, const QUrl &url, const HttpHeaders &headers, const QByteArray &body,
                 const QHostAddress &peer = QHostAddress::LocalHost);

    Admission admit(const HttpRequest &head) override;
    void respond(const HttpRequest &request, Done done) override;

private:
    ServerSettings _settings;
    QDir _data;
    ServerStore _store;
    FileStore _files;
    Outbox _outbox;
    ServerRecords _records;
    Access _access;
    RenderQueue _renderQueue;
    AccountRoutes _accounts;
    KestRoutes _kests;
    RenderRoutes _renders;
    Router _router;
    HttpListener _listener;
};

} // namespace kestro
