/*
 * Accepts connections, gathers each one's bytes until a whole request is there, records it and
 * answers with the reply scripted for its path. Everything runs on the event loop of the server's
 * thread, so a test must keep that loop turning, for instance through waitForRequests. A
 * connection stays in the table, with its buffer and answered flag, until its socket disconnects.
 * Replies should be scripted before the request arrives, since the choice is made as soon as it is
 * complete.
 */
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kestro {

namespace {
// Codes not listed still get a word, so the status line keeps its three parts.
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

// The target "/a?b=1" gives "/a" here and "b=1" from query(); replies are looked up by this part
// alone.
QByteArray TestHttpServer::Request::path() const
{
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray TestHttpServer::Request::query() const
{
    // No question mark and nothing after it both give an empty result; target tells them apart.
    const int q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

bool TestHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

TestHttpServer::Reply TestHttpServer::Reply::json(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    return r;
}

TestHttpServer::Reply TestHttpServer::Reply::text(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    return r;
}

TestHttpServer::Reply TestHttpServer::Reply::redirect(const QByteArray &location, int status)
{
    Reply r;
    r.status = status;
    r.headers = {{"Location", location}};
    return r;
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
    _default.status = 404;
    connect(&_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    // The sockets are disconnected from this object first: abort() emits disconnected, whose
    // handler would remove the entry from the table while this loop walks it.
    for (auto it = _connections.begin(); it != _connections.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
    }
}

bool TestHttpServer::start()
{
    return start(QHostAddress(QHostAddress::LocalHost));
}

bool TestHttpServer::start(const QHostAddress &address, quint16 port)
{
    return _server.listen(address, port);
}

void TestHttpServer::stop()
{
    // Read before close(), after which the listening socket no longer reports its port and
    // address.
    _port = _server.serverPort();
    _address = _server.serverAddress();
    _server.close();
}

quint16 TestHttpServer::port() const
{
    return _server.isListening() ? _server.serverPort() : _port;
}

QString TestHttpServer::url(const QString &path) const
{
    const QHostAddress address = _server.isListening() ? _server.serverAddress() : _address;
    return QStringLiteral("http://%1:%2%3").arg(address.toString()).arg(port()).arg(path);
}

void TestHttpServer::setReply(const QByteArray &path, const Reply &reply)
{
    _replies.insert(path, reply);
}

void TestHttpServer::queueReply(const QByteArray &path, const Reply &reply)
{
    // Replies queued for one path are used up in the order they were added.
    _queued[path].append(reply);
}

void TestHttpServer::setDefaultReply(const Reply &reply)
{
    _default = reply;
}

QList<TestHttpServer::Request> TestHttpServer::requestsTo(const QByteArray &path) const
{
    QList<Request> out;
    for (const Request &r : _requests)
        if (r.path() == path)
            out << r;
    return out;
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs) const
{
    // Counts requests to all paths since the last clearRequests(). Each turn waits up to 20 ms for
    // events, so the timeout can be overrun slightly.
    QDeadlineTimer deadline(timeoutMs);
    while (_requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return _requests.size() >= count;
}

void TestHttpServer::onNewConnection()
{
    // Several connections may be pending by the time this runs, so all are taken.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        // The entry must exist before data is handled, as onReadyRead ignores sockets it does not
        // find.
        _connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = _connections.find(socket);
    if (it == _connections.end())
        return;
    // A request may come in pieces, so parsing is tried again after each one. Once answered,
    // further bytes are buffered but not parsed.
    it->buffer += socket->readAll();
    if (!it->answered)
        tryParse(socket, *it);
}

// False means the request is still incomplete and nothing was recorded; the buffer is left as it
// was for the next try.
bool TestHttpServer::tryParse(QTcpSocket *socket, Connection &conn)
{
    const int headEnd = conn.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = conn.buffer.left(headEnd).split('\n');
    Request request;
    // value() gives an empty array for a missing part, so a malformed request line leaves method
    // or target empty.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const int colon = line.indexOf(':');
        // Lines without a colon or without a name before it are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // Without this header, or with a value that is no number, length is 0 and the body is
        // recorded as empty.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    if (conn.buffer.size() - bodyStart < length)
        return false;
    request.body = conn.buffer.mid(bodyStart, length);
    conn.answered = true;
    _requests.append(request);
    // Chosen before the signal, so a reply scripted in a slot of requestReceived applies to later
    // requests only. A queued reply is used up here even if it is never sent.
    const Reply reply = replyFor(request.path());
    Q_EMIT requestReceived(int(_requests.size() - 1));
    if (reply.neverAnswer)
        return true;
    if (reply.delayMs > 0) {
        // The client may hang up during the delay and the socket be deleted; the guard is then
        // null and nothing is written. With this as context, the timer also does nothing once the
        // server is gone.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
            if (guard)
                writeReply(guard, reply);
        });
    } else {
        writeReply(socket, reply);
    }
    return true;
}

// A path whose queue has run empty falls back to its lasting reply, then to the default.
TestHttpServer::Reply TestHttpServer::replyFor(const QByteArray &path)
{
    auto queued = _queued.find(path);
    if (queued != _queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    return _replies.value(path, _default);
}

void TestHttpServer::writeReply(QTcpSocket *socket, const Reply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The head announces the full length but half follows: of a 10-byte body, 5 bytes. flush()
    // must come before abort(), which discards whatever is still unsent.
    if (reply.closeMidReply) {
        socket->write(head + reply.body.left(reply.body.size() / 2));
        socket->flush();
        socket->abort();
        return;
    }
    socket->write(head + reply.body);
    // Closes only after the pending bytes are written; the disconnected handler then drops the
    // table entry and the socket.
    socket->disconnectFromHost();
}

} // namespace kestro
