// The kestro-server program under hostile requests and under load, over
// real sockets: each hostile request is answered with its status, the
// server keeps answering others, and its memory stays bounded (the
// process's peak resident size, reset before each request); fifty clients
// at once for a bounded time lose nothing.
#include "RawHttp.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using kestro::test::RawHttp;

namespace {

// A figure of /proc/<pid>/status in bytes (its lines give kB).
qint64 statusBytes(qint64 pid, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // Gives -1, which no real figure can be, when the process is gone; a key that isn't listed
    // gives the same.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a key from matching a longer one that begins alike. For a line "VmRSS:
        // 5120 kB" the number is cut out and multiplied to 5242880 bytes.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The peak resident size starts again from the current one.
bool resetPeak(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    // Writing 5 to clear_refs is how Linux resets the peak (VmHWM) of a process. It needs write
    // access to that process's entry, which a parent running as the same user normally has.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The same seed gives the same bytes, so a test can make a picture again later and compare it with
// what the server returns. The seed picks the hue: 3 gives 3 * 37 % 360 = 111, and the next seed
// lies 37 degrees further on.
QByteArray jpeg(int seed)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 200, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return out;
}

// Builds a form body with one file part. The boundary "bnd" is fixed here, so a request that
// carries it must name the same one in its Content-Type header.
QByteArray framePicture(int seed)
{
    return "--bnd\r\nContent-Disposition: form-data; name=\"frame[image]\"; filename=\"file\"\r\n"
           "Content-Type: application/octet-stream\r\n\r\n" +
           jpeg(seed) + "\r\n\r\n--bnd--";
}

// A missing answer or a body that isn't an object becomes an empty object. Looking up a value in
// it then gives an empty text or 0, which the callers' checks catch.
QJsonObject json(const std::optional<RawHttp::Answer> &a)
{
    return a ? QJsonDocument::fromJson(a->body).object() : QJsonObject();
}

// Typed as qint64 because the data columns are: Qt Test insists that a value has exactly its
// column's type, which is also why the plain zeros in the rows are written 0LL.
constexpr qint64 MB = 1024 * 1024;

} // namespace

// Starts kestro-server once and sends every test's requests to that same process, so whatever one
// row does to it is still felt by the rows after it. initTestCase() learns the port from the
// program's first line and prepares two users and a story of the first one, whose tokens and id
// fill the placeholders in the hostile rows. Memory is read from /proc, which ties this test to
// Linux.
class TestServerStress : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the data folder outlives the server's
    // process.
    QProcess process;
    quint16 port = 0;
    QByteArray token;
    QByteArray otherToken;
    // The id of a story owned by the user of token; the user of otherToken has no right to it.
    int kest = 0;

    // Uses a new connection for each request, so nothing done to an earlier connection can affect
    // the answer. Gives no value if the server can't be reached.
    std::optional<RawHttp::Answer> ask(const QByteArray &request)
    {
        RawHttp client;
        if (!client.connectTo(port))
            return std::nullopt;
        return client.ask(request);
    }

