// The local server's own HTTP layer over real sockets: connections kept or
// closed as the peer asks, idle ones and slow heads closed on the clock, the
// open connections capped, bodies bounded before they are held and files
// sent in pieces.
#include "KestroServer.h"
#include "RawHttp.h"
#include "platform/VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;
using kestro::test::RawHttp;

// Drives a KestroServer living in the test's own process through raw sockets, so that it can send
// broken, partial or badly timed requests. init() installs a virtual clock and opens a server on a
// fresh data folder; advance() then moves time while turning the event loop, which lets the
// server's time-outs be tested without waiting for them. Besides the answers, the tests read the
// listener's connection count and its peak of held bytes, which must be reset just before the
// traffic to be measured. Real waiting is still used where bytes have to cross a socket.
class TestServerHttp : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<KestroServer> server;
    // Borrowed: ownership went to Clock::install(), and init() points this at a new clock for each
    // test.
    VirtualClock *clock = nullptr;
    quint16 port = 0;

    // Also called in the middle of a test to swap in other settings. The old server is destroyed
    // before the new one opens the same data folder, and port changes, so clients must connect
    // afterwards.
    void start(const ServerSettings &settings = {})
    {
        server.reset();
        server = std::make_unique<KestroServer>(settings);
        QVERIFY(server->open(dir->filePath("data")));
        port = server->start(0);
        QVERIFY(port);
    }

    // Calls handle() directly, without a socket, so signing in adds nothing to the connection
    // count or the held bytes that a test is about to measure. An answer without a token gives an
    // empty array.
    QByteArray signIn(const QByteArray &email)
    {
        const auto r = server->handle("POST", QUrl(server->origin() + "/api/users/authenticate"), {},
                                      "strategy=email&email=" + QUrl::toPercentEncoding(email) + "&password=pw");
        return QJsonDocument::fromJson(r.body).object().value("authentication_token").toString().toUtf8();
    }

    // Moves the clock in steps, turning the event loop between them.
    void advance(qint64 ms)
    {
        // Small steps let timers fire and their events be handled at about the right virtual time,
        // where one big jump would skip over what happens in between. For 600 ms the steps are
        // 250, 250 and 100.
        for (qint64 done = 0; done < ms; done += 250) {
            clock->advance(qMin<qint64>(250, ms - done));
            RawHttp::turn();
        }
        // A few more turns deliver what the last step set off, such as a close that has to reach
        // the client's socket.
        for (int i = 0; i < 10; ++i)
            RawHttp::turn();
    }

    // Asks on a connection of its own, which shows that the server still serves others after what
    // the test did to it.
    bool answersAGet()
    {
        RawHttp other;
        if (!other.connectTo(port))
            return false;
        const auto answer = other.ask(RawHttp::get("/api"));
        return answer && answer->status == 200;
    }

