/*
 * Accepts sockets up to a cap, wraps each in an HttpConnection and forgets it when it reports
 * closed(). At the cap a new peer displaces the connection that has idled longest, or else gets a
 * fixed 503. A repeating timer calls checkTime() on the connections, which is what enforces their
 * time limits, and their change reports feed the peak of held bytes.
 */
#include "HttpListener.h"

#include "HttpConnection.h"
#include "platform/Clock.h"

#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace kestro {

namespace {

constexpr int SWEEP_MS = 500;
// Descriptors kept for the database, files and renders.
constexpr int RESERVED_FILES = 64;

int fileLimitCap(int wanted)
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // Half the rest: over-cap refusals hold a descriptor for a moment too.
        const qint64 room = (qint64(limit.rlim_cur) - RESERVED_FILES) / 2;
        // With a limit of 256 the room is (256 - 64) / 2 = 96, so a wanted 128 becomes 96; with
        // 1024 it is 480 and 128 stands. A limit of 64 or less still leaves one connection.
        return int(qBound(qint64(1), room, qint64(wanted)));
    }
#endif
    return wanted;
}

} // namespace

HttpListener::HttpListener(HttpHandler &handler, const HttpLimits &limits, QObject *parent)
    : QObject(parent), _handler(handler), _limits(limits), _cap(fileLimitCap(qMax(1, limits.maxConnections)))
{
    connect(&_server, &QTcpServer::newConnection, this, &HttpListener::onNewConnection);
}

HttpListener::~HttpListener()
{
    Clock::instance().cancel(_sweepTimer);
    // Deleted here while _connections and _peak, which the account() callback uses, still exist.
    // Left to the QObject parent they would outlive these members.
    for (const QPointer<HttpConnection> &c : std::as_const(_connections))
        delete c.data();
}

quint16 HttpListener::listen(const QHostAddress &address, quint16 port)
{
    if (!_server.listen(address, port))
        return 0;
    // Listening again after close() replaces the old timer, so that only one sweep runs.
    Clock::instance().cancel(_sweepTimer);
    _sweepTimer = Clock::instance().start(
        SWEEP_MS, true, [this] { sweep(); }, _lifetime.watch());
    return _server.serverPort();
}

void HttpListener::close()
{
    // Stops new connections only; open ones carry on and are still swept.
    _server.close();
}

int HttpListener::connectionCount() const
{
    int n = 0;
    for (const QPointer<HttpConnection> &c : _connections)
        n += c && c->phase() != HttpConnection::Phase::Closed;
    return n;
}

qint64 HttpListener::heldBytes() const
{
    qint64 sum = 0;
    for (const QPointer<HttpConnection> &c : _connections) {
        if (c)
            sum += c->heldBytes();
    }
    return sum;
}

void HttpListener::account()
{
    // Runs on each change report and adds up all connections, so its cost grows with their number.
    _peak = qMax(_peak, heldBytes());
}

void HttpListener::onNewConnection()
{
    while (_server.hasPendingConnections()) {
        QTcpSocket *socket = _server.nextPendingConnection();
        // Eviction takes effect at once: abort() emits closed(), which removes the connection from
        // the list before the new one is added.
        if (connectionCount() >= _cap && !evictOne()) {
            // Every connection is at work: this one is told so and closed.
            // Such refusals are bounded as well; beyond that they are dropped.
            if (_refusing >= _cap) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++_refusing;
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --_refusing;
                socket->deleteLater();
            });
            // The length of 20 is the byte count of the JSON text and has to change with it.
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                          "Content-Length: 20\r\nConnection: close\r\n\r\n{\"error\":\"too busy\"}");
            socket->disconnectFromHost();
            continue;
        }
        auto *connection = new HttpConnection(
            socket, _handler, _limits, [this] { account(); }, this);
        _connections.append(connection);
        connect(connection, &HttpConnection::closed, this, [this, connection] {
            _connections.removeAll(connection);
            // Deleted later, because the signal comes from inside the connection's own code, which
            // still has to return.
            connection->deleteLater();
        });
    }
}

bool HttpListener::evictOne()
{
    HttpConnection *oldest = nullptr;
    // Idle connections go first and those still sending a head second. One that is reading a body,
    // busy, writing or draining is not taken, so no admitted request is lost.
    for (int pass = 0; pass < 2 && !oldest; ++pass) {
        for (const QPointer<HttpConnection> &c : std::as_const(_connections)) {
            if (!c)
                continue;
            const bool fits = pass == 0 ? c->phase() == HttpConnection::Phase::Waiting : c->isReadingHead();
            // The smallest progress time is the longest silence; on a tie the one listed first
            // stays chosen.
            if (fits && (!oldest || c->lastProgressMs() < oldest->lastProgressMs()))
                oldest = c;
        }
    }
    if (!oldest)
        return false;
    oldest->abort();
    return true;
}

void HttpListener::sweep()
{
    const qint64 now = Clock::instance().now();
    // A copy: a connection may close (and leave the list) while checked.
    const QList<QPointer<HttpConnection>> connections = _connections;
    for (const QPointer<HttpConnection> &c : connections) {
        if (c)
            c->checkTime(now);
    }
}

} // namespace kestro
