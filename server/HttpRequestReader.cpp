/*
 * Turns the bytes of one connection into requests with a state machine that can stop at any byte
 * and go on when more arrive. feed appends to _buffer and advance picks the reader for the current
 * state; nextLine moves _pos past each whole line, and after fail, feed reads nothing more. At
 * HeadReady reading halts until the caller chooses acceptBody or skipRequest, and at Complete
 * until takeRequest. Bytes beyond the current request stay in _buffer across restart, so requests
 * sent back to back are read in order.
 */
#include "HttpRequestReader.h"

#include "CheckedNumber.h"

namespace kestro {

namespace {

constexpr qsizetype MAX_CHUNK_LINE = 1024;
constexpr int MAX_LEADING_BLANKS = 8;

bool isTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Strips spaces and tabs only, so a stray CR at the end of a header value is left for the value
// check to refuse.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

HttpRequestReader::HttpRequestReader(const HttpLimits &limits) : _limits(limits) { }

bool HttpRequestReader::hasStarted() const
{
    if (_haveRequestLine || _state != State::Head)
        return true;
    for (qsizetype i = _pos; i < _buffer.size(); ++i) {
        if (_buffer[i] != '\r' && _buffer[i] != '\n')
            return true;
    }
    return false;
}

qint64 HttpRequestReader::heldBytes() const
{
    qint64 head = 0;
    for (const auto &h : _request.headers)
        head += h.first.capacity() + h.second.capacity();
    return _buffer.capacity() + _request.body.capacity() + _request.target.capacity() + head;
}

HttpRequestReader::State HttpRequestReader::fail(int status, const QString &why)
{
    _state = State::Failed;
    _failureStatus = status;
    _failure = why;
    // Both arrays are released at once, as no more is read. Views into _buffer are invalid after
    // this, so a caller must return straight after a failure.
    _buffer.clear();
    _buffer.squeeze();
    _pos = 0;
    _request.body.clear();
    _request.body.squeeze();
    return _state;
}

HttpRequestReader::State HttpRequestReader::feed(const QByteArray &bytes)
{
    if (_state == State::Failed)
        return _state;
    // Read bytes are dropped from the front once they are the larger part.
    if (_pos > 0 && _pos >= _buffer.size() / 2) {
        // With 10 bytes held and 5 read the front is dropped; with 4 read it stays, which saves
        // moving the rest at every feed. Views from nextLine must not be kept across feeds.
        _buffer.remove(0, _pos);
        _pos = 0;
    }
    _buffer.append(bytes);
    return advance();
}

HttpRequestReader::State HttpRequestReader::advance()
{
    if (_state == State::Head)
        return readHead();
    if (_state == State::Body)
        return readBody();
    return _state;
}

bool HttpRequestReader::nextLine(qsizetype limit, int tooLongStatus, QByteArrayView &line)
{
    const qsizetype end = _buffer.indexOf('\n', _pos);
    // Without a line end the length is all that waits, so an endless line fails before its end is
    // seen. The spare byte in the check is for a CR: with a limit of 0, a lone CR may wait for its
    // LF, while two bytes fail.
    const qsizetype length = (end < 0 ? _buffer.size() : end) - _pos;
    // The limit counts the line without its CR LF.
    if (length > limit + 1) {
        fail(tooLongStatus, QStringLiteral("line too long"));
        return false;
    }
    if (end < 0)
        return false;
    line = QByteArrayView(_buffer.constData() + _pos, length);
    _pos = end + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    // A line ended by a bare LF can pass the first check with one byte too many: with a limit of
    // 0, "x" and LF has length 1 and fails here.
    if (line.size() > limit) {
        fail(tooLongStatus, QStringLiteral("line too long"));
        return false;
    }
    return true;
}

HttpRequestReader::State HttpRequestReader::readHead()
{
    int blanks = 0;
    while (_state == State::Head) {
        const qsizetype before = _pos;
        const bool first = !_haveRequestLine;
        QByteArrayView line;
        const bool got = nextLine(first ? _limits.maxRequestLine : _limits.maxHeaderLine, first ? 414 : 431, line);
        if (_state == State::Failed)
            return _state;
        if (!got) {
            // The unfinished line counts too: with a limit of 100, 90 bytes read and 11 waiting
            // fail now rather than at the line end.
            if (_headBytes + buffered() > _limits.maxHeadBytes)
                return fail(431, QStringLiteral("head too large"));
            return _state;
        }
        _headBytes += _pos - before;
        if (_headBytes > _limits.maxHeadBytes)
            return fail(431, QStringLiteral("head too large"));
        if (first) {
            // Blank lines before a request line are tolerated, a few of them.
            if (line.isEmpty()) {
                _headBytes = 0;
                if (++blanks > MAX_LEADING_BLANKS)
                    return fail(400, QStringLiteral("blank lines"));
                continue;
            }
            if (!readRequestLine(line))
                return _state;
            continue;
        }
        if (line.isEmpty())
            return headDone();
        if (!readHeaderLine(line))
            return _state;
    }
    return _state;
}

bool HttpRequestReader::readRequestLine(QByteArrayView line)
{
    // For "GET /a HTTP/1.1", a is 3 and b is 6, so the target is the 2 bytes from 4. A missing
    // space gives -1 and fails the check below, as do an empty method, an empty target and a third
    // space.
    const qsizetype a = line.indexOf(' ');
    const qsizetype b = a < 0 ? -1 : line.indexOf(' ', a + 1);
    if (a <= 0 || b <= a + 1 || line.indexOf(' ', b + 1) >= 0) {
        fail(400, QStringLiteral("bad request line"));
        return false;
    }
    const QByteArrayView method = line.first(a);
    const QByteArrayView target = line.sliced(a + 1, b - a - 1);
    const QByteArrayView version = line.sliced(b + 1);
    if (!isToken(method) || !target.startsWith('/')) {
        fail(400, QStringLiteral("bad request line"));
        return false;
    }
    for (char c : target) {
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f) {
            fail(400, QStringLiteral("bad request target"));
            return false;
        }
    }
    if (version == "HTTP/1.1") {
        _request.minorVersion = 1;
    } else if (version == "HTTP/1.0") {
        _request.minorVersion = 0;
    } else {
        // "HTTP/2.0" has the right form and gets 505; "HTTP/2" does not and gets 400.
        const bool looksHttp = version.size() == 8 && version.startsWith("HTTP/") && version[5] >= '0' &&
                               version[5] <= '9' && version[6] == '.' && version[7] >= '0' && version[7] <= '9';
        fail(looksHttp ? 505 : 400, QStringLiteral("unknown version"));
        return false;
    }
    _request.method = method.toByteArray();
    _request.target = target.toByteArray();
    _haveRequestLine = true;
    return true;
}

bool HttpRequestReader::readHeaderLine(QByteArrayView line)
{
    if (_request.headers.size() >= _limits.maxHeaders) {
        fail(431, QStringLiteral("too many headers"));
        return false;
    }
    // A folded line (one opening with a blank) is refused, as is a name that
    // is not a token (a blank before the colon included).
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.first(colon))) {
        fail(400, QStringLiteral("bad header"));
        return false;
    }
    const QByteArrayView value = trimmed(line.sliced(colon + 1));
    for (char c : value) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed and be
        // refused as a control; such bytes are let through.
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f) {
            fail(400, QStringLiteral("bad header value"));
            return false;
        }
    }
    _request.headers.append({line.first(colon).toByteArray(), value.toByteArray()});
    return true;
}