private Q_SLOTS:
    void init()
    {
        // The clock has to be in place before start() builds the server, so that the server runs
        // on virtual time from its first moment.
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        dir = std::make_unique<QTemporaryDir>();
        start();
    }
    void cleanup()
    {
        // The server goes first because its data folder lies inside dir.
        server.reset();
        dir.reset();
    }

    void connectionKeptOrClosedAsAsked_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("kept");
        QTest::newRow("HTTP/1.1 keeps it") << RawHttp::get("/api") << true;
        QTest::newRow("HTTP/1.1 told to close") << RawHttp::get("/api", "Connection: close\r\n") << false;
        // The header is a list of tokens compared without regard to case, so "Close" counts
        // although it comes second.
        QTest::newRow("close among other tokens") << RawHttp::get("/api", "Connection: TE, Close\r\n") << false;
        QTest::newRow("HTTP/1.0") << QByteArray("GET /api HTTP/1.0\r\n\r\n") << false;
        QTest::newRow("HTTP/1.0 asking to keep it") << QByteArray("GET /api HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                                                    << true;
        // A space inside a header name makes the head malformed, after which the server can't rely
        // on where the next request begins.
        QTest::newRow("an error ends it") << QByteArray("GET /api HTTP/1.1\r\nBad Header: x\r\n\r\n") << false;
        // Without a token this path answers 401, which is a normal reply to a well-formed request
        // and so doesn't end the connection.
        QTest::newRow("a refusal without a body keeps it") << RawHttp::get("/api/users/me") << true;
    }

    void connectionKeptOrClosedAsAsked()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, kept);
        RawHttp client;
        QVERIFY(client.connectTo(port));
        const auto answer = client.ask(request);
        QVERIFY(answer);
        QCOMPARE(answer->header("Connection").toLower(), kept ? QByteArray("keep-alive") : QByteArray("close"));
        if (!kept) {
            QVERIFY(client.waitClosed());
            return;
        }
        // The header alone proves little; a second request answered on the same socket shows that
        // the connection was really kept.
        const auto second = client.ask(RawHttp::get("/api"));
        QVERIFY(second);
        QCOMPARE(second->status, 200);
        QVERIFY(client.isOpen());
    }

    void requestsInOneWriteAnsweredInOrder()
    {
        RawHttp client;
        QVERIFY(client.connectTo(port));
        // The three requests have answers that can be told apart (200, 401 and a picture type), so
        // a swapped order would show in the checks below.
        client.send(RawHttp::get("/api") + RawHttp::get("/api/users/me") + RawHttp::get("/images/missing.png"));
        const auto a = client.read();
        const auto b = client.read();
        const auto c = client.read();
        QVERIFY(a && b && c);
        QCOMPARE(a->status, 200);
        QCOMPARE(b->status, 401);
        QCOMPARE(c->header("Content-Type"), QByteArray("image/png"));
    }

    void expectContinue()
    {
        const QByteArray token = signIn("ann@example.org");
        RawHttp client;
        QVERIFY(client.connectTo(port));
        const QByteArray body = "story%5Bwidth%5D=600";
        // Only the head goes out at first. The body follows once the interim 100 has come, and the
        // final 200 is then a second answer to the same request.
        client.send("POST /api/stories HTTP/1.1\r\nX-AUTH-TOKEN: " + token + "\r\nExpect: 100-continue\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n");
        const auto go = client.read();
        QVERIFY(go);
        QCOMPARE(go->status, 100);
        client.send(body);
        const auto made = client.read();
        QVERIFY(made);
        QCOMPARE(made->status, 200);
    }

    // Each row is a way of keeping a connection waiting, with the time-out that should end it. The
    // limits come from the default settings, so the rows follow when those change.
    void waitingPeersAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("dribbleMs"); // a byte of a head at this spacing; 0: none
        QTest::addColumn<int>("closedAfterMs");
        const ServerSettings defaults;
        QTest::newRow("never a byte") << QByteArray() << 0 << defaults.http.idleTimeoutMs;
        QTest::newRow("idle after an answer") << RawHttp::get("/api") << 0 << defaults.http.idleTimeoutMs;
        QTest::newRow("half a head") << QByteArray("GET /api HTTP/1.1\r\nHo") << 0 << defaults.http.idleTimeoutMs;
        // A byte every 5 s keeps the connection from being idle, so the limit on the whole head
        // has to end this one.
        QTest::newRow("a head a byte at a time") << QByteArray("GET /api HTTP/1.1\r\n") << 5000 << defaults.http.headTimeoutMs;
        QTest::newRow("half a body") << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nContent-Length: 10\r\n\r\nab") << 0
                                     << defaults.http.idleTimeoutMs;
    }

    void waitingPeersAreClosed()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, dribbleMs);
        QFETCH(int, closedAfterMs);
        RawHttp client;
        QVERIFY(client.connectTo(port));
        client.send(sent);
        // Only a head that is complete and has no body owed gets an answer to read here. The half
        // body ends in "ab" and the other partial rows lack the blank line, so they are not waited
        // for.
        if (sent.endsWith("\r\n\r\n"))
            QVERIFY(client.read());
        RawHttp::waitFor([&] { return server->listener().connectionCount() == 1; }, 2000);
        const int step = dribbleMs ? dribbleMs : 1000;
        qint64 waited = 0;
        // Stops short of the limit, checking after each step that the connection is still open.
        // With a limit of 30000 and steps of 5000 the loop ends at 25000, and the advance after it
        // covers the remaining 5000 plus 1000 to spare.
        while (waited + step < closedAfterMs) {
            advance(step);
            waited += step;
            if (dribbleMs)
                client.send("X");
            QVERIFY2(client.isOpen(), qPrintable(QStringLiteral("closed after %1 ms").arg(waited)));
        }
        advance(closedAfterMs - waited + 1000);
        QVERIFY(client.waitClosed(2000));
        QCOMPARE(server->listener().connectionCount(), 0);
        QVERIFY(answersAGet());
    }

    // The time-out runs out just as a request arrives, before the server has
    // read a byte of it: the request is answered, not cut off.
    void aRequestArrivingAtTheTimeOutIsRead()
    {
        RawHttp client;
        QVERIFY(client.connectTo(port));
        QVERIFY(RawHttp::waitFor([&] { return server->listener().connectionCount() == 1; }, 2000));
        // Leaves 1000 ms before the idle limit; the later jump of 2000 ms lands 1000 ms past it.
        advance(ServerSettings().http.idleTimeoutMs - 1000);
        client.send(RawHttp::get("/api"));
        // Pushes the bytes out to the system now. Left in the client's own buffer they would wait
        // for the event loop, and the request would not have arrived before the time-out.
        QVERIFY(client.socket().flush());
        // The clock moves on before the event loop turns again.
        clock->advance(2000);
        const auto answer = client.read();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }

    void openConnectionsAreCapped()
    {
        ServerSettings settings;
        // Exactly filled below by three busy and three idle connections, so the next one to
        // connect forces a choice.
        settings.http.maxConnections = 6;
        start(settings);
        const QByteArray token = signIn("ann@example.org");
        // Connections in the middle of a body are at work, idle ones are not.
        std::vector<std::unique_ptr<RawHttp>> busy, idle;
        for (int i = 0; i < 3; ++i) {
            busy.push_back(std::make_unique<RawHttp>());
            QVERIFY(busy.back()->connectTo(port));
            // Sends 13 of the 20 bytes announced. The missing 7, "%5D=600", are sent at the end of
            // the test to complete the request.
            busy.back()->send("POST /api/stories HTTP/1.1\r\nX-AUTH-TOKEN: " + token + "\r\nContent-Length: 20\r\n\r\nstory%5Bwidth");
        }
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<RawHttp>());
            QVERIFY(idle.back()->connectTo(port));
        }
        // Connecting on the client's side doesn't mean the server has accepted yet, so the test
        // waits until all six are counted.
        QVERIFY(RawHttp::waitFor([&] { return server->listener().connectionCount() == 6; }, 2000));
        // Each newcomer takes an idle one's place (the newcomers stay open).
        std::vector<std::unique_ptr<RawHttp>> newcomers;
        for (int i = 0; i < 3; ++i) {
            newcomers.push_back(std::make_unique<RawHttp>());
            QVERIFY(newcomers.back()->connectTo(port));
            // Once answered, a newcomer is idle too. All three of the first idle ones must still
            // be gone after the loop, so a later newcomer must not push out an earlier one.
            const auto answer = newcomers.back()->ask(RawHttp::get("/api"));
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
            QVERIFY(server->listener().connectionCount() <= 6);
        }
        for (const auto &c : idle)
            QVERIFY(c->waitClosed(2000));
        // With every connection at work a newcomer is told so.
        for (const auto &c : newcomers)
            c->send("POST /api/stories HTTP/1.1\r\nX-AUTH-TOKEN: " + token + "\r\nContent-Length: 20\r\n\r\nstory%5Bwidth");
        // Time for the server to read what they sent.
        RawHttp::waitFor([] { return false; }, 200);
        // A seventh connection while three busy ones and three newcomers are all in the middle of
        // a body: nothing may be closed for it, so it gets a 503.
        RawHttp refused;
        QVERIFY(refused.connectTo(port));
        const auto answer = refused.ask(RawHttp::get("/api"));
        QVERIFY(answer);
        QCOMPARE(answer->status, 503);
        // The connections at work are still answered.
        for (const auto &c : busy) {
            c->send("%5D=600");
            const auto made = c->read();
            QVERIFY(made);
            QCOMPARE(made->status, 200);
        }
    }

    // Checks memory from the sending side: while the reader stalls, the server has to stop reading
    // the file instead of piling it up for the socket. Afterwards the reader takes everything and
    // the content is compared.
    void filesGoOutInPieces()
    {
        // A large public file, and a reader that takes none of it for a while.
        const QByteArray big = [] {
            QByteArray b(8 * 1024 * 1024, '\0');
            // Bytes that vary with their place make pieces out of order show in the comparison: i
            // = 0 gives 0, i = 1 gives 30 (7919 >> 8) and i = 2 gives 61.
            for (qsizetype i = 0; i < b.size(); ++i)
                b[i] = char((i * 7919) >> 8);
            return b;
        }();
        const QString name = "a0123456789abcdef01234567.jpg";
        QFile file(dir->filePath("data/files/assets/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(big);
        file.close();

        QTcpSocket reader;
        // With a bounded buffer Qt stops taking bytes from the system once 16 KB are waiting. The
        // system's buffers then fill up, and the server feels a slow reader.
        reader.setReadBufferSize(16 * 1024);
        reader.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(RawHttp::waitFor([&] { return reader.state() == QAbstractSocket::ConnectedState; }, 2000));
        server->listener().resetPeak();
        reader.write(RawHttp::get("/files/assets/" + name.toLatin1()));
        RawHttp::waitFor([] { return false; }, 300);
        const ServerSettings settings;
        // What the server holds is a piece or two, not the file.
        QVERIFY2(server->listener().peakHeldBytes() < 4 * settings.http.writePiece,
                 qPrintable(QString::number(server->listener().peakHeldBytes())));
        QByteArray got;
        // Zero lifts the limit, so the reader now takes all that comes.
        reader.setReadBufferSize(0);
        QVERIFY(RawHttp::waitFor([&] {
            got += reader.readAll();
            return got.size() >= big.size();
        }, 20000));
        QCOMPARE(got.mid(got.indexOf("\r\n\r\n") + 4), big);
        QVERIFY(server->listener().peakHeldBytes() < 4 * settings.http.writePiece);
    }

    // Each row gives a head, the status that must refuse it and the most the server may hold
    // meanwhile. Refusals that can be decided from the head get the small bound; chunked bodies
    // announce no size, so they may be held up to their limit before they are refused.
    void bodiesAreBoundedBeforeTheyAreHeld_data()
    {
        QTest::addColumn<QByteArray>("head"); // {token} is a valid session
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("held"); // at most, while the body keeps coming
        const ServerSettings s;
        // A few read pieces: room for what is in transit, far below any of the bodies sent.
        const qint64 small = 4 * s.http.readPiece;
        QTest::newRow("800 MB declared, no token")
            << QByteArray("PUT /api/stories/1 HTTP/1.1\r\nContent-Length: 838860800\r\n\r\n") << 401 << small;
        QTest::newRow("chunks without a token")
            << QByteArray("POST /api/stories/1/assets/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 401 << small;
        QTest::newRow("800 MB declared for a picture")
            << QByteArray("PUT /api/stories/1/frames/1 HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\nContent-Length: 838860800\r\n\r\n")
            << 413 << small;
        QTest::newRow("chunks past the picture limit")
            << QByteArray("PUT /api/stories/1/frames/1 HTTP/1.1\r\nX-AUTH-TOKEN: {token}\r\nTransfer-Encoding: chunked\r\n\r\n")
            << 413 << 2 * s.pictureBytes + small;
        QTest::newRow("chunks past the small limit")
            << QByteArray("POST /api/users/authenticate HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 413
            << 2 * s.smallBytes + small;
        // The session is valid but belongs to someone else, so the refusal is 403 rather than 401,
        // and it must come before the body is taken in.
        QTest::newRow("another's kest")
            << QByteArray("PUT /api/stories/1 HTTP/1.1\r\nX-AUTH-TOKEN: {other}\r\nTransfer-Encoding: chunked\r\n\r\n")
            << 403 << small;
    }

    void bodiesAreBoundedBeforeTheyAreHeld()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(qint64, held);
        const QByteArray token = signIn("ann@example.org");
        const QByteArray other = signIn("cy@example.org");
        // Makes a story owned by the first user in the fresh data folder, which is the story 1
        // that the heads name.
        QCOMPARE(server->handle("POST", QUrl(server->origin() + "/api/stories"), {{"X-AUTH-TOKEN", token}}, "story%5Bwidth%5D=600")
                     .status,
                 200);
        head.replace("{token}", token).replace("{other}", other);
        RawHttp client;
        QVERIFY(client.connectTo(port));
        server->listener().resetPeak();
        client.send(head);
        const bool chunked = head.contains("chunked");
        // A chunk starts with its size in hexadecimal: 10000 is 0x10000, or 65536 bytes, which
        // matches the data after it. The closing line break belongs to the chunk.
        const QByteArray piece = chunked ? "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n" : QByteArray(0x10000, 'x');
        qint64 sent = 0;
        // Sending stops once the server has closed; a peer may well send on
        // regardless, so keep at it for the whole of what it meant to send.
        client.stream([&]() -> QByteArray {
            // An empty piece ends the stream, either because 64 MB were sent or because the server
            // closed.
            if (sent >= 64LL * 1024 * 1024 || !client.isOpen())
                return {};
            sent += piece.size();
            return piece;
        });
        // The answer has to be readable even though the client was still sending when it was
        // refused.
        const auto answer = client.read();
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QVERIFY2(server->listener().peakHeldBytes() <= held, qPrintable(QString::number(server->listener().peakHeldBytes())));
        QVERIFY(answersAGet());
    }
};

QTEST_GUILESS_MAIN(TestServerHttp)
#include "tst_serverhttp.moc"