    QByteArray signIn(const QByteArray &email)
    {
        return json(ask(RawHttp::withBody("POST", "/api/users/authenticate",
                                          "strategy=email&email=" + QUrl::toPercentEncoding(email) + "&password=pw",
                                          "Content-Type: application/x-www-form-urlencoded\r\n")))
            .value("authentication_token")
            .toString()
            .toUtf8();
    }

private Q_SLOTS:
    // Runs once before all tests, and if a check in it fails Qt Test skips the rest, so the tests
    // can count on the port, the tokens and the story being there.
    void initTestCase()
    {
        // The server's errors go straight to the test's own error stream, while standard output
        // stays readable here for the line with the address.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Under AddressSanitizer freed blocks wait in a quarantine of up to
        // 256 MB before they are reused, which the memory bounds below would
        // count as the server's own holding; without it they measure what
        // the server keeps, as in a plain build (where the option is unread).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        // Added after any options already set, parted by a colon, so those are kept:
        // "detect_leaks=0" becomes "detect_leaks=0:quarantine_size_mb=0".
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0"));
        process.setProcessEnvironment(environment);
        // Port 0 lets the system pick a free one, so runs side by side don't collide.
        process.start(QStringLiteral(KESTRO_SERVER_PATH), {"--port", "0", "--data", dir.filePath("data")});
        QVERIFY(process.waitForStarted());
        QVERIFY(process.waitForReadyRead(10000));
        // The address is the last word of the first line printed, and its port is the one actually
        // in use.
        const QUrl api(QString::fromUtf8(process.readLine()).trimmed().section(' ', -1));
        port = quint16(api.port());
        QVERIFY(port);
        token = signIn("ann@example.org");
        otherToken = signIn("cy@example.org");
        QVERIFY(!token.isEmpty() && !otherToken.isEmpty());
        kest = json(ask(RawHttp::withBody("POST", "/api/stories", "story%5Bwidth%5D=600&story%5Bheight%5D=600",
                                          "X-AUTH-TOKEN: " + token + "\r\n")))
                   .value("id")
                   .toInt();
        QVERIFY(kest > 0);
    }