HttpRequestReader::State HttpRequestReader::headDone()
{
    bool haveLength = false;
    bool haveEncoding = false;
    for (const auto &h : _request.headers) {
        if (QByteArrayView(h.first).compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Only chunked is read, once; anything else cannot be framed.
            if (haveEncoding || QByteArrayView(h.second).compare("chunked", Qt::CaseInsensitive) != 0)
                return fail(501, QStringLiteral("unknown transfer coding"));
            haveEncoding = true;
        } else if (QByteArrayView(h.first).compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Repeated lengths pass only when they agree, in one header or several: "5, 5" gives
            // 5, "5, 6" fails with 400.
            for (const QByteArray &item : h.second.split(',')) {
                const QByteArray digits = item.trimmed();
                // At most 18 digits keep n below 10^18, which fits a qint64, so the sum below
                // cannot overflow.
                if (digits.isEmpty() || digits.size() > 18)
                    return fail(digits.size() > 18 ? 413 : 400, QStringLiteral("bad length"));
                qint64 n = 0;
                for (char c : digits) {
                    if (c < '0' || c > '9')
                        return fail(400, QStringLiteral("bad length"));
                    n = n * 10 + (c - '0');
                }
                if (haveLength && n != _contentLength)
                    return fail(400, QStringLiteral("two lengths"));
                haveLength = true;
                _contentLength = n;
            }
        }
    }
    // The two could put the end of the body at different places, and body bytes might then be read
    // as a request.
    if (haveLength && haveEncoding)
        return fail(400, QStringLiteral("a length and chunks"));
    _chunked = haveEncoding;
    _state = State::HeadReady;
    return _state;
}

