// The local server's reader of HTTP requests. The input's first byte sets
// the size of the pieces the bytes arrive in, its second the body limit; the
// rest is what a peer sends. The reader never holds more than its bounds
// allow, fails only with a status the server answers, and every request it
// reads, written again, reads back the same.

#include "support/FuzzEnvironment.h"

#include "HttpRequestReader.h"

using namespace kestro;

namespace {

// Small bounds, so that short inputs reach every limit.
HttpLimits limits()
{
    HttpLimits l;
    l.maxRequestLine = 256;
    l.maxHeaderLine = 128;
    l.maxHeaders = 8;
    l.maxHeadBytes = 1024;
    return l;
}

bool isFraming(const QByteArray &name)
{
    return name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
           name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
}

QByteArray written(const HttpRequest &r)
{
    QByteArray out = r.method + ' ' + r.target + " HTTP/1." + QByteArray::number(r.minorVersion) + "\r\n";
    for (const auto &h : r.headers) {
        if (!isFraming(h.first))
            out += h.first + ": " + h.second + "\r\n";
    }
    return out + "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n" + r.body;
}

void checkRead(const HttpRequest &r, qint64 bodyLimit)
{
    const HttpLimits l = limits();
    KESTRO_FUZZ_CHECK(!r.method.isEmpty() && r.target.startsWith('/'));
    KESTRO_FUZZ_CHECK(r.minorVersion == 0 || r.minorVersion == 1);
    KESTRO_FUZZ_CHECK(r.headers.size() <= l.maxHeaders);
    KESTRO_FUZZ_CHECK(r.body.size() <= bodyLimit);
    for (const auto &h : r.headers)
        KESTRO_FUZZ_CHECK(!h.first.isEmpty() && h.first.size() + h.second.size() < l.maxHeaderLine);

    // Written again with its length, it reads back the same (framing aside).
    HttpRequestReader again(l);
    again.feed(written(r));
    if (again.state() == HttpRequestReader::State::Failed) {
        // Only the added length may tip the head over its bounds.
        KESTRO_FUZZ_CHECK(again.failureStatus() == 431);
        return;
    }
    KESTRO_FUZZ_CHECK(again.state() == HttpRequestReader::State::HeadReady);
    again.acceptBody(bodyLimit);
    KESTRO_FUZZ_CHECK(again.state() == HttpRequestReader::State::Complete);
    const HttpRequest back = again.takeRequest();
    KESTRO_FUZZ_CHECK(back.method == r.method && back.target == r.target && back.minorVersion == r.minorVersion);
    KESTRO_FUZZ_CHECK(back.body == r.body);
    qsizetype i = 0;
    for (const auto &h : r.headers) {
        if (isFraming(h.first))
            continue;
        KESTRO_FUZZ_CHECK(i < back.headers.size() && back.headers[i] == h);
        ++i;
    }
}

} // namespace

KESTRO_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype piece = data[0] % 64 + 1;
    const qint64 bodyLimit = qint64(data[1]) * 16;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const HttpLimits l = limits();
    HttpRequestReader reader(l);
    qsizetype at = 0;
    while (true) {
        switch (reader.state()) {
        case HttpRequestReader::State::Head:
        case HttpRequestReader::State::Body:
            if (at >= bytes.size())
                return 0;
            reader.feed(bytes.mid(at, piece));
            at += piece;
            // What it holds: a head within its bound and a piece, or a body
            // within its limit and a piece.
            KESTRO_FUZZ_CHECK(reader.buffered() <= l.maxHeadBytes + piece + 2);
            KESTRO_FUZZ_CHECK(reader.request().body.size() <= bodyLimit);
            break;
        case HttpRequestReader::State::HeadReady:
            // Odd bodies are refused before they are read, as a route may.
            if ((at & 1) && !reader.expectsBody())
                reader.skipRequest();
            else
                reader.acceptBody(bodyLimit);
            break;
        case HttpRequestReader::State::Complete:
            checkRead(reader.takeRequest(), bodyLimit);
            break;
        case HttpRequestReader::State::Failed: {
            static const QList<int> answered = {400, 413, 414, 431, 501, 505};
            KESTRO_FUZZ_CHECK(answered.contains(reader.failureStatus()));
            KESTRO_FUZZ_CHECK(!reader.failure().isEmpty());
            KESTRO_FUZZ_CHECK(reader.heldBytes() <= l.maxHeadBytes * 4);
            return 0;
        }
        }
    }
}