    void cleanupTestCase()
    {
        // Asks the server to end and gives it 10 s, so a server that hangs on shutdown after all
        // this fails the test.
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    // Each row is a request the server must refuse, with the exact status and a bound on memory.
    // Rows without a piece send just their head; in the others the sender keeps going for as long
    // as the server lets it, which shows whether the refusal comes early.
    void hostileRequests_data()
    {
        QTest::addColumn<QByteArray>("head");   // {token}, {other} and {kest} are filled in
        QTest::addColumn<QByteArray>("piece");  // sent again and again after the head...
        QTest::addColumn<qint64>("amount");     // ...up to this many bytes, or until the server closes
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("growth");     // the most the peak resident size may grow

        const QByteArray raw(64 * 1024, 'x');
        // The size line is hexadecimal: 10000 stands for the 65536 bytes of raw.
        const QByteArray chunk = "10000\r\n" + raw + "\r\n";
        const QByteArray none;
        const qint64 huge = 800 * MB;
        QTest::newRow("800 MB declared, no token")
            << QByteArray("PUT /api/stories/{kest} HTTP/1.1\r\nContent-Length: 838860800\r\n\r\n") << raw << huge << 401
            << 24 * MB;
        QTest::newRow("800 MB of chunks, no token")
            << QByteArray("PUT /api/stories/{kest} HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << chunk << huge << 401
            << 24 * MB;
        QTest::newRow("800 MB declared with a token")
            << QByteArray("PUT /api/stories/{kest} HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\nContent-Length: 838860800\r\n\r\n")
            << raw << huge << 413 << 24 * MB;
        // Allows twice the growth of the other rows: a picture from a user with the right to send
        // it is accepted chunk by chunk until its limit is passed.
        QTest::newRow("800 MB of chunks for a frame picture")
            << QByteArray("PUT /api/stories/{kest}/frames/1 HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\n"
                          "Content-Type: multipart/form-data; boundary=bnd\r\nTransfer-Encoding: chunked\r\n\r\n")
            << chunk << huge << 413 << 48 * MB;
        QTest::newRow("100 MB asset declared")
            << QByteArray("POST /api/stories/{kest}/assets/ HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\n"
                          "Content-Type: multipart/form-data; boundary=bnd\r\nContent-Length: 104857600\r\n\r\n")
            << raw << 100 * MB << 413 << 24 * MB;
        QTest::newRow("chunks past the sign-in limit")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << chunk << huge
            << 413 << 24 * MB;
        // No line break ever comes, so the server has to give up on the length of the line and
        // can't wait for its end.
        QTest::newRow("a 50 MB header line")
            << QByteArray("GET /api HTTP/1.1\r\nX-Long: ") << raw << 50 * MB << 431 << 24 * MB;
        // A piece is 8192 headers of 8 bytes, or 65536 bytes. The amount of 1600000 is passed with
        // the 25th piece. Each line is short, so it is the head as a whole that must be limited.
        QTest::newRow("200 000 headers")
            << QByteArray("GET /api HTTP/1.1\r\n") << QByteArray("X-A: b\r\n").repeated(8192) << 200000LL * 8 << 431
            << 24 * MB;
        QTest::newRow("a 1 MB request line") << QByteArray("GET /") << raw << MB << 414 << 24 * MB;
        // A 64-bit number has at most sixteen hexadecimal digits. Reading more without a check
        // would wrap round to some smaller size; the row expects it to be treated as too large.
        QTest::newRow("chunk size past 64 bits")
            << QByteArray("PUT /api/stories/{kest}/frames/1 HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "fffffffffffffffffffff\r\n")
            << none << 0LL << 413 << 24 * MB;
        QTest::newRow("a broken chunk size")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << none << 0LL
            << 400 << 24 * MB;
        // With both given, two readers could disagree about where the body ends, so the request is
        // refused instead of one of them being preferred.
        QTest::newRow("a length and chunks")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n")
            << none << 0LL << 400 << 24 * MB;
        QTest::newRow("two lengths")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n") << none
            << 0LL << 400 << 24 * MB;
        QTest::newRow("a negative length")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << none << 0LL << 400
            << 24 * MB;
        QTest::newRow("an unknown coding")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n") << none << 0LL << 501
            << 24 * MB;
        QTest::newRow("HTTP/2.0") << QByteArray("GET /api HTTP/2.0\r\n\r\n") << none << 0LL << 505 << 24 * MB;
        // The length is passed in because the bytes include zeros, at which a plain literal would
        // be cut off.
        QTest::newRow("a TLS hello") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 16) << none << 0LL
                                     << 400 << 24 * MB;
        QTest::newRow("a folded header") << QByteArray("GET /api HTTP/1.1\r\nX-A: b\r\n c\r\n\r\n") << none << 0LL << 400
                                         << 24 * MB;
        QTest::newRow("an unknown expectation")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nExpect: 200-ok\r\nContent-Length: 1\r\n\r\n") << none
            << 0LL << 417 << 24 * MB;
        QTest::newRow("a NUL in the path") << QByteArray("GET /api/stories/%00 HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\n\r\n")
                                           << none << 0LL << 400 << 24 * MB;
        // 4294967297 is 2 to the power 32, plus 1. Cut down to 32 bits it would become 1 and name
        // an ordinary frame, so 404 shows that the position was read in full.
        QTest::newRow("frame position past 32 bits")
            << QByteArray("PUT /api/stories/{kest}/frames/4294967297 HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\n"
                          "Content-Type: multipart/form-data; boundary=bnd\r\nContent-Length: 10\r\n\r\n0123456789")
            << none << 0LL << 404 << 24 * MB;
        // A valid session isn't enough here: the story belongs to the other user, so the answer is
        // 403.
        QTest::newRow("a render on another's kest")
            << QByteArray("POST /api/stories/{kest}/renders/ HTTP/1.1\r\nX-AUTH-TOKEN: {other}\r\n"
                          "Content-Length: 27\r\n\r\nrender%5Brender_type%5D=gif")
            << none << 0LL << 403 << 24 * MB;
        QTest::newRow("an update without frames")
            << QByteArray("PUT /api/stories/{kest} HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\nContent-Length: 0\r\n\r\n") << none
            << 0LL << 422 << 24 * MB;
    }

    // Sends one row's request and checks four things in turn: the status, that the process still
    // runs, that another connection is served, and how far memory rose.
    void hostileRequests()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        QFETCH(qint64, amount);
        QFETCH(int, status);
        QFETCH(qint64, growth);
        head.replace("{token}", token).replace("{other}", otherToken).replace("{kest}", QByteArray::number(kest));
        const qint64 pid = process.processId();
        // Read before the reset, so the growth is counted from what the server held at rest,
        // including what earlier rows left behind.
        const qint64 before = statusBytes(pid, "VmRSS");
        QVERIFY(resetPeak(pid));

        RawHttp client;
        QVERIFY(client.connectTo(port));
        client.send(head);
        qint64 sent = 0;
        client.stream([&]() -> QByteArray {
            // Checked before each piece, so the last one may run past the amount. With an amount
            // of 0 nothing follows the head.
            if (sent >= amount || !client.isOpen())
                return {};
            sent += piece.size();
            return piece;
        });
        // Read after the sending has stopped, so the refusal must still reach a client that was
        // busy writing.
        const auto answer = client.read();
        QVERIFY2(answer, "no answer");
        QCOMPARE(answer->status, status);

        QCOMPARE(process.state(), QProcess::Running);
        const auto other = ask(RawHttp::get("/api"));
        QVERIFY(other);
        QCOMPARE(other->status, 200);
        // The peak, unlike the current size, also shows memory that was taken and given back
        // before this line. If the server stood at 30 MB and peaked at 50 MB, the growth is 20 MB,
        // within a bound of 24.
        const qint64 peak = statusBytes(pid, "VmHWM");
        QVERIFY2(peak - before <= growth, qPrintable(QStringLiteral("grew by %1 MB").arg((peak - before) / MB)));
    }

    // Fifty clients on connections of their own, each saving its kest again
    // and again (its frames, then a frame picture, then reading both back),
    // all of them in flight at once, for a bounded time.
    void fiftyClientsLoseNothing()
    {
        constexpr int CLIENTS = 50;
        std::vector<std::unique_ptr<RawHttp>> clients;
        // Filled by the first two steps below, at the index of each client; everything after them
        // relies on both being set.
        std::vector<QByteArray> tokens(CLIENTS);
        std::vector<QByteArray> kests(CLIENTS);
        for (int i = 0; i < CLIENTS; ++i) {
            clients.push_back(std::make_unique<RawHttp>());
            QVERIFY(clients.back()->connectTo(port));
        }
        // Each step sends one request on every connection, then reads every answer.
        int requests = 0;
        // Sending on every connection before reading any answer is what puts all fifty requests in
        // flight together. The connections stay open between steps, so each must be left with no
        // unread answer.
        const auto step = [&](const std::function<QByteArray(int)> &request,
                              const std::function<bool(int, const RawHttp::Answer &)> &check) {
            for (int i = 0; i < CLIENTS; ++i)
                clients[size_t(i)]->send(request(i));
            // One failure doesn't end the loop: the other answers are still read, each with up to
            // 30 s, but check is no longer called once something has failed.
            bool all = true;
            for (int i = 0; i < CLIENTS; ++i) {
                const auto answer = clients[size_t(i)]->read(30000);
                ++requests;
                all = all && answer && answer->status == 200 && check(i, *answer);
            }
            return all;
        };
        const auto auth = [&](int i) { return "X-AUTH-TOKEN: " + tokens[size_t(i)] + "\r\n"; };
        // The ids carry the client and the round, so client 3 in round 2 sends "c3r2a" and
        // "c3r2b". Frames from another client or an older round would therefore differ in the
        // comparison.
        const auto frames = [](int i, int round) {
            return QStringLiteral(R"([{"Group":{"id":"c%1r%2a"}},{"Group":{"id":"c%1r%2b"}}])").arg(i).arg(round);
        };
        // Signs in fifty different addresses at once, each with its number in it, so every client
        // works as a user of its own.
        QVERIFY(step(
            [](int i) {
                return RawHttp::withBody("POST", "/api/users/authenticate",
                                         "strategy=email&password=pw&email=load" + QByteArray::number(i) + "%40example.org");
            },
            [&](int i, const RawHttp::Answer &a) {
                tokens[size_t(i)] = QJsonDocument::fromJson(a.body).object().value("authentication_token").toString().toUtf8();
                return !tokens[size_t(i)].isEmpty();
            }));
        QVERIFY(step([&](int i) { return RawHttp::withBody("POST", "/api/stories", "story%5Bwidth%5D=600", auth(i)); },
                     [&](int i, const RawHttp::Answer &a) {
                         // Keeps the whole path and not just the id, ready for the requests that
                         // follow.
                         kests[size_t(i)] = "/api/stories/" +
                                            QByteArray::number(QJsonDocument::fromJson(a.body).object().value("id").toInt());
                         return true;
                     }));
        QElapsedTimer timer;
        timer.start();
        int round = 0;
        // Goes on until both are met: three rounds at least, however slow the machine, and three
        // seconds at least, however fast.
        while (round < 3 || timer.elapsed() < 3000) {
            ++round;
            QVERIFY2(step(
                         [&](int i) {
                             const QJsonArray list = QJsonDocument::fromJson(frames(i, round).toUtf8()).array();
                             QByteArray body;
                             // Each frame becomes one form field with its own number, 10000 and
                             // 10001, and its JSON percent-encoded, since quotes and braces can't
                             // stand bare in a form body.
                             for (int f = 0; f < list.size(); ++f)
                                 body += "&story%5Bframes%5D%5B" + QByteArray::number(10000 + f) + "%5D=" +
                                         QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(list[f].toObject()).toJson(QJsonDocument::Compact)));
                             // Every field was added with a leading "&", so the first character is
                             // dropped.
                             return RawHttp::withBody("PUT", kests[size_t(i)], body.mid(1), auth(i));
                         },
                         [](int, const RawHttp::Answer &) { return true; }),
                     "a kest's update was lost");
            // The seed joins client and round: client 7 in round 2 sends picture 7002. It changes
            // every round, so an old picture left in place would be noticed at the end.
            QVERIFY2(step([&](int i) {
                         return RawHttp::withBody("PUT", kests[size_t(i)] + "/frames/1", framePicture(i * 1000 + round),
                                                  auth(i) + "Content-Type: multipart/form-data; boundary=bnd\r\n");
                     },
                          [](int, const RawHttp::Answer &) { return true; }),
                     "a frame picture was lost");
            // Comes after the picture step, so it also shows that saving a picture left the
            // frames' content alone.
            QVERIFY2(step([&](int i) { return RawHttp::get(kests[size_t(i)] + "/frames", auth(i)); },
                          [&](int i, const RawHttp::Answer &a) {
                              const QJsonArray results = QJsonDocument::fromJson(a.body).object().value("results").toArray();
                              const QJsonArray sent = QJsonDocument::fromJson(frames(i, round).toUtf8()).array();
                              if (results.size() != sent.size())
                                  return false;
                              for (int f = 0; f < sent.size(); ++f) {
                                  // The content is JSON inside a text, so it is parsed before
                                  // comparing; the order of keys and the spacing then don't
                                  // matter.
                                  if (QJsonDocument::fromJson(results[f].toObject().value("content").toString().toUtf8()).object() !=
                                      sent[f].toObject())
                                      return false;
                              }
                              return true;
                          }),
                     "frames read back differ");
        }
        // Every kest holds its last frame picture.
        QVERIFY(step([&](int i) { return RawHttp::get(kests[size_t(i)], auth(i)); },
                     [&](int i, const RawHttp::Answer &a) {
                         // The server gives a full address. Its path alone is asked for, on a
                         // separate connection and without a token, as the picture is public.
                         const QUrl picture(QJsonDocument::fromJson(a.body).object().value("image_url").toString());
                         const auto got = ask(RawHttp::get(picture.path().toUtf8()));
                         // round still holds the number of the last round, so the bytes must equal
                         // the picture sent last, exactly as it was encoded.
                         return got && got->body == jpeg(i * 1000 + round);
                     }));
        qInfo("%d clients, %d rounds, %d requests in %lld ms", CLIENTS, round, requests, timer.elapsed());
        // The load must not have brought the process down, not even after its last answer.
        QCOMPARE(process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestServerStress)
#include "tst_serverstress.moc"
