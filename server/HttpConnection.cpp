/*
 * Drives one socket through the phases Waiting, Reading, Busy and Writing, then back to Waiting or
 * on to Draining and Closed. Socket signals push it forward: readInput() feeds the reader, admit()
 * judges the head, the handler's reply reaches answer(), and onBytesWritten() calls finishReply()
 * once the last byte has left the socket's buffer. The phase decides which signals count, so it is
 * set before a call that may come back into this object. checkTime() has to be called regularly
 * from outside, since no timer runs here.
 */
#include "HttpConnection.h"

#include "platform/Clock.h"

#include <QPointer>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace kestro {

namespace {

qint64 nowMs()
{
    return Clock::instance().now();
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, HttpHandler &handler, const HttpLimits &limits,
                               std::function<void()> changed, QObject *parent)
    : QObject(parent),
      _socket(socket),
      _handler(handler),
      _limits(limits),
      _changed(std::move(changed)),
      _reader(limits)
{
    _socket->setParent(this);
    // The socket's own buffer is bounded too: beyond it the peer waits.
    _socket->setReadBufferSize(_limits.readPiece);
    _lastProgressMs = nowMs();
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::markClosed);
    // A peer that closes (or fails) ends the connection, whatever is pending.
    connect(_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::abort);
    // Bytes that came before the connect above raise no new readyRead. The call is queued so that
    // the creator can connect to closed() before any request is handled.
    if (_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

qint64 HttpConnection::heldBytes() const
{
    if (_phase == Phase::Closed)
        return 0;
    return _reader.heldBytes() + _socket->bytesAvailable() + _socket->bytesToWrite();
}

void HttpConnection::markClosed()
{
    if (_phase == Phase::Closed)
        return;
    // Set first, so that a nested call returns at the check above and closed() goes out once.
    _phase = Phase::Closed;
    // A reply the handler still owes now carries an old number and is dropped.
    ++_generation;
    _file.reset();
    if (_changed)
        _changed();
    Q_EMIT closed();
}

void HttpConnection::abort()
{
    if (_phase == Phase::Closed)
        return;
    // Aborting a connected socket emits disconnected, which runs markClosed() already; the call
    // below covers a socket that emits nothing and otherwise returns at once.
    _socket->abort();
    markClosed();
}

bool HttpConnection::peerHasSent() const
{
    if (_socket->bytesAvailable() > 0)
        return true;
#ifdef Q_OS_UNIX
    // Bytes the system holds that the socket has not taken yet.
    char byte;
    // MSG_PEEK leaves the byte in place for the real read and MSG_DONTWAIT keeps the event loop
    // from blocking. No data gives a negative result and a peer that has closed gives 0, so both
    // count as nothing sent.
    return ::recv(int(_socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
#else
    return false;
#endif
}

void HttpConnection::checkTime(qint64 now)
{
    switch (_phase) {
    case Phase::Waiting:
    case Phase::Reading: {
        const bool idle = now - _lastProgressMs > _limits.idleTimeoutMs;
        // Measured from the head's first byte, so a peer that sends one byte every few seconds
        // renews the idle time but not this one. For the same reason waiting bytes do not rescue a
        // slow head below.
        const bool slowHead = isReadingHead() && now - _headStartMs > _limits.headTimeoutMs;
        if (!idle && !slowHead)
            return;
        // A request that is arriving as the time runs out is read, not cut
        // off: closing under it would lose it.
        if (!slowHead && peerHasSent()) {
            _lastProgressMs = now;
            QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
            return;
        }
        if (_phase == Phase::Reading) {
            abort();
            return;
        }
        // Between requests the connection ends as a peer expects it to: an
        // orderly close, which a client pool takes as the end of an idle
        // connection rather than a failure.
        _phase = Phase::Draining;
        _drainStartMs = now;
        _socket->disconnectFromHost();
        // With nothing left to write the socket can be closed by the time the call returns.
        // markClosed() does nothing if the disconnected signal has run it already.
        if (_socket->state() == QAbstractSocket::UnconnectedState)
            markClosed();
        return;
    }
    case Phase::Writing:
        if (now - _lastProgressMs > _limits.idleTimeoutMs)
            abort();
        return;
    case Phase::Draining:
        if (now - _drainStartMs > _limits.drainTimeoutMs)
            abort();
        return;
    // Busy has no time limit here, because the wait is on the handler and not on the peer.
    case Phase::Busy:
    case Phase::Closed: return;
    }
}

void HttpConnection::onReadyRead()
{
    if (_phase == Phase::Draining)
        drain();
    else if (_phase == Phase::Waiting || _phase == Phase::Reading)
        readInput();
}

void HttpConnection::readInput()
{
    // Goes round until the socket is empty or a step changes the phase, so one readyRead can carry
    // a request from its head to the handler.
    while (_phase == Phase::Waiting || _phase == Phase::Reading) {
        switch (_reader.state()) {
        case HttpRequestReader::State::Head:
        case HttpRequestReader::State::Body: {
            const qint64 available = _socket->bytesAvailable();
            if (available <= 0) {
                if (_changed)
                    _changed();
                return;
            }
            const bool started = _reader.hasStarted();
            _reader.feed(_socket->read(qMin<qint64>(available, _limits.readPiece)));
            _lastProgressMs = nowMs();
            // The head's clock starts with the feed that begins a request; later pieces must not
            // move it.
            if (!started && _reader.hasStarted()) {
                _headStartMs = _lastProgressMs;
                _phase = Phase::Reading;
            }
            if (_changed)
                _changed();
            break;
        }
        case HttpRequestReader::State::HeadReady: admit(); break;
        case HttpRequestReader::State::Complete: {
            HttpRequest request = _reader.takeRequest();
            request.peer = _socket->peerAddress();
            _keepAlive = request.keepsAlive();
            // Set before respond(), because the handler may call back at once and the lambda
            // accepts a reply only while Busy.
            _phase = Phase::Busy;
            const QPointer<HttpConnection> self(this);
            const quint64 generation = ++_generation;
            _handler.respond(request, [self, generation](HttpReply reply) {
                // The pointer covers a connection deleted in the meantime. The number covers a
                // second or late call for an earlier request: the phase may be Busy again, but for
                // a newer request.
                if (self && self->_generation == generation && self->_phase == Phase::Busy)
                    self->answer(std::move(reply));
            });
            return;
        }
        case HttpRequestReader::State::Failed: {
            // After a failure there is no telling where the next request would begin, so the
            // connection cannot be kept.
            _bodyUnread = true;
            HttpReply reply = HttpReply::error(_reader.failureStatus(), _reader.failure());
            reply.close = true;
            _phase = Phase::Busy;
            answer(std::move(reply));
            return;
        }
        }
    }
}

void HttpConnection::admit()
{
    HttpRequest head = _reader.request();
    head.peer = _socket->peerAddress();
    _keepAlive = head.keepsAlive();
    HttpHandler::Admission admission = _handler.admit(head);
    const QByteArray expect = head.header("Expect");
    if (!admission.refusal && !expect.isEmpty() && expect.compare("100-continue", Qt::CaseInsensitive) != 0)
        admission.refusal = HttpReply::error(417, QStringLiteral("unknown expectation"));
    if (admission.refusal) {
        HttpReply reply = std::move(*admission.refusal);
        if (_reader.expectsBody()) {
            // The body stays unread: the connection ends after the answer.
            _bodyUnread = true;
            reply.close = true;
        } else {
            // No body follows, so the next request starts right behind this head and the
            // connection can stay open.
            _reader.skipRequest();
        }
        _phase = Phase::Busy;
        answer(std::move(reply));
        return;
    }
    // A peer that sends this header may hold its body back until the interim line arrives.
    // HTTP/1.0 does not know such a line.
    if (!expect.isEmpty() && head.minorVersion >= 1 && _reader.expectsBody())
        _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    _reader.acceptBody(admission.bodyLimit);
}

void HttpConnection::answer(HttpReply reply)
{
    if (_phase == Phase::Closed)
        return;
    if (!reply.filePath.isEmpty()) {
        _file = std::make_unique<QFile>(reply.filePath);
        if (!_file->open(QIODevice::ReadOnly)) {
            _file.reset();
            // The 404 replaces the whole reply, so a wish to close is carried over.
            const bool close = reply.close;
            reply = HttpReply::error(404, QStringLiteral("not found"));
            reply.close = close;
        }
    }
    // Request, reply and reader must all allow another request; one objection closes the
    // connection.
    _keepAlive = _keepAlive && !reply.close && !_bodyUnread;
    const qint64 length = _file ? _file->size() : reply.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + HttpReply::reason(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += _keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // Set before the writes, because onBytesWritten() ignores every other phase.
    _phase = Phase::Writing;
    _lastProgressMs = nowMs();
    _socket->write(head);
    if (_file)
        writeFilePieces();
    else
        _socket->write(reply.body);
    if (_changed)
        _changed();
}

void HttpConnection::writeFilePieces()
{
    // One piece more only once the socket has passed on what it had.
    while (_file && _socket->bytesToWrite() < _limits.writePiece) {
        const QByteArray piece = _file->read(_limits.writePiece);
        if (piece.isEmpty()) {
            _file.reset();
            break;
        }
        _socket->write(piece);
    }
}

void HttpConnection::onBytesWritten()
{
    if (_phase != Phase::Writing)
        return;
    _lastProgressMs = nowMs();
    if (_file)
        writeFilePieces();
    if (_changed)
        _changed();
    // Both tests are needed: the buffer can run empty while the file has more, and the file can be
    // done while its last piece still waits.
    if (!_file && _socket->bytesToWrite() == 0)
        finishReply();
}

void HttpConnection::finishReply()
{
    if (_keepAlive) {
        _phase = Phase::Waiting;
        _lastProgressMs = nowMs();
        // A request that came behind this one may be waiting already.
        _reader.feed(QByteArray());
        if (_reader.hasStarted()) {
            _phase = Phase::Reading;
            // A request that was already held gets its full head time from now, not from when its
            // bytes came.
            _headStartMs = _lastProgressMs;
        }
        readInput();
        return;
    }
    _phase = Phase::Draining;
    _drainStartMs = nowMs();
    if (!_bodyUnread) {
        _socket->disconnectFromHost();
        if (_socket->state() == QAbstractSocket::UnconnectedState)
            markClosed();
        return;
    }
    // Bytes of the refused request may still be on their way: closing now
    // would reset the connection and could destroy the answer before the
    // peer reads it. Close the sending side, drop what comes for a while.
#ifdef Q_OS_UNIX
    ::shutdown(int(_socket->socketDescriptor()), SHUT_WR);
#else
    _socket->disconnectFromHost();
#endif
    // Draining now ends when the peer closes, when checkTime() finds the time used up, or when too
    // many bytes have come.
    drain();
}

void HttpConnection::drain()
{
    char scratch[16384];
    while (_phase == Phase::Draining && _socket->bytesAvailable() > 0) {
        const qint64 n = _socket->read(scratch, sizeof scratch);
        if (n <= 0)
            break;
        // Summed over all calls and never reset, since Closed is the only phase that follows
        // Draining.
        _drained += n;
        if (_drained > _limits.drainBytes) {
            abort();
            return;
        }
    }
    if (_changed && _phase != Phase::Closed)
        _changed();
}

} // namespace kestro
