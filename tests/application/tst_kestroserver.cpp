#include "FormReader.h"
#include "KestroServer.h"
#include "MultipartReader.h"
#include "RenderMaker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

QByteArray jpeg(const QColor &colour, int side = 40)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return out;
}

QByteArray multipart(const QByteArray &boundary, const QList<QPair<QByteArray, QByteArray>> &texts,
                     const QByteArray &fileField, const QByteArray &file)
{
    QByteArray body;
    for (const auto &t : texts)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + t.first + "\"\r\n\r\n" + t.second + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fileField +
            "\"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + boundary + "--";
    return body;
}

} // namespace

class TestKestroServer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<KestroServer> server;

    KestroServer::Reply send(const QByteArray &method, const QString &path, const QByteArray &token = {},
                             const QByteArray &body = {}, const QByteArray &contentType = {})
    {
        Headers headers;
        if (!token.isEmpty())
            headers.append({KestroServer::TOKEN_HEADER, token});
        if (!contentType.isEmpty())
            headers.append({"Content-Type", contentType});
        return server->handle(method, QUrl(server->origin() + path), headers, body);
    }
    QJsonObject object(const KestroServer::Reply &r) { return QJsonDocument::fromJson(r.body).object(); }

    QByteArray signIn(const QString &email, const QString &password = QStringLiteral("pw"))
    {
        const auto r = send("POST", "/api/users/authenticate", {},
                            "strategy=email&token=&device=linux&email=" + QUrl::toPercentEncoding(email) +
                                "&password=" + QUrl::toPercentEncoding(password));
        return object(r).value("authentication_token").toString().toUtf8();
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<KestroServer>();
        QString error;
        QVERIFY2(server->open(dir->filePath("data"), &error), qPrintable(error));
        QVERIFY(server->start(0) != 0);
    }
    void cleanup()
    {
        server.reset();
        dir.reset();
    }

    // ---- the readers of outside input

    void formReader_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("pairs");
        QTest::newRow("plain") << QByteArray("a=1&b=two") << true << QStringList({"a=1", "b=two"});
        QTest::newRow("escapes and plus") << QByteArray("story%5Bwidth%5D=6%2B0&t=a+b") << true
                                          << QStringList({"story[width]=6+0", "t=a b"});
        QTest::newRow("empty value and key only") << QByteArray("token=&x") << true << QStringList({"token=", "x="});
        QTest::newRow("empty pairs skipped") << QByteArray("&&a=1&") << true << QStringList({"a=1"});
        QTest::newRow("utf-8") << QByteArray("n=%C3%A4") << true << QStringList({QString::fromUtf8("n=ä")});
        QTest::newRow("cut escape") << QByteArray("a=%4") << false << QStringList();
        QTest::newRow("bad hex") << QByteArray("a=%zz") << false << QStringList();
        QTest::newRow("escape at the end of a key") << QByteArray("%=1") << false << QStringList();
        QTest::newRow("nothing") << QByteArray() << true << QStringList();
    }

    void formReader()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QStringList, pairs);
        const FormReader::Result r = FormReader::read(body);
        QCOMPARE(r.ok, ok);
        QStringList got;
        for (const auto &f : r.fields)
            got << f.first + "=" + f.second;
        QCOMPARE(got, pairs);
    }

    void formReaderBoundsTheFieldCount()
    {
        QByteArray many;
        for (int i = 0; i <= FormReader::MAX_FIELDS; ++i)
            many += "a=1&";
        QVERIFY(!FormReader::read(many).ok);
    }

    void multipartReader_data()
    {
        const QByteArray good = multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", "BYTES");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("the app's body") << QByteArray("multipart/form-data; boundary=bnd") << good << true;
        QTest::newRow("quoted boundary") << QByteArray("multipart/form-data; boundary=\"bnd\"") << good << true;
        QTest::newRow("other type") << QByteArray("text/plain; boundary=bnd") << good << false;
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << good << false;
        QTest::newRow("boundary too long") << QByteArray("multipart/form-data; boundary=" + QByteArray(71, 'b'))
                                           << good << false;
        QTest::newRow("wrong boundary") << QByteArray("multipart/form-data; boundary=xyz") << good << false;
        QTest::newRow("cut in a part") << QByteArray("multipart/form-data; boundary=bnd") << good.left(good.size() / 2)
                                       << false;
        QTest::newRow("no closing") << QByteArray("multipart/form-data; boundary=bnd") << good.chopped(2) << false;
        QTest::newRow("part without headers end")
            << QByteArray("multipart/form-data; boundary=bnd")
            << QByteArray("--bnd\r\nContent-Disposition: form-data; name=\"a\"\r\nvalue\r\n--bnd--") << false;
        QTest::newRow("part without a name")
            << QByteArray("multipart/form-data; boundary=bnd")
            << QByteArray("--bnd\r\nContent-Type: text/plain\r\n\r\nv\r\n--bnd--") << false;
        QTest::newRow("garbage after boundary")
            << QByteArray("multipart/form-data; boundary=bnd") << QByteArray("--bndXX\r\n") << false;
        QTest::newRow("empty body") << QByteArray("multipart/form-data; boundary=bnd") << QByteArray() << false;
    }

    void multipartReader()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        const MultipartReader::Result r = MultipartReader::read(contentType, body);
        QCOMPARE(r.ok, ok);
        if (!ok) {
            QVERIFY(r.parts.isEmpty());
            return;
        }
        QCOMPARE(r.text("asset[uid]"), QStringLiteral("U1"));
        QCOMPARE(r.text("Filename"), QString());
        const MultipartReader::Part *file = r.part("asset[asset]");
        QVERIFY(file && file->isFile);
        QCOMPARE(file->data, QByteArray("BYTES"));
        QCOMPARE(r.text("Upload"), QStringLiteral("Submit Query"));
    }

    // A file is a part with a filename parameter; only a file loses the line
    // end the app adds after its bytes.
    void multipartReaderTellsFilesByTheirParameter_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("the app's file") << QByteArray("form-data; name=\"f\"; filename=\"file\"") << true << "file"
                                        << QByteArray("J");
        QTest::newRow("empty file name") << QByteArray("form-data; name=\"f\"; filename=\"\"") << true << ""
                                         << QByteArray("J");
        QTest::newRow("unquoted, any case") << QByteArray("form-data; name=f; FileName = y") << true << "y"
                                            << QByteArray("J");
        QTest::newRow("text named like a parameter") << QByteArray("form-data; name=\"a filename=b\"") << false << ""
                                                     << QByteArray("J\r\n");
        QTest::newRow("another parameter ending so") << QByteArray("form-data; name=\"t\"; x-filename=b") << false
                                                     << "" << QByteArray("J\r\n");
    }

    void multipartReaderTellsFilesByTheirParameter()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(bool, isFile);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, data);
        const QByteArray body = "--bnd\r\nContent-Disposition: " + disposition + "\r\n\r\nJ\r\n\r\n--bnd--";
        const MultipartReader::Result r = MultipartReader::read("multipart/form-data; boundary=bnd", body);
        QVERIFY(r.ok);
        QCOMPARE(r.parts.size(), 1);
        QCOMPARE(r.parts[0].isFile, isFile);
        QCOMPARE(r.parts[0].fileName, fileName);
        QCOMPARE(r.parts[0].data, data);
    }

    // ---- accounts and access

    void accounts()
    {
        const QByteArray ann = signIn("ann@example.org", "secret");
        QVERIFY(!ann.isEmpty());
        // The same address with another password is refused; with its own it signs in again.
        QVERIFY(signIn("ann@example.org", "wrong").isEmpty());
        QCOMPARE(send("POST", "/api/users/authenticate", {}, "strategy=email&email=ann%40example.org&password=x").status, 401);
        const QByteArray again = signIn("ann@example.org", "secret");
        QVERIFY(!again.isEmpty() && again != ann);
        const QJsonObject me = object(send("GET", "/api/users/me", again));
        QCOMPARE(me.value("sign_in_count").toInt(), 2);
        QCOMPARE(me.value("email").toString(), QStringLiteral("ann@example.org"));
        QVERIFY(!me.contains("authentication_token"));

        QCOMPARE(send("GET", "/api/users/me").status, 401);
        QCOMPARE(send("GET", "/api/users/me", "made-up").status, 401);
        QCOMPARE(send("GET", "/api/users/sign_out", ann).status, 200);
        QCOMPARE(send("GET", "/api/users/me", ann).status, 401);
        QCOMPARE(send("GET", "/api/users/me", again).status, 200);

        // Tokens are kept only as hashes.
        QFile db(dir->filePath("data/kestro.sqlite"));
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(!db.readAll().contains(again));
    }

    void resetLinks()
    {
        signIn("bo@example.org", "old");
        QCOMPARE(send("POST", "/api/users/reset_password", {}, "email=bo%40example.org").status, 200);
        QCOMPARE(send("POST", "/api/users/reset_password", {}, "email=nobody%40example.org").status, 200);
        QFile outbox(dir->filePath("data/outbox.txt"));
        QVERIFY(outbox.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(outbox.readAll()).trimmed();
        QVERIFY(!line.contains("nobody"));
        const QString token = line.section("token=", 1);
        QVERIFY(!token.isEmpty());
        QCOMPARE(send("POST", "/api/users/reset_confirm", {}, "token=wrong").status, 422);
        const auto confirmed = send("POST", "/api/users/reset_confirm", {}, "token=" + QUrl::toPercentEncoding(token));
        QCOMPARE(confirmed.status, 200);
        const QByteArray session = object(confirmed).value("authentication_token").toString().toUtf8();
        QCOMPARE(send("PUT", "/api/users/me", session, "user%5Bpassword%5D=new").status, 200);
        QVERIFY(!signIn("bo@example.org", "new").isEmpty());
        // A link works once.
        QCOMPARE(send("POST", "/api/users/reset_confirm", {}, "token=" + QUrl::toPercentEncoding(token)).status, 422);
    }

    void anotherUsersTokenIsRefused()
    {
        const QByteArray ann = signIn("ann@example.org");
        const QByteArray cy = signIn("cy@example.org");
        const auto made = send("POST", "/api/stories", ann, "story%5Bparent_id%5D=&story%5Bwidth%5D=600&story%5Bheight%5D=600");
        const int id = object(made).value("id").toInt();
        QVERIFY(id > 0);
        const QString story = QStringLiteral("/api/stories/%1").arg(id);
        QCOMPARE(send("GET", story, cy).status, 200); // kests are public to read
        QCOMPARE(send("PUT", story, cy, "story%5Bframes%5D%5B10000%5D=%7B%7D").status, 403);
        QCOMPARE(send("DELETE", story, cy).status, 403);
        const QByteArray type = "multipart/form-data; boundary=bnd";
        QCOMPARE(send("PUT", story + "/frames/1", cy, multipart("bnd", {}, "frame[image]", jpeg(Qt::red)), type).status, 403);
        QCOMPARE(send("POST", story + "/assets/", cy, multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", jpeg(Qt::red)), type).status,
                 403);
        QCOMPARE(send("PUT", QStringLiteral("/api/users/%1").arg(object(send("GET", "/api/users/me", ann)).value("id").toInt()), cy,
                      "user%5Busername%5D=evil")
                     .status,
                 403);
        // An asset uid belongs to whoever uploaded it first.
        QCOMPARE(send("POST", story + "/assets/", ann, multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", jpeg(Qt::red)), type).status,
                 200);
        const auto cyStory = send("POST", "/api/stories", cy, "story%5Bwidth%5D=600&story%5Bheight%5D=600");
        const QString cyPath = QStringLiteral("/api/stories/%1").arg(object(cyStory).value("id").toInt());
        QCOMPARE(send("POST", cyPath + "/assets/", cy, multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", jpeg(Qt::blue)), type).status,
                 403);
        QCOMPARE(send("PUT", story, ann, "story%5Bframes%5D%5B10000%5D=%7B%7D").status, 200);
    }

    void uploadsAreNamedByTheServer_data()
    {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<int>("status");
        QTest::newRow("plain") << QByteArray("0F8FAD5B-D9CB-469F") << 200;
        QTest::newRow("climbing") << QByteArray("../../kestro") << 422;
        QTest::newRow("slash") << QByteArray("a/b") << 422;
        QTest::newRow("empty") << QByteArray() << 422;
        QTest::newRow("quote") << QByteArray("a'); DROP TABLE assets; --") << 422;
    }

    void uploadsAreNamedByTheServer()
    {
        QFETCH(QByteArray, uid);
        QFETCH(int, status);
        const QByteArray token = signIn("ann@example.org");
        const int id = object(send("POST", "/api/stories", token, "story%5Bwidth%5D=600")).value("id").toInt();
        const auto r = send("POST", QStringLiteral("/api/stories/%1/assets/").arg(id), token,
                            multipart("bnd", {{"asset[uid]", uid}, {"asset[asset_type]", "image"}}, "asset[asset]",
                                      jpeg(Qt::red)),
                            "multipart/form-data; boundary=bnd");
        QCOMPARE(r.status, status);
        const QStringList stored = QDir(dir->filePath("data/files/assets")).entryList(QDir::Files);
        QCOMPARE(stored.size(), status == 200 ? 1 : 0);
        if (status == 200) {
            QVERIFY(stored[0].startsWith('a') && stored[0].endsWith(".jpg"));
            const QString url = object(r).value("asset_url").toString();
            QCOMPARE(send("GET", QUrl(url).path()).body, jpeg(Qt::red));
        }
        QVERIFY(QFile::exists(dir->filePath("data/kestro.sqlite")));
    }

    void dataOutlivesARestart()
    {
        const QByteArray token = signIn("ann@example.org", "pw1");
        send("POST", "/api/stories", token, "story%5Bwidth%5D=320&story%5Bheight%5D=240");
        server.reset();
        server = std::make_unique<KestroServer>();
        QVERIFY(server->open(dir->filePath("data")));
        QVERIFY(server->start(0));
        QCOMPARE(send("GET", "/api/users/me", token).status, 200);
        QVERIFY(signIn("ann@example.org", "pw2").isEmpty());
        const QJsonArray list = object(send("GET", "/api/stories?page=1&per=18", token)).value("results").toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].toObject().value("width").toInt(), 320);
    }

    void filesNeverServedOutsideTheDataDirectory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/files/frames/../kestro.sqlite";
        QTest::newRow("encoded dot dot") << "/files/frames/%2E%2E/kestro.sqlite";
        QTest::newRow("encoded slash") << "/files/frames/..%2Fkestro.sqlite";
        QTest::newRow("unknown kind") << "/files/kestro.sqlite";
        QTest::newRow("outbox") << "/files/../outbox.txt";
        QTest::newRow("absolute") << "/files/frames/%2Fetc%2Fpasswd";
        QTest::newRow("other extension") << "/files/frames/s1_f1.sqlite";
        QTest::newRow("link out") << "/files/frames/link.jpg";
        QTest::newRow("api dot dot") << "/api/stories/%2E%2E";
        QTest::newRow("api empty segment") << "/api/stories//frames";
    }

    void filesNeverServedOutsideTheDataDirectory()
    {
        QFETCH(QString, path);
        QFile::link("/etc/hostname", dir->filePath("data/files/frames/link.jpg"));
        const auto r = send("GET", path, signIn("ann@example.org"));
        QVERIFY2(r.status == 404 || r.status == 400, qPrintable(QString::number(r.status)));
        QVERIFY(!r.body.contains("CREATE TABLE"));
    }

    void shapesAreDocumentsTheAppReads()
    {
        const QByteArray token = signIn("ann@example.org");
        const QJsonArray list = object(send("GET", "/api/packages/1/shapes", token)).value("results").toArray();
        QVERIFY(list.size() >= 3);
        for (const QJsonValue &entry : list) {
            const auto r = send("GET", "/api/shapes/" + entry.toObject().value("name").toString() + "/content?v=2", token);
            QCOMPARE(r.status, 200);
            const QJsonObject doc = QJsonDocument::fromJson(r.body).object();
            QCOMPARE(doc.value("content").toObject().value("component").toObject().value("name").toString(),
                     entry.toObject().value("name").toString());
            QVERIFY(doc.value("content").toObject().value("component").toObject().value("Shape").isObject());
        }
        QCOMPARE(send("GET", "/api/shapes/Nope/content", token).status, 404);
    }

    void renderMakerFiles()
    {
        QList<QImage> frames;
        for (const QColor &c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(c);
            frames << image;
        }
        const QByteArray gif = RenderMaker::makeGif(frames, 40);
        QBuffer buffer;
        buffer.setData(gif);
        QImageReader reader(&buffer, "gif");
        QCOMPARE(reader.imageCount(), 3);
        QCOMPARE(reader.size(), QSize(64, 48));
        const QImage poster = RenderMaker::makePoster(frames, 2);
        QCOMPARE(poster.size(), QSize(128, 96));
        QCOMPARE(poster.pixelColor(70, 10), QColor(Qt::green));
        QCOMPARE(poster.pixelColor(70, 60), QColor(Qt::white));
        const QString video = dir->filePath("v.mp4");
        QString why;
        QVERIFY2(RenderMaker::makeMp4(frames, 40, video, &why), qPrintable(why));
        const RenderMaker::VideoInfo info = RenderMaker::probeVideo(video);
        QVERIFY(info.ok);
        QCOMPARE(info.width, 64);
        QCOMPARE(info.height, 48);
        QCOMPARE(info.frames, 3);
        QVERIFY(!RenderMaker::makeMp4({}, 40, video));
    }

    void executableListensOnLoopbackAndPrintsItsPort()
    {
        QProcess process;
        process.start(QStringLiteral(KESTRO_SERVER_PATH), {"--port", "0", "--data", dir->filePath("proc")});
        QVERIFY(process.waitForStarted());
        QVERIFY(process.waitForReadyRead(10000));
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        QVERIFY2(line.startsWith("kestro-server listening on http://127.0.0.1:"), qPrintable(line));
        const QUrl api(line.section(' ', -1));
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(api)));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(QJsonDocument::fromJson(reply->readAll()).object().contains("ios_version"));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(QFile::exists(dir->filePath("proc/kestro.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TestKestroServer)
#include "tst_kestroserver.moc"