HttpRequestReader::State HttpRequestReader::acceptBody(qint64 limit)
{
    if (_state != State::HeadReady)
        return _state;
    if (!expectsBody()) {
        _state = State::Complete;
        return _state;
    }
    // A known length is refused before any body byte is copied; chunks tell theirs as they come,
    // so the limit is kept for readChunks.
    if (!_chunked && _contentLength > limit)
        return fail(413, QStringLiteral("body too large"));
    _bodyLimit = limit;
    _chunk = Chunk::Size;
    _state = State::Body;
    // The feed that ended the head may have brought body bytes already; without this call they
    // would wait for another feed.
    return readBody();
}

HttpRequestReader::State HttpRequestReader::readBody()
{
    if (_chunked)
        return readChunks();
    // With a length of 10, 4 bytes in the body and 9 waiting, 6 are taken and 3 stay for the next
    // request.
    const qint64 take = qMin(_contentLength - _request.body.size(), buffered());
    _request.body.append(_buffer.constData() + _pos, take);
    _pos += take;
    if (_request.body.size() == _contentLength)
        _state = State::Complete;
    return _state;
}

HttpRequestReader::State HttpRequestReader::readChunks()
{
    // The lines "5", "hello", "0" and an empty one go through Size, Data, DataEnd, Size and
    // Trailer. _chunk and _chunkLeft keep the place when the bytes run out.
    while (_state == State::Body) {
        QByteArrayView line;
        switch (_chunk) {
        case Chunk::Size: {
            if (!nextLine(MAX_CHUNK_LINE, 400, line))
                return _state;
            qint64 size = 0;
            qsizetype i = 0;
            // "1a;x" gives 1 * 16 + 10 = 26 and stops at the semicolon; what follows it is
            // ignored.
            for (; i < line.size() && CheckedNumber::hexDigit(line[i]) >= 0; ++i) {
                size = size * 16 + CheckedNumber::hexDigit(line[i]);
                // Checked at every digit, so the size never overflows.
                if (_request.body.size() + size > _bodyLimit)
                    return fail(413, QStringLiteral("body too large"));
            }
            const QByteArrayView rest = trimmed(line.sliced(i));
            if (i == 0 || !(rest.isEmpty() || rest.startsWith(';')))
                return fail(400, QStringLiteral("bad chunk size"));
            _chunkLeft = size;
            _chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
            break;
        }
        case Chunk::Data: {
            const qint64 take = qMin(_chunkLeft, buffered());
            _request.body.append(_buffer.constData() + _pos, take);
            _pos += take;
            _chunkLeft -= take;
            if (_chunkLeft > 0)
                return _state;
            _chunk = Chunk::DataEnd;
            break;
        }
        case Chunk::DataEnd:
            // A limit of 0 lets only an empty line end the data, so a chunk longer than its stated
            // size fails.
            if (!nextLine(0, 400, line))
                return _state;
            _chunk = Chunk::Size;
            break;
        case Chunk::Trailer:
            if (!nextLine(_limits.maxHeaderLine, 431, line))
                return _state;
            if (line.isEmpty()) {
                _state = State::Complete;
                return _state;
            }
            if (++_trailers > _limits.maxHeaders)
                return fail(431, QStringLiteral("too many trailers"));
            break;
        }
    }
    return _state;
}

void HttpRequestReader::restart()
{
    // _buffer and _pos are left alone: they may hold the start of the next request.
    _request = HttpRequest();
    _haveRequestLine = false;
    _headBytes = 0;
    _contentLength = -1;
    _chunked = false;
    _bodyLimit = 0;
    _chunk = Chunk::Size;
    _chunkLeft = 0;
    _trailers = 0;
    _state = State::Head;
}

HttpRequest HttpRequestReader::takeRequest()
{
    HttpRequest out = std::move(_request);
    // Nothing is read on here: bytes of a next request that already wait are taken up by the next
    // feed.
    restart();
    return out;
}

HttpRequestReader::State HttpRequestReader::skipRequest()
{
    // With a body to come, dropping the head would make the body's bytes pass for the next request
    // line.
    if (_state != State::HeadReady || expectsBody())
        return _state;
    restart();
    return advance();
}

} // namespace kestro
