/*
 * Holds both ends of the hand-off between instances. The running one listens and parses lines as
 * they arrive, sending URLs to the sink and calling the hand-off handler at an empty line; a later
 * one connects, writes everything at once and disconnects.
 */
#include "SingleInstanceChannel.h"

#include "InvocationHub.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace kestro {

SingleInstanceChannel::SingleInstanceChannel(Sink sink, QObject *parent) : QObject(parent), _sink(std::move(sink))
{
    if (!_sink) {
        _sink = [](const QUrl &url) {
            if (InvocationHub *hub = InvocationHub::current())
                hub->deliver(url);
        };
    }
}

SingleInstanceChannel::~SingleInstanceChannel() = default;

bool SingleInstanceChannel::listen(const QString &name)
{
    // A repeated call ignores the name and reports on the server already made.
    if (_server)
        return _server->isListening();
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        // Without this probe, removeServer() below could take the name from a live instance.
        if (probe.waitForConnected(200)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &SingleInstanceChannel::onConnection);
    if (_server->listen(name))
        return true;
    // Nobody answered the probe: what is left is a dead instance's socket file.
    QLocalServer::removeServer(name);
    return _server->listen(name);
}

bool SingleInstanceChannel::isListening() const
{
    return _server && _server->isListening();
}

bool SingleInstanceChannel::sendToRunning(const QString &name, const QList<QUrl> &urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray data;
    for (const QUrl &url : urls)
        data += url.toEncoded() + '\n';
    // Two URLs a and b travel as "a\nb\n\n", none as a single "\n".
    data += '\n';
    socket.write(data);
    // The wait also returns false when nothing is left to write, so an empty buffer counts as
    // success.
    bool ok = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return ok;
}

void SingleInstanceChannel::onConnection()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // The sender disconnects right after writing, so its last lines may still be unread
            // here.
            onReadyRead(socket);
            socket->deleteLater();
        });
    }
}

void SingleInstanceChannel::onReadyRead(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(MaxLineBytes + 2);
        // canReadLine() promised a newline, so its absence means the size limit cut the line
        // short.
        if (!line.endsWith('\n')) {
            // Longer than any address we answer: drop the peer.
            socket->abort();
            return;
        }
        line.chop(1);
        if (line.isEmpty()) {
            if (_handOff)
                _handOff();
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            _sink(url);
    }
    // What remains is an unfinished line; the limit stops a peer from growing it without end.
    if (socket->bytesAvailable() > MaxLineBytes)
        socket->abort();
}

} // namespace kestro
