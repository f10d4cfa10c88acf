/*
 * Builds the server's parts around one store and file folder, opens their data and passes HTTP
 * requests to the router. open() has to succeed before start(), since start() resumes the render
 * queue that works on that store and those files. The listener reaches the router through admit()
 * and respond(); handle() takes the same two steps without a socket and turns the later answer
 * into a return value.
 */
#include "KestroServer.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace kestro {

KestroServer::KestroServer(QObject *parent) : KestroServer(ServerSettings(), parent) { }

// The parts hold references to one another and are built in the order the header declares them, so
// a part must be declared after those its constructor uses.
KestroServer::KestroServer(const ServerSettings &settings, QObject *parent)
    : QObject(parent),
      _settings(settings),
      _records(_store, _files),
      _access(_store, _settings.sessionLifetimeS),
      _renderQueue(_store, _files),
      _accounts(_store, _access, _records, _settings, _outbox),
      _kests(_store, _files, _records),
      _renders(_store, _records, _renderQueue),
      _router(_access, _accounts, _kests, _renders, _files, _settings),
      _listener(*this, _settings.http)
{
}

KestroServer::~KestroServer()
{
    // The listener closes first, so that no new request adds work while the password hashes and
    // renders are waited for.
    _listener.close();
    _access.passwords().waitForDone();
    _renderQueue.waitForDone();
}

bool KestroServer::open(const QString &dataDirectory, QString *error)
{
    if (!QDir().mkpath(dataDirectory)) {
        if (error)
            *error = QStringLiteral("cannot make the data directory");
        return false;
    }
    // Password and token hashes, reset links and unpublished pictures live
    // here: the folder is its owner's only, however it was made.
    QFile::setPermissions(dataDirectory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The canonical path exists only once the directory does, hence after mkpath.
    _data = QDir(QFileInfo(dataDirectory).canonicalFilePath());
    if (!_files.open(_data, error) || !_store.open(_data.filePath(QStringLiteral("kestro.sqlite")), error))
        return false;
    _outbox.setPath(_data.filePath(QStringLiteral("outbox.txt")));
    if (QFileInfo::exists(_outbox.path()))
        QFile::setPermissions(_outbox.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Needs both the files and the store open.
    _kests.renameGuessableFiles();
    return true;
}

quint16 KestroServer::start(quint16 port)
{
    const quint16 bound = _listener.listen(QHostAddress::LocalHost, port);
    // The origin takes the bound port, not the requested one, which may be 0.
    if (bound)
        _files.setOrigin(QStringLiteral("http://127.0.0.1:%1").arg(bound));
    _renderQueue.resume();
    return bound;
}

void KestroServer::waitForRenders()
{
    _renderQueue.waitForDone();
}

HttpHandler::Admission KestroServer::admit(const HttpRequest &head)
{
    return _router.admit(head);
}

void KestroServer::respond(const HttpRequest &request, Done done)
{
    _router.respond(request, done);
}

KestroServer::Reply KestroServer::handle(const QByteArray &method, const QUrl &url, const HttpHeaders &headers,
                                         const QByteArray &body, const QHostAddress &peer)
{
    HttpRequest request;
    request.method = method;
    request.target = url.path(QUrl::FullyEncoded).toLatin1();
    if (request.target.isEmpty())
        request.target = "/";
    if (url.hasQuery())
        request.target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    request.headers = headers;
    request.body = body;
    request.peer = peer;
    const Admission admission = admit(request);
    if (admission.refusal)
        return *admission.refusal;
    if (body.size() > admission.bodyLimit)
        return HttpReply::error(413, QStringLiteral("body too large"));

    auto answer = std::make_shared<std::optional<Reply>>();
    QEventLoop loop;
    respond(request, [answer, &loop](HttpReply reply) {
        *answer = std::move(reply);
        loop.quit();
    });
    // An answer given within respond() has already called quit() on a loop not yet running, which
    // does nothing; exec() would then wait forever.
    if (!answer->has_value())
        loop.exec();
    Reply reply = std::move(**answer);
    if (!reply.filePath.isEmpty()) {
        QFile file(reply.filePath);
        reply.body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        reply.filePath.clear();
    }
    return reply;
}

} // namespace kestro
