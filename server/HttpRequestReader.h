#pragma once

#include "HttpLimits.h"
#include "HttpRequest.h"

#include <QByteArray>
#include <QString>

namespace kestro {

// Reads HTTP/1.0 and 1.1 requests from the bytes of one connection, one
// after another. It reads outside input, so every part is bounded before it
// is held: the request line, each header line, the number of headers and the
// whole head; a body only once its reader has been told how much it may be
// (after the head, so that the server can decide by the route and the
// session), by Content-Length or as chunks. Whatever breaks a bound or the
// framing fails the read with the status to answer.
class HttpRequestReader {
public:
    enum class State {
        Head, // reading the head
        HeadReady, // the head is whole: acceptBody next
        Body, // reading the body
        Complete, // a whole request: takeRequest
        Failed, // answer failureStatus and close
    };

    explicit HttpRequestReader(const HttpLimits &limits);

    // Adds bytes from the peer and reads as far as they go; bytes of a later
    // request wait for it.
    State feed(const QByteArray &bytes);
    State state() const { return _state; }
    // Whether the reader takes more bytes now.
    bool wantsBytes() const { return _state == State::Head || _state == State::Body; }

    // After HeadReady: read a body of at most limit bytes (413 beyond).
    State acceptBody(qint64 limit);
    // A Content-Length above 0, or chunks: bytes of a body follow the head.
    bool expectsBody() const { return _chunked || _contentLength > 0; }
    const HttpRequest &request() const { return _request; }
    // After Complete: the request; the reader goes on with the next one.
    HttpRequest takeRequest();
    // After HeadReady of a request without a body: drop it and go on.
    State skipRequest();

    int failureStatus() const { return _failureStatus; }
    const QString &failure() const { return _failure; }
    // Any byte of the current request is in (a blank line between requests
    // does not count).
    bool hasStarted() const;
    // Bytes waiting that belong to no request read yet.
    qint64 buffered() const { return _buffer.size() - _pos; }
    // What the reader holds: buffered bytes, the head and the body.
    qint64 heldBytes() const;

private:
    enum class Chunk { Size, Data, DataEnd, Trailer };

    State advance();
    State readHead();
    State readBody();
    State readChunks();
    bool readRequestLine(QByteArrayView line);
    bool readHeaderLine(QByteArrayView line);
    State headDone();
    // The next line ending in the buffer, without its line end; false when
    // none has come yet (or the line is too long: then the read has failed).
    bool nextLine(qsizetype limit, int tooLongStatus, QByteArrayView &line);
    State fail(int status, const QString &why);
    void restart();

    HttpLimits _limits;
    State _state = State::Head;
    QByteArray _buffer;
    qsizetype _pos = 0;
    HttpRequest _request;
    bool _haveRequestLine = false;
    qint64 _headBytes = 0;
    qint64 _contentLength = -1;
    bool _chunked = false;
    qint64 _bodyLimit = 0;
    Chunk _chunk = Chunk::Size;
    qint64 _chunkLeft = 0;
    int _trailers = 0;
    int _failureStatus = 0;
    QString _failure;
};

} // namespace kestro
