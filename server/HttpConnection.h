#pragma once

#include "HttpHandler.h"
#include "HttpLimits.h"
#include "HttpRequestReader.h"

#include <QFile>
#include <QObject>

#include <functional>
#include <memory>

class QTcpSocket;

namespace kestro {

// One client connection of an HttpListener: reads its requests one after
// another within the limits, has each admitted on its head and answered by
// the handler, writes the answers (a file in pieces, never held whole) and
// keeps the connection for the next request unless it was told to close or
// spoke HTTP/1.0. It takes from its socket only while it reads a request, so
// a peer that sends more than it is answered waits on its own side.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Waiting, // for the first byte of a request
        Reading, // a request
        Busy, // the handler has the request
        Writing, // the answer
        Draining, // closing: the answer is out, what still comes is dropped
        Closed,
    };

    // Takes the socket over (it becomes this object's child). changed is
    // called whenever the bytes this connection holds may have changed.
    HttpConnection(QTcpSocket *socket, HttpHandler &handler, const HttpLimits &limits, std::function<void()> changed,
                   QObject *parent = nullptr);
    ~HttpConnection() override;

    Phase phase() const { return _phase; }
    // The clock time of the peer's last progress (a byte read or taken).
    qint64 lastProgressMs() const { return _lastProgressMs; }
    // Whether a request's head is being read (the body not yet).
    bool isReadingHead() const { return _phase == Phase::Reading && _reader.state() == HttpRequestReader::State::Head; }
    // Bytes held for this connection: its reader's and its socket's buffers.
    qint64 heldBytes() const;

    // Closes the connection when it has waited on its peer too long.
    void checkTime(qint64 nowMs);
    void abort();

Q_SIGNALS:
    void closed();

private:
    void onReadyRead();
    void onBytesWritten();
    void readInput();
    void admit();
    void answer(HttpReply reply);
    void writeFilePieces();
    void finishReply();
    void drain();
    void markClosed();
    // Bytes from the peer wait to be read (in the socket or the system).
    bool peerHasSent() const;

    QTcpSocket *_socket;
    HttpHandler &_handler;
    HttpLimits _limits;
    std::function<void()> _changed;
    HttpRequestReader _reader;
    Phase _phase = Phase::Waiting;
    qint64 _lastProgressMs = 0;
    qint64 _headStartMs = 0;
    qint64 _drainStartMs = 0;
    qint64 _drained = 0;
    bool _keepAlive = true;
    // The request's body was never read (refused, or the read failed).
    bool _bodyUnread = false;
    quint64 _generation = 0;
    std::unique_ptr<QFile> _file;
};

} // namespace kestro
