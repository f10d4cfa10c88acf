/*
 * Runs a Kestro server inside the test process on a temporary data directory and checks its
 * replies, its stored files and its database, along with the form reader, multipart reader,
 * sign-in throttle and render maker on their own. Most tests sign a user in, build a kest through
 * the same HTTP routes a client would use, send one request and compare the status and what can be
 * read back. Requests go straight to the server object through a blocking helper; a few tests use
 * the asynchronous entry point or start the real executable. Each test, and each row of a
 * data-driven test, gets a new directory, server and virtual clock, so nothing carries over
 * between them.
 */
#include "FormReader.h"
#include "KestroServer.h"
#include "MultipartReader.h"
#include "RenderMaker.h"
#include "SignInThrottle.h"
#include "platform/VirtualClock.h"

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
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Encodes a picture of one flat colour in memory. Tests compare served bytes with a second call
// using the same arguments, so they rely on the encoder giving the same bytes for the same input.
QByteArray encoded(const QSize &size, const QColor &colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    // The buffer has to be open for writing before the image is saved; what is written lands in
    // out, which the buffer only points to and so must outlive it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QByteArray jpeg(const QColor &colour, int side = 40)
{
    return encoded(QSize(side, side), colour, "JPEG");
}

QByteArray png(int width, int height)
{
    return encoded(QSize(width, height), Qt::green, "PNG");
}

// A GIF's header and nothing of a picture: it claims its size alone.
QByteArray gifHeader(int width, int height)
{
    QByteArray out = "GIF89a";
    for (int side : {width, height}) {
        // GIF stores each side as two bytes, low byte first: 4000 is 0x0FA0 and goes out as A0 0F,
        // 3000 is 0x0BB8 and goes out as B8 0B.
        out += char(side & 0xff);
        out += char(side >> 8);
    }
    // The length is given because the literal holds zero bytes; without it the array would end at
    // the first of them.
    out += QByteArray("\x80\x00\x00", 3);
    // Six bytes of signature, four of size and these three make 13, so 22 zero bytes bring the
    // header to 35.
    out.append(QByteArray(35 - out.size(), '\0'));
    return out;
}

// Its boundary must be the one passed to multipart() for the body, or the reader finds no part.
const QByteArray MULTIPART = "multipart/form-data; boundary=bnd";

// Builds a form body in the app's layout: the text fields in order, then one file, then a fixed
// Upload field and the closing boundary. Names and values are put in unescaped, so a quote or the
// boundary inside them would change the structure.
QByteArray multipart(const QByteArray &boundary, const QList<QPair<QByteArray, QByteArray>> &texts,
                     const QByteArray &fileField, const QByteArray &file)
{
    QByteArray body;
    for (const auto &t : texts)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + t.first + "\"\r\n\r\n" + t.second + "\r\n";
    // The file's bytes are followed by two line ends: one is the extra that the app adds and the
    // reader must drop, the other belongs to the boundary that follows.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fileField +
            "\"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n\r\n";
    // The body ends right after the closing dashes with no line end, so cutting two bytes off it
    // turns the closing boundary into an ordinary one.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + boundary + "--";
    return body;
}

} // namespace

// The slots are the tests, run by Qt Test; a slot whose name ends in _data fills the table for the
// slot of the same name and runs before init(), so it can't use the server or the directory. The
// helpers above the slots are private and not run as tests.
class TestKestroServer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Works on files inside dir, so it must be destroyed before the directory is.
    std::unique_ptr<KestroServer> server;
    // Points to the clock handed over to Clock::install and does not own it. Tests move time
    // forward through it.
    VirtualClock *clock = nullptr;

    // Replaces the server with another one on the same data, as if the program were started again.
    // A failed check here only leaves this helper, and the calling test runs on.
    void restart(const ServerSettings &settings = {})
    {
        // Destroys the old server first; assigning directly would build the new one while the old
        // one still held the data.
        server.reset();
        server = std::make_unique<KestroServer>(settings);
        QVERIFY(server->open(dir->filePath("data")));
        // Port 0 lets the system pick a free port, which may differ from the one before, so URLs
        // must be built from origin() after each restart.
        QVERIFY(server->start(0));
    }

    // A kest of ann's: two frames, the first one's picture, an asset and a
    // render not started; its path under the API.
    QString annsKest(const QByteArray &ann, QString *renderUid = nullptr)
    {
        // The %5B and %5D in these bodies are the escaped brackets of field names such as
        // story[width].
        const int id = object(send("POST", "/api/stories", ann, "story%5Bwidth%5D=600&story%5Bheight%5D=600")).value("id").toInt();
        const QString path = QStringLiteral("/api/stories/%1").arg(id);
        // Two numbered frame fields give the kest two frames, the first holding {"Group":{}} and
        // the second {}.
        send("PUT", path, ann, "story%5Bframes%5D%5B10000%5D=%7B%22Group%22%3A%7B%7D%7D&story%5Bframes%5D%5B10001%5D=%7B%7D");
        // Pictures are addressed by position in the path, here 1 for the first frame, not by the
        // 10000 used in the field name.
        send("PUT", path + "/frames/1", ann, multipart("bnd", {}, "frame[image]", jpeg(Qt::red)), MULTIPART);
        // The uid is fixed at U1. As a uid belongs to its first uploader, another user can't use
        // U1 once this has run.
        send("POST", path + "/assets/", ann, multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", jpeg(Qt::blue)),
             MULTIPART);
        // This creates a render record only; a later PUT with status 1 starts the work.
        const QJsonObject render = object(send("POST", path + "/renders/", ann, "render%5Brender_type%5D=gif"));
        if (renderUid)
            *renderUid = render.value("uid").toString();
        // The path comes without the origin, ready to be passed to send() or extended with a
        // subroute.
        return path;
    }

    // What a kest is, as its readers see it: its record, its frames, its
    // first frame's picture and its newest render.
    QByteArray kestState(const QString &path, const QByteArray &token)
    {
        // Returns one byte string that tests take before and after a request and compare, so a
        // change in any of the pieces shows up as a difference.
        const QJsonObject story = object(send("GET", path, token));
        // The record holds a full URL, while send() adds the origin itself, so only the path is
        // passed on. No token is sent: pictures are served without one.
        const QByteArray picture = send("GET", QUrl(story.value("image_url").toString()).path()).body;
        return QJsonDocument(story).toJson() + send("GET", path + "/frames", token).body + picture.toHex() +
               send("GET", path + "/renders/", token).body;
    }

    // Sends one request and waits for the reply. An empty token or content type leaves that header
    // out altogether, so a call without a token is a request from someone not signed in.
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
    // A body that isn't a JSON object gives an empty object, whose values read as 0 or an empty
    // string. A refused creation therefore shows as id 0 and a refused sign-in as an empty token.
    QJsonObject object(const KestroServer::Reply &r) { return QJsonDocument::fromJson(r.body).object(); }

    // Returns the session token, or an empty array if the sign-in is refused. An address not seen
    // before gets an account with the given password, so the first call for a user also signs that
    // user up.
    QByteArray signIn(const QString &email, const QString &password = QStringLiteral("pw"))
    {
        const auto r = send("POST", "/api/users/authenticate", {},
                            "strategy=email&token=&device=linux&email=" + QUrl::toPercentEncoding(email) +
                                "&password=" + QUrl::toPercentEncoding(password));
        return object(r).value("authentication_token").toString().toUtf8();
    }

private Q_SLOTS:
    // Runs before each test and before each row of a table, so a row never sees what another one
    // stored.
    void init()
    {
        // The clock is installed before the server is built, so the server runs on virtual time
        // from the start: time stands still unless a test advances it.
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<KestroServer>();
        QString error;
        // The error text is passed out of open() and shown if opening the data fails.
        QVERIFY2(server->open(dir->filePath("data"), &error), qPrintable(error));
        QVERIFY(server->start(0) != 0);
    }
    // Runs after each test, also after a failed one.
    void cleanup()
    {
        // The server goes first because its database and files lie in the directory, which is
        // deleted with dir.
        server.reset();
        dir.reset();
    }

    // ---- the readers of outside input

    void formReader_data()
    {
        // The expected pairs are written as decoded key=value strings in the order they stand in
        // the body; a refused body expects none.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("pairs");
        QTest::newRow("plain") << QByteArray("a=1&b=two") << true << QStringList({"a=1", "b=two"});
        // An escaped %2B stays a plus sign while a bare + becomes a space, so the value 6%2B0
        // reads as 6+0 and a+b reads as "a b".
        QTest::newRow("escapes and plus") << QByteArray("story%5Bwidth%5D=6%2B0&t=a+b") << true
                                          << QStringList({"story[width]=6+0", "t=a b"});
        // A key without an equals sign counts as a field with an empty value, just like one with
        // nothing after the sign.
        QTest::newRow("empty value and key only") << QByteArray("token=&x") << true << QStringList({"token=", "x="});
        QTest::newRow("empty pairs skipped") << QByteArray("&&a=1&") << true << QStringList({"a=1"});
        QTest::newRow("utf-8") << QByteArray("n=%C3%A4") << true << QStringList({QString::fromUtf8("n=ä")});
        QTest::newRow("cut escape") << QByteArray("a=%4") << false << QStringList();
        QTest::newRow("bad hex") << QByteArray("a=%zz") << false << QStringList();
        // The body is split at & and = before it is decoded, so here the key is a lone % with no
        // hex digits after it.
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
        // This runs for refused bodies as well, where the list must be empty: fields read before
        // the broken one are not handed out.
        QCOMPARE(got, pairs);
    }

    void formReaderBoundsTheFieldCount()
    {
        QByteArray many;
        // The loop includes MAX_FIELDS itself, giving one field more than allowed. The trailing &
        // adds none, since empty pairs are skipped.
        for (int i = 0; i <= FormReader::MAX_FIELDS; ++i)
            many += "a=1&";
        QVERIFY(!FormReader::read(many).ok);
    }

    // Each row pairs a content type with a body. The rows differ from the good request in one
    // respect at a time, or use a small body written out by hand to break one rule of the format.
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
        // MIME allows a boundary of at most 70 characters, and this one has 71.
        QTest::newRow("boundary too long") << QByteArray("multipart/form-data; boundary=" + QByteArray(71, 'b'))
                                           << good << false;
        QTest::newRow("wrong boundary") << QByteArray("multipart/form-data; boundary=xyz") << good << false;
        // Half of the body ends inside a part, with no boundary after it.
        QTest::newRow("cut in a part") << QByteArray("multipart/form-data; boundary=bnd") << good.left(good.size() / 2)
                                       << false;
        // Dropping the last two bytes removes the closing dashes, so the body ends in a boundary
        // that promises another part.
        QTest::newRow("no closing") << QByteArray("multipart/form-data; boundary=bnd") << good.chopped(2) << false;
        // There is no empty line between the header and the value, so it can't be told where the
        // headers stop.
        QTest::newRow("part without headers end")
            << QByteArray("multipart/form-data; boundary=bnd")
            << QByteArray("--bnd\r\nContent-Disposition: form-data; name=\"a\"\r\nvalue\r\n--bnd--") << false;
        QTest::newRow("part without a name")
            << QByteArray("multipart/form-data; boundary=bnd")
            << QByteArray("--bnd\r\nContent-Type: text/plain\r\n\r\nv\r\n--bnd--") << false;
        // What follows a boundary must be a line end or the two closing dashes, not more letters.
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
            // A refused body gives no parts at all, even if some were complete before the error.
            QVERIFY(r.parts.isEmpty());
            return;
        }
        QCOMPARE(r.text("asset[uid]"), QStringLiteral("U1"));
        // Asking for a field that isn't there gives an empty string rather than an error.
        QCOMPARE(r.text("Filename"), QString());
        // part() returns a pointer that is null when no part has the name, so it is tested before
        // its members are read.
        const MultipartReader::Part *file = r.part("asset[asset]");
        QVERIFY(file && file->isFile);
        // The body held BYTES followed by two line ends, and neither of them may remain in the
        // data.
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
        // The parameter decides, not its value: an empty file name still makes the part a file.
        QTest::newRow("empty file name") << QByteArray("form-data; name=\"f\"; filename=\"\"") << true << ""
                                         << QByteArray("J");
        // The parameter's name is matched without regard to case, blanks around the equals sign
        // are allowed and the value needs no quotes.
        QTest::newRow("unquoted, any case") << QByteArray("form-data; name=f; FileName = y") << true << "y"
                                            << QByteArray("J");
        // The text filename=b stands inside the quoted name, so it is part of a value and not a
        // parameter.
        QTest::newRow("text named like a parameter") << QByteArray("form-data; name=\"a filename=b\"") << false << ""
                                                     << QByteArray("J\r\n");
        // A parameter's whole name has to match; ending in filename is not enough.
        QTest::newRow("another parameter ending so") << QByteArray("form-data; name=\"t\"; x-filename=b") << false
                                                     << "" << QByteArray("J\r\n");
    }

    void multipartReaderTellsFilesByTheirParameter()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(bool, isFile);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, data);
        // The line end just before the boundary belongs to the boundary, which leaves J and one
        // line end as the data. A file then loses that line end and gives J, while a text part
        // keeps it.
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
        // The address is new in this empty directory, so this call creates the account and fixes
        // its password.
        const QByteArray ann = signIn("ann@example.org", "secret");
        QVERIFY(!ann.isEmpty());
        // The same address with another password is refused; with its own it signs in again.
        QVERIFY(signIn("ann@example.org", "wrong").isEmpty());
        QCOMPARE(send("POST", "/api/users/authenticate", {}, "strategy=email&email=ann%40example.org&password=x").status, 401);
        const QByteArray again = signIn("ann@example.org", "secret");
        // Each sign-in opens a session of its own; the first token is still valid and is used
        // again below.
        QVERIFY(!again.isEmpty() && again != ann);
        const QJsonObject me = object(send("GET", "/api/users/me", again));
        // The count is 2 although four attempts were made, because the two with wrong passwords
        // don't count.
        QCOMPARE(me.value("sign_in_count").toInt(), 2);
        QCOMPARE(me.value("email").toString(), QStringLiteral("ann@example.org"));
        // The user record must not give the token back; it is handed out in the sign-in reply.
        QVERIFY(!me.contains("authentication_token"));

        QCOMPARE(send("GET", "/api/users/me").status, 401);
        QCOMPARE(send("GET", "/api/users/me", "made-up").status, 401);
        // Signing out ends the one session whose token was sent. The other session of the same
        // user stays open, as the last of these checks shows.
        QCOMPARE(send("GET", "/api/users/sign_out", ann).status, 200);
        QCOMPARE(send("GET", "/api/users/me", ann).status, 401);
        QCOMPARE(send("GET", "/api/users/me", again).status, 200);

        // Tokens are kept only as hashes.
        QFile db(dir->filePath("data/kestro.sqlite"));
        QVERIFY(db.open(QIODevice::ReadOnly));
        // Searches the raw bytes of the database file for a token that is still valid, so a copy
        // stored in any table or column would be found.
        QVERIFY(!db.readAll().contains(again));
    }

    void resetLinks()
    {
        signIn("bo@example.org", "old");
        QCOMPARE(send("POST", "/api/users/reset_password", {}, "email=bo%40example.org").status, 200);
        // An unknown address gets the same status as a known one, so the reply does not tell
        // whether an account exists.
        QCOMPARE(send("POST", "/api/users/reset_password", {}, "email=nobody%40example.org").status, 200);
        QFile outbox(dir->filePath("data/outbox.txt"));
        QVERIFY(outbox.open(QIODevice::ReadOnly));
        // Just one request had an account behind it, so the whole file is a single line.
        const QString line = QString::fromUtf8(outbox.readAll()).trimmed();
        QVERIFY(!line.contains("nobody"));
        // The link is the address the app takes as its reset link.
        QVERIFY2(line.contains(" kestro://reset/"), qPrintable(line));
        // Takes everything after the link's prefix, which is the token itself.
        const QString token = line.section("kestro://reset/", 1);
        QVERIFY(!token.isEmpty());
        QCOMPARE(send("POST", "/api/users/reset_confirm", {}, "token=wrong").status, 422);
        const auto confirmed = send("POST", "/api/users/reset_confirm", {}, "token=" + QUrl::toPercentEncoding(token));
        QCOMPARE(confirmed.status, 200);
        // Confirming the link signs the user in, and that session may set a new password without
        // giving the old one.
        const QByteArray session = object(confirmed).value("authentication_token").toString().toUtf8();
        QCOMPARE(send("PUT", "/api/users/me", session, "user%5Bpassword%5D=new").status, 200);
        QVERIFY(!signIn("bo@example.org", "new").isEmpty());
        // A link works once.
        QCOMPARE(send("POST", "/api/users/reset_confirm", {}, "token=" + QUrl::toPercentEncoding(token)).status, 422);
    }

    // Ann owns the kest and cy tries each kind of write on it, then on ann's account. A known user
    // without the right gets 403, unlike the 401 for a request with no valid session.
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
        // This refused upload must not claim the uid: ann uploads under the same U1 further down
        // and is accepted.
        QCOMPARE(send("POST", story + "/assets/", cy, multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", jpeg(Qt::red)), type).status,
                 403);
        QCOMPARE(send("PUT", QStringLiteral("/api/users/%1").arg(object(send("GET", "/api/users/me", ann)).value("id").toInt()), cy,
                      "user%5Busername%5D=evil")
                     .status,
                 403);
        // An asset uid belongs to whoever uploaded it first.
        QCOMPARE(send("POST", story + "/assets/", ann, multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", jpeg(Qt::red)), type).status,
                 200);
        // Cy now uploads into a kest of cy's own, so the refusal that follows can come only from
        // the uid being ann's.
        const auto cyStory = send("POST", "/api/stories", cy, "story%5Bwidth%5D=600&story%5Bheight%5D=600");
        const QString cyPath = QStringLiteral("/api/stories/%1").arg(object(cyStory).value("id").toInt());
        QCOMPARE(send("POST", cyPath + "/assets/", cy, multipart("bnd", {{"asset[uid]", "U1"}}, "asset[asset]", jpeg(Qt::blue)), type).status,
                 403);
        // Shows that the update refused to cy is valid in itself and passes with the owner's
        // token.
        QCOMPARE(send("PUT", story, ann, "story%5Bframes%5D%5B10000%5D=%7B%7D").status, 200);
    }

    // The uid is sent by the client, so the rows try values that would be harmful as part of a
    // path or an SQL statement.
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
        // Looks into the folder itself, as a refused upload must leave no file behind even when
        // the reply is right.
        const QStringList stored = QDir(dir->filePath("data/files/assets")).entryList(QDir::Files);
        QCOMPARE(stored.size(), status == 200 ? 1 : 0);
        if (status == 200) {
            // The accepted uid begins with 0 while the stored name begins with a, so the name on
            // disk isn't the uid.
            QVERIFY(stored[0].startsWith('a') && stored[0].endsWith(".jpg"));
            const QString url = object(r).value("asset_url").toString();
            // Files are fetched without a token, and the bytes must come back exactly as uploaded.
            QCOMPARE(send("GET", QUrl(url).path()).body, jpeg(Qt::red));
        }
        QVERIFY(QFile::exists(dir->filePath("data/kestro.sqlite")));
    }

    // The session, the password and the kest must all come from disk, since the second server is a
    // new object that shares just the directory with the first.
    void dataOutlivesARestart()
    {
        const QByteArray token = signIn("ann@example.org", "pw1");
        send("POST", "/api/stories", token, "story%5Bwidth%5D=320&story%5Bheight%5D=240");
        server.reset();
        server = std::make_unique<KestroServer>();
        QVERIFY(server->open(dir->filePath("data")));
        QVERIFY(server->start(0));
        QCOMPARE(send("GET", "/api/users/me", token).status, 200);
        // If the account had been lost, this would sign up a new one with pw2 and return a token;
        // an empty result shows that the old password is still known.
        QVERIFY(signIn("ann@example.org", "pw2").isEmpty());
        const QJsonArray list = object(send("GET", "/api/stories?page=1&per=18", token)).value("results").toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].toObject().value("width").toInt(), 320);
    }

    // The rows try to reach the database, the outbox and system files through plain and escaped
    // dots and slashes, a wrong folder, a wrong extension and a symbolic link.
    void filesNeverServedOutsideTheDataDirectory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/files/frames/../kestro.sqlite";
        // %2E is an escaped dot and %2F an escaped slash, so these paths look harmless until they
        // are decoded.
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
        // Puts a link with an acceptable name into the served folder that points outside the data
        // directory; a check of the name alone would let it through.
        QFile::link("/etc/hostname", dir->filePath("data/files/frames/link.jpg"));
        // A signed-in user asks, so the refusal can't be put down to a missing session.
        const auto r = send("GET", path, signIn("ann@example.org"));
        QVERIFY2(r.status == 404 || r.status == 400, qPrintable(QString::number(r.status)));
        // SQLite keeps its table definitions as text in the database file, so these words would
        // appear if the file were served.
        QVERIFY(!r.body.contains("CREATE TABLE"));
    }

    // Walks the list of shapes and fetches each one by its listed name, so an entry without a
    // document, or with a document for another shape, fails here.
    void shapesAreDocumentsTheAppReads()
    {
        const QByteArray token = signIn("ann@example.org");
        const QJsonArray list = object(send("GET", "/api/packages/1/shapes", token)).value("results").toArray();
        // More than one row of the picker's three.
        QVERIFY(list.size() >= 10);
        for (const QJsonValue &entry : list) {
            const auto r = send("GET", "/api/shapes/" + entry.toObject().value("name").toString() + "/content?v=2", token);
            QCOMPARE(r.status, 200);
            const QJsonObject doc = QJsonDocument::fromJson(r.body).object();
            QCOMPARE(doc.value("content").toObject().value("component").toObject().value("name").toString(),
                     entry.toObject().value("name").toString());
            QVERIFY(doc.value("content").toObject().value("component").toObject().value("Shape").isObject());
        }
        // A name that isn't in the list is not found, rather than answered with some default
        // document.
        QCOMPARE(send("GET", "/api/shapes/Nope/content", token).status, 404);
    }

    // ---- access: reading is open to every signed-in user, writing is the owner's

    void everyKestRouteWithAnotherUsersToken_data()
    {
        // Reads expect 200 and writes 403. The refused bodies are valid, because the test sends
        // them a second time as the owner and expects them to be taken.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // under the kest's path; {render} is its render's uid
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        const QByteArray picture = multipart("bnd", {}, "frame[image]", jpeg(Qt::black));
        QTest::newRow("read the kest") << QByteArray("GET") << "" << QByteArray() << QByteArray() << 200;
        QTest::newRow("read its frames") << QByteArray("GET") << "/frames" << QByteArray() << QByteArray() << 200;
        QTest::newRow("read its newest render") << QByteArray("GET") << "/renders/" << QByteArray() << QByteArray() << 200;
        QTest::newRow("read a render") << QByteArray("GET") << "/renders/{render}" << QByteArray() << QByteArray() << 200;
        QTest::newRow("update") << QByteArray("PUT") << "" << QByteArray("story%5Bframes%5D%5B10000%5D=%7B%7D")
                                << QByteArray() << 403;
        QTest::newRow("frame picture") << QByteArray("PUT") << "/frames/1" << picture << MULTIPART << 403;
        // U2 is a uid nobody has used, so the refusal comes from the kest's owner and not from the
        // uid.
        QTest::newRow("asset") << QByteArray("POST") << "/assets/"
                               << multipart("bnd", {{"asset[uid]", "U2"}}, "asset[asset]", jpeg(Qt::black)) << MULTIPART
                               << 403;
        QTest::newRow("create a render") << QByteArray("POST") << "/renders/"
                                         << QByteArray("render%5Brender_type%5D=poster") << QByteArray() << 403;
        QTest::newRow("render status") << QByteArray("PUT") << "/renders/{render}" << QByteArray("render%5Bstatus%5D=1")
                                       << QByteArray() << 403;
        QTest::newRow("delete") << QByteArray("DELETE") << "" << QByteArray() << QByteArray() << 403;
    }

    void everyKestRouteWithAnotherUsersToken()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        const QByteArray ann = signIn("ann@example.org");
        const QByteArray cy = signIn("cy@example.org");
        QString render;
        const QString kest = annsKest(ann, &render);
        const QByteArray before = kestState(kest, ann);
        // The path is copied before the replacement, since replace() changes the string in place
        // and the placeholder is needed again for the owner's request.
        const auto r = send(method, kest + QString(path).replace("{render}", render), cy, body, contentType);
        QCOMPARE(r.status, status);
        // A render started in spite of the refusal would finish later; waiting for it makes its
        // traces visible to the comparison.
        server->waitForRenders();
        QCOMPARE(kestState(kest, ann), before);
        // The owner's own write of the same route is taken.
        if (status == 403)
            QCOMPARE(send(method, kest + QString(path).replace("{render}", render), ann, body, contentType).status, 200);
    }

    // ---- a kest always has a frame

    void updateWithoutFramesChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no fields") << QByteArray();
        // Refers to the asset that the kest already has, so the missing frames are the only reason
        // to refuse.
        QTest::newRow("assets alone") << QByteArray("story%5Bassets%5D%5B10000%5D=U1");
        // A frames field without a number in brackets does not count as a frame.
        QTest::newRow("other fields") << QByteArray("story%5Bname%5D=x&story%5Bframes%5D=%7B%7D");
    }

    void updateWithoutFramesChangesNothing()
    {
        QFETCH(QByteArray, body);
        const QByteArray ann = signIn("ann@example.org");
        const QString kest = annsKest(ann);
        const QByteArray before = kestState(kest, ann);
        // Accepting such an update would leave the kest with no frames, as an update replaces the
        // whole set.
        QCOMPARE(send("PUT", kest, ann, body).status, 422);
        QCOMPARE(kestState(kest, ann), before);
        // Both frames made by annsKest() must still be there.
        QCOMPARE(object(send("GET", kest + "/frames", ann)).value("total_count").toInt(), 2);
    }

    // ---- numbers from paths and fields

    void numbersOutOfRangeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // {kest}: the kest's path; {render}: its render's uid
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray picture = multipart("bnd", {}, "frame[image]", jpeg(Qt::black));
        // 4294967297 is 2^32 + 1 and would become 1, an existing frame, if cut to 32 bits. The
        // others are below and above the range, signed, padded with a zero, in exponent form, and
        // too large even for 64 bits.
        for (const char *position : {"4294967297", "0", "10001", "%2B1", "01", "1e3", "99999999999999999999"})
            QTest::newRow(qPrintable(QStringLiteral("frame position %1").arg(position)))
                << QByteArray("PUT") << QStringLiteral("{kest}/frames/") + position << picture << 404;
        // This is 2^64 + 1, which would wrap to 1 in 64 bits and could then name a real kest.
        QTest::newRow("kest id of 20 digits") << QByteArray("GET") << "/api/stories/18446744073709551617" << QByteArray()
                                              << 404;
        // 4294967316 is 2^32 + 20, so a cut to 32 bits would turn it into an ordinary delay of 20.
        QTest::newRow("delay past 32 bits") << QByteArray("POST") << "{kest}/renders/"
                                            << QByteArray("render%5Brender_type%5D=gif&render%5Bdelay%5D=4294967316")
                                            << 422;
        QTest::newRow("column count past 32 bits")
            << QByteArray("POST") << "{kest}/renders/"
            << QByteArray("render%5Brender_type%5D=poster&render%5Bnum_columns%5D=4294967297") << 422;
        // Cut to 32 bits this would be 1, the status that starts a render.
        QTest::newRow("render status past 32 bits") << QByteArray("PUT") << "{kest}/renders/{render}"
                                                    << QByteArray("render%5Bstatus%5D=4294967297") << 422;
        // 4294967897 is 2^32 + 601, which would pass as a width of 601 after a cut to 32 bits.
        QTest::newRow("page width past 32 bits") << QByteArray("POST") << "/api/stories"
                                                 << QByteArray("story%5Bwidth%5D=4294967897") << 422;
        QTest::newRow("negative page height") << QByteArray("POST") << "/api/stories"
                                              << QByteArray("story%5Bheight%5D=-600") << 422;
        QTest::newRow("frame field number past 64 bits")
            << QByteArray("PUT") << "{kest}" << QByteArray("story%5Bframes%5D%5B18446744073709551617%5D=%7B%7D") << 422;
        QTest::newRow("frame field without a number")
            << QByteArray("PUT") << "{kest}" << QByteArray("story%5Bframes%5D%5B1e3%5D=%7B%7D") << 422;
        // The frame in this body is well formed, so it is the asset's signed number that gets the
        // update refused.
        QTest::newRow("asset field number signed")
            << QByteArray("PUT") << "{kest}"
            << QByteArray("story%5Bframes%5D%5B1%5D=%7B%7D&story%5Bassets%5D%5B-1%5D=U1") << 422;
        QTest::newRow("page past its range") << QByteArray("GET") << "/api/stories?page=4294967297&per=18"
                                             << QByteArray() << 422;
        QTest::newRow("page size not a number") << QByteArray("GET") << "/api/stories?page=1&per=18abc" << QByteArray()
                                                << 422;
        // The exception in this table: a page size that is a proper number but too large is
        // accepted rather than refused.
        QTest::newRow("a larger page is cut") << QByteArray("GET") << "/api/stories?page=1&per=1000" << QByteArray() << 200;
    }

    void numbersOutOfRangeAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QByteArray ann = signIn("ann@example.org");
        QString render;
        const QString kest = annsKest(ann, &render);
        const QByteArray before = kestState(kest, ann);
        // Multipart bodies begin with the two dashes of their boundary, which is how the row's
        // content type is chosen here without a column of its own.
        const auto r = send(method, QString(path).replace("{kest}", kest).replace("{render}", render), ann, body,
                            body.startsWith("--") ? MULTIPART : QByteArray());
        QCOMPARE(r.status, status);
        QCOMPARE(kestState(kest, ann), before);
    }

    // ---- a frame picture is judged by the size its header states

    void framePictureSizeComesFromItsHeader_data()
    {
        // The page is 600 x 600, so 600 is the largest side allowed and 601 the first one refused.
        // The extension expected is that of the format found in the bytes.
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("extension");
        QTest::newRow("small jpeg") << jpeg(Qt::red, 40) << 200 << "jpg";
        QTest::newRow("jpeg of the page") << jpeg(Qt::red, 600) << 200 << "jpg";
        QTest::newRow("png of the page") << png(600, 600) << 200 << "png";
        // There is no picture behind this header, yet it is accepted: the upload is judged by its
        // header and is not decoded.
        QTest::newRow("gif header of 100 x 100") << gifHeader(100, 100) << 200 << "gif";
        // Decoding a picture of that size would take 4000 x 3000 x 4 bytes, about 48 MB, for an
        // upload of 35 bytes.
        QTest::newRow("35-byte gif claiming 4000 x 3000") << gifHeader(4000, 3000) << 422 << "";
        QTest::newRow("png one wider than the page") << png(601, 10) << 422 << "";
        QTest::newRow("jpeg taller than the page") << jpeg(Qt::red, 601) << 422 << "";
        QTest::newRow("gif of no size") << gifHeader(0, 10) << 422 << "";
        // The first 20 bytes hold the start marker and the JFIF segment; the frame header with the
        // size comes later.
        QTest::newRow("jpeg cut before its frame header") << jpeg(Qt::red).left(20) << 422 << "";
        // The 8-byte signature and the length and type of the first chunk take up 16 bytes, so the
        // cut falls just before the width.
        QTest::newRow("png without its header chunk") << png(10, 10).left(16) << 422 << "";
        // Begins like a GIF signature but doesn't complete it, so matching the first four bytes
        // would not be enough.
        QTest::newRow("no picture") << QByteArray("GIF8 is not enough") << 422 << "";
    }

    void framePictureSizeComesFromItsHeader()
    {
        QFETCH(QByteArray, picture);
        QFETCH(int, status);
        QFETCH(QString, extension);
        const QByteArray ann = signIn("ann@example.org");
        const QString kest = QStringLiteral("/api/stories/%1").arg(
            object(send("POST", "/api/stories", ann, "story%5Bwidth%5D=600&story%5Bheight%5D=600")).value("id").toInt());
        const auto r = send("PUT", kest + "/frames/1", ann, multipart("bnd", {}, "frame[image]", picture), MULTIPART);
        QCOMPARE(r.status, status);
        const QStringList stored = QDir(dir->filePath("data/files/frames")).entryList(QDir::Files);
        // A refused picture must leave no file, and an accepted one exactly one.
        QCOMPARE(stored.size(), status == 200 ? 1 : 0);
        if (status == 200) {
            // The upload calls its file just "file", so the extension can't have come from the
            // client.
            QVERIFY(stored[0].endsWith("." + extension));
            QCOMPARE(send("GET", QUrl(object(r).value("image_url").toString()).path()).body, picture);
        }
    }

    // ---- a development run may answer 500 to one frame picture upload

    void failFrameUploadAnswersOneUpload_data()
    {
        // Each upload: "<position>" by ann, "bob:<position>" by another user
        // (refused before the route); each picture a colour of its own.
        QTest::addColumn<int>("failing");
        // In the expected results, 2=1 means that position 2 holds the picture of the upload with
        // index 1, counting from 0.
        QTest::addColumn<QStringList>("uploads");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("stored"); // position=upload index whose picture it holds
        QTest::newRow("off") << 0 << QStringList{"1", "2", "3"} << QList<int>{200, 200, 200}
                             << QStringList{"1=0", "2=1", "3=2"};
        QTest::newRow("the first") << 1 << QStringList{"1", "2", "3"} << QList<int>{500, 200, 200}
                                   << QStringList{"2=1", "3=2"};
        // Upload 1 gets the 500 and upload 2 repeats position 2 successfully, so position 2 holds
        // picture 2 and position 3 holds picture 3.
        QTest::newRow("the second, sent again") << 2 << QStringList{"1", "2", "2", "3"}
                                                << QList<int>{200, 500, 200, 200}
                                                << QStringList{"1=0", "2=2", "3=3"};
        // The failed upload was meant to replace the picture at position 1, and the earlier one
        // must survive it.
        QTest::newRow("a replaced picture stays") << 2 << QStringList{"1", "1"} << QList<int>{200, 500}
                                                  << QStringList{"1=0"};
        // Bob's upload is refused with 403 and not counted, which makes ann's first upload the one
        // that fails.
        QTest::newRow("a refused upload is not counted") << 1 << QStringList{"bob:1", "1", "2"}
                                                         << QList<int>{403, 500, 200} << QStringList{"2=2"};
        QTest::newRow("past the last upload") << 4 << QStringList{"1", "2", "3"} << QList<int>{200, 200, 200}
                                              << QStringList{"1=0", "2=1", "3=2"};
    }

    void failFrameUploadAnswersOneUpload()
    {
        QFETCH(int, failing);
        QFETCH(QStringList, uploads);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, stored);
        ServerSettings settings;
        // 0 switches the failure off; a number n makes the nth counted upload fail once.
        settings.failFrameUpload = failing;
        restart(settings);
        const QByteArray ann = signIn("ann@example.org");
        const QByteArray bob = signIn("bob@example.org");
        const QString kest = QStringLiteral("/api/stories/%1").arg(
            object(send("POST", "/api/stories", ann, "story%5Bwidth%5D=600&story%5Bheight%5D=600")).value("id").toInt());
        QList<QByteArray> pictures;
        for (int i = 0; i < uploads.size(); ++i) {
            // Hues 60 degrees apart give each upload its own bytes, for up to six uploads, so a
            // stored picture can be traced back to the upload it came from.
            pictures << jpeg(QColor::fromHsv(i * 60, 255, 255));
            const bool byBob = uploads[i].startsWith("bob:");
            // Takes the part after the last colon, which is the whole string when there is no
            // prefix: both bob:1 and 1 give position 1.
            const auto r = send("PUT", kest + "/frames/" + uploads[i].section(':', -1), byBob ? bob : ann,
                                multipart("bnd", {}, "frame[image]", pictures.last()), MULTIPART);
            QCOMPARE(r.status, statuses[i]);
        }
        QStringList held;
        {
            // Reads the database through a second connection with its own name, beside the one the
            // running server uses.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "held");
            db.setDatabaseName(dir->filePath("data/kestro.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("SELECT position, file FROM frame_images ORDER BY position"));
            while (query.next()) {
                const QByteArray bytes = send("GET", "/files/frames/" + query.value(1).toString()).body;
                // A file that matches none of the uploads gives -1 and so fails the comparison.
                held << QStringLiteral("%1=%2").arg(query.value(0).toInt()).arg(pictures.indexOf(bytes));
            }
        }
        // The block above has ended, so the connection and its query are gone; Qt requires that
        // before a connection is removed by name.
        QSqlDatabase::removeDatabase("held");
        QCOMPARE(held, stored);
        // Nothing of the failed upload is left in the files either.
        QCOMPARE(QDir(dir->filePath("data/files/frames")).entryList(QDir::Files).size(), stored.size());
    }

    // Runs the real executable, as the option is read on its command line and not through
    // ServerSettings.
    void failFrameUploadOption_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a count") << "3" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("not a number") << "two" << false;
    }

    void failFrameUploadOption()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QProcess process;
        // Uses a data directory of its own, apart from the one the server in this process has
        // open.
        process.start(QStringLiteral(KESTRO_SERVER_PATH),
                      {"--port", "0", "--data", dir->filePath("proc"), "--fail-frame-upload", value});
        QVERIFY(process.waitForStarted());
        if (accepted) {
            QVERIFY(process.waitForReadyRead(10000));
            // The line is printed once the server is listening, so reading it shows that the
            // option was taken. The process would run on by itself and has to be ended.
            QVERIFY(process.readLine().startsWith("kestro-server listening on "));
            process.terminate();
        }
        QVERIFY(process.waitForFinished(10000));
        if (!accepted) {
            // A bad value ends the program by itself with code 2 and a message that names the
            // option.
            QCOMPARE(process.exitCode(), 2);
            QVERIFY(process.readAllStandardError().contains("--fail-frame-upload"));
        }
    }

    // ---- a frame's stored form is JSON, kept as sent

    void framesAreJsonKeptAsSent_data()
    {
        // The status depends on whether the text is a single JSON document; what the objects
        // contain does not matter here.
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("status");
        QTest::newRow("one root") << R"({"Group":{"id":"Shell"}})" << 200;
        QTest::newRow("two roots in one object") << R"({"Group":{"id":"Shell"},"Sketch":{"id":"Sketch1"}})" << 200;
        // Reading this into an ordinary JSON object and writing it out again would drop one of the
        // two Group keys, so it comes back whole only if the text itself is stored.
        QTest::newRow("two roots of one kind") << R"({"Group":{"id":"A"},"Group":{"id":"B"}})" << 200;
        // Two objects in a row are each valid but do not form one JSON document.
        QTest::newRow("roots one after the other") << R"({"Group":{"id":"A"}}{"Group":{"id":"B"}})" << 422;
        QTest::newRow("not JSON") << "Group" << 422;
    }

    void framesAreJsonKeptAsSent()
    {
        QFETCH(QString, content);
        QFETCH(int, status);
        const QByteArray ann = signIn("ann@example.org");
        const QString kest = annsKest(ann);
        const QByteArray before = kestState(kest, ann);
        QCOMPARE(send("PUT", kest, ann, "story%5Bframes%5D%5B10000%5D=" + QUrl::toPercentEncoding(content)).status, status);
        if (status != 200) {
            QCOMPARE(kestState(kest, ann), before);
            return;
        }
        const QJsonArray frames = object(send("GET", kest + "/frames", ann)).value("results").toArray();
        // The kest had two frames and the update carries one, so the stored frames are replaced
        // and not added to.
        QCOMPARE(frames.size(), 1);
        // Compares the text character for character, including the order of keys and repeated
        // ones.
        QCOMPARE(frames[0].toObject().value("content").toString(), content);
    }

    // ---- sign-up, Facebook, sessions

    void newAddressWithoutPasswordSignsUp()
    {
        const auto made = send("POST", "/api/users/authenticate", {},
                               "strategy=email&token=&device=linux&email=New%40Example.org&password=");
        QCOMPARE(made.status, 200);
        const QByteArray session = object(made).value("authentication_token").toString().toUtf8();
        QVERIFY(!session.isEmpty());
        // The address was sent with capitals and is stored in lower case; the checks that follow
        // use the lower-case form and reach the same account.
        QCOMPARE(object(made).value("email").toString(), QStringLiteral("new@example.org"));
        QCOMPARE(send("GET", "/api/users/me", session).status, 200);
        // The account exists now: an empty password, or any before one is set, no longer opens it.
        QCOMPARE(send("POST", "/api/users/authenticate", {}, "strategy=email&email=new%40example.org&password=").status, 401);
        QVERIFY(signIn("new@example.org", "guess").isEmpty());

        // Its link to set a password is in the outbox.
        QFile outbox(dir->filePath("data/outbox.txt"));
        QVERIFY(outbox.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(outbox.readAll()).trimmed();
        QVERIFY2(line.contains("new@example.org kestro://reset/"), qPrintable(line));
        // With no password set, this link is how the new account gets one: confirm it, then change
        // the password in the session it opens.
        const QString token = line.section("kestro://reset/", 1);
        const auto confirmed = send("POST", "/api/users/reset_confirm", {}, "token=" + QUrl::toPercentEncoding(token));
        QCOMPARE(confirmed.status, 200);
        const QByteArray again = object(confirmed).value("authentication_token").toString().toUtf8();
        QCOMPARE(send("PUT", "/api/users/me", again, "user%5Bpassword%5D=chosen").status, 200);
        QVERIFY(!signIn("new@example.org", "chosen").isEmpty());
    }

    void signInRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Only the status is compared: 422 stands for a form that could be read but is not
        // acceptable, 400 for one that could not be read.
        QTest::newRow("facebook") << QByteArray("strategy=facebook&token=EAAB&device=linux") << 422;
        QTest::newRow("no strategy") << QByteArray("email=a%40b.org&password=x") << 422;
        QTest::newRow("no address") << QByteArray("strategy=email&email=&password=x") << 422;
        QTest::newRow("two at signs") << QByteArray("strategy=email&email=a%40b%40c.org&password=x") << 422;
        // It would write a line of its own into the outbox.
        QTest::newRow("a line end in the address") << QByteArray("strategy=email&email=a%40b.org%0Ax&password=pw") << 422;
        QTest::newRow("broken form") << QByteArray("strategy=email&email=%zz") << 400;
    }

    void signInRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QCOMPARE(send("POST", "/api/users/authenticate", {}, body).status, status);
        // The directory is new, so an outbox file could only have been made by this refused
        // request.
        QVERIFY(!QFile::exists(dir->filePath("data/outbox.txt")));
    }

    // Each body starts with a valid change of name, so applying the fields one by one would leave
    // the new name behind when the second field is refused.
    void refusedUserUpdateChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty password") << QByteArray("user%5Busername%5D=changed&user%5Bpassword%5D=");
        QTest::newRow("no address") << QByteArray("user%5Busername%5D=changed&user%5Bemail%5D=nobody");
        QTest::newRow("another's address")
            << QByteArray("user%5Busername%5D=changed&user%5Bemail%5D=cy%40example.org");
    }

    void refusedUserUpdateChangesNothing()
    {
        QFETCH(QByteArray, body);
        const QByteArray ann = signIn("ann@example.org");
        // Creates the account whose address the last row tries to take.
        signIn("cy@example.org");
        const QByteArray before = send("GET", "/api/users/me", ann).body;
        QCOMPARE(send("PUT", "/api/users/me", ann, body).status, 422);
        QCOMPARE(send("GET", "/api/users/me", ann).body, before);
    }

    void sessionsEndAfterTheirLifetime()
    {
        ServerSettings settings;
        // The setting is in seconds, while the clock is advanced in milliseconds.
        settings.sessionLifetimeS = 3600;
        restart(settings);
        const QByteArray token = signIn("ann@example.org");
        // One second before the end the session still works. The next step of two seconds reaches
        // 3601, and the token is refused although it was used in between: use does not extend a
        // session.
        clock->advance(3599 * 1000);
        QCOMPARE(send("GET", "/api/users/me", token).status, 200);
        clock->advance(2000);
        QCOMPARE(send("GET", "/api/users/me", token).status, 401);
        // A new sign-in gets a new lifetime.
        const QByteArray fresh = signIn("ann@example.org");
        QCOMPARE(send("GET", "/api/users/me", fresh).status, 200);
    }

    void passwordsAreHashedOffTheEventLoop()
    {
        HttpRequest request;
        request.method = "POST";
        request.target = "/api/users/authenticate";
        request.body = "strategy=email&email=ann%40example.org&password=pw";
        request.peer = QHostAddress::LocalHost;
        std::optional<HttpReply> answer;
        // The callback writes to a local variable through a reference, so the test has to wait for
        // the answer before that variable goes out of scope.
        server->respond(request, [&answer](HttpReply r) { answer = std::move(r); });
        // Not answered inside the call: the hash is made on a worker.
        QVERIFY(!answer);
        // Runs the event loop until the answer arrives, since the worker's result comes back
        // through it.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->status, 200);
    }

    void failingSignInsFromOneAddressSlowDown()
    {
        signIn("ann@example.org", "right");
        // The free failures and one more are still let through without a wait; the attempt after
        // them is the first to be spaced out.
        for (int i = 0; i < SignInThrottle::FREE_FAILURES + 1; ++i)
            QVERIFY(signIn("ann@example.org", "wrong").isEmpty());
        // The next attempt from that address waits on the clock before its hash starts.
        HttpRequest request;
        request.method = "POST";
        request.target = "/api/users/authenticate";
        request.body = "strategy=email&email=ann%40example.org&password=right";
        // Must be the address under which the failures above were counted, as failures are kept
        // per address.
        request.peer = QHostAddress::LocalHost;
        std::optional<HttpReply> answer;
        server->respond(request, [&answer](HttpReply r) { answer = std::move(r); });
        // Real time passes here while the virtual clock stands still, so even the right password
        // gets no answer.
        QTest::qWait(200);
        QVERIFY(!answer);
        // One spacing on the virtual clock is enough to release the waiting attempt.
        clock->advance(SignInThrottle::FIRST_SPACING_MS);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->status, 200);
        // Another address is not slowed down.
        QVERIFY(!object(server->handle("POST", QUrl(server->origin() + "/api/users/authenticate"), {},
                                       "strategy=email&email=ann%40example.org&password=right", QHostAddress("127.0.0.2")))
                     .value("authentication_token")
                     .toString()
                     .isEmpty());
    }

    // Drives the throttle directly with the time passed in as a number, so all attempts here
    // happen at time 0 and the waits can be worked out exactly.
    void throttleSpacing()
    {
        SignInThrottle throttle;
        const QString a = QStringLiteral("10.0.0.1");
        for (int i = 0; i < SignInThrottle::FREE_FAILURES; ++i) {
            QCOMPARE(throttle.admit(a, 0).waitMs, 0);
            throttle.failed(a, 0);
        }
        // Spacings of 100, 200, 400, ... ms, each attempt after the last one's start.
        QCOMPARE(throttle.admit(a, 0).waitMs, 0);
        throttle.failed(a, 0);
        QCOMPARE(throttle.admit(a, 0).waitMs, 100);
        throttle.failed(a, 0);
        // The previous attempt was given its start at 100, and the spacing has since doubled to
        // 200, so this one starts at 300.
        QCOMPARE(throttle.admit(a, 0).waitMs, 100 + 200);
        for (int i = 0; i < 20; ++i)
            throttle.failed(a, 0);
        // An attempt that would wait too long is refused, and takes no turn.
        qint64 waited = 0;
        // An admitted call takes a turn, so the waits add up from call to call until one is
        // refused and the loop ends.
        while (!throttle.admit(a, 0).refused)
            waited = throttle.admit(a, 0).waitMs;
        QVERIFY(waited <= SignInThrottle::MAX_WAIT_MS);
        QVERIFY(throttle.admit(a, 0).refused);
        // Failures from one address do not delay another.
        QCOMPARE(throttle.admit(QStringLiteral("10.0.0.2"), 0).waitMs, 0);
        // An address that stops failing is forgotten.
        QCOMPARE(throttle.admit(a, SignInThrottle::FORGET_MS + 60000).waitMs, 0);
        QCOMPARE(throttle.failures(a), 0);
    }

    // ---- files

    void publicFileNamesAreUnguessable()
    {
        const QByteArray ann = signIn("ann@example.org");
        QStringList names;
        // Both kests get the same red picture, so the two names would be equal if they were
        // derived from the contents.
        for (int i = 0; i < 2; ++i) {
            const QString kest = annsKest(ann);
            const QJsonObject story = object(send("GET", kest, ann));
            const QString name = QUrl(story.value("image_url").toString()).fileName();
            // 24 hexadecimal digits are 96 bits, and neither the kest's id nor the frame's
            // position appears in the form of the name.
            QVERIFY2(QRegularExpression("^f[0-9a-f]{24}\\.jpg$").match(name).hasMatch(), qPrintable(name));
            names << name;
            // A new picture for the same frame keeps the frame's address.
            const auto again = send("PUT", kest + "/frames/1", ann, multipart("bnd", {}, "frame[image]", jpeg(Qt::cyan)), MULTIPART);
            QCOMPARE(QUrl(object(again).value("image_url").toString()).fileName(), name);
            // The address stays but the bytes behind it are the new ones.
            QCOMPARE(send("GET", "/files/frames/" + name).body, jpeg(Qt::cyan));
        }
        QVERIFY(names[0] != names[1]);
    }

    void guessableNamesOfAnEarlierRunAreReplaced()
    {
        const QByteArray ann = signIn("ann@example.org");
        const QString kest = annsKest(ann);
        // The last segment of the kest's path is its id.
        const QString id = kest.section('/', -1);
        const QString name = QUrl(object(send("GET", kest, ann)).value("image_url").toString()).fileName();
        // The server is closed before its files and its database are changed behind its back.
        server.reset();
        // The data as an earlier release left it: pictures named by kest and position.
        const QString old = "s" + id + "_f1.jpg";
        QVERIFY(QFile::rename(dir->filePath("data/files/frames/" + name), dir->filePath("data/files/frames/" + old)));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "earlier");
            db.setDatabaseName(dir->filePath("data/kestro.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            // No condition is needed: annsKest() uploads a single picture, so the table has one
            // row.
            QVERIFY(query.exec("UPDATE frame_images SET file = '" + old + "'"));
        }
        QSqlDatabase::removeDatabase("earlier");
        restart();
        const QString renamed = QUrl(object(send("GET", kest, ann)).value("image_url").toString()).fileName();
        QVERIFY2(renamed.startsWith('f') && renamed != old, qPrintable(renamed));
        // The picture must move to its new name with its bytes unchanged, and the old name must
        // stop working.
        QCOMPARE(send("GET", "/files/frames/" + renamed).body, jpeg(Qt::red));
        QCOMPARE(send("GET", "/files/frames/" + old).status, 404);
    }

    void dataIsItsOwnersOnly()
    {
        // True if group and others have no rights at all and the owner can read. A folder also
        // needs the owner's execute right, without which it can't be entered.
        const auto ownerOnly = [](const QString &path, bool folder) {
            const QFileDevice::Permissions all = QFileInfo(path).permissions();
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            return !(all & others) && (all & QFileDevice::ReadOwner) && (!folder || (all & QFileDevice::ExeOwner));
        };
        // The reset request makes the server write the outbox, which would not exist otherwise.
        signIn("bo@example.org");
        send("POST", "/api/users/reset_password", {}, "email=bo%40example.org");
        QVERIFY(ownerOnly(dir->filePath("data"), true));
        QVERIFY(ownerOnly(dir->filePath("data/files/frames"), true));
        QVERIFY(ownerOnly(dir->filePath("data/kestro.sqlite"), false));
        QVERIFY(ownerOnly(dir->filePath("data/outbox.txt"), false));
        // A folder and database an earlier run left open to all are closed up.
        server.reset();
        // Qt's permission value uses one hex digit each for owner, user, group and others, so
        // 0x7755 lets all enter and read the folder, and 0x6644 lets all read the file.
        QFile::setPermissions(dir->filePath("data"), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(dir->filePath("data/kestro.sqlite"), QFileDevice::Permissions(0x6644));
        restart();
        QVERIFY(ownerOnly(dir->filePath("data"), true));
        QVERIFY(ownerOnly(dir->filePath("data/kestro.sqlite"), false));
    }

    // ---- renders and their pages

    void rendersHaveAPublicPage()
    {
        const QByteArray ann = signIn("ann@example.org");
        QString uid;
        const QString kest = annsKest(ann, &uid);
        QJsonObject render = object(send("GET", kest + "/renders/" + uid, ann));
        // A render that hasn't been made has links containing "missing" in place of real ones, and
        // its public page doesn't exist yet.
        for (const char *key : {"image_url", "video_url", "url"})
            QVERIFY2(render.value(key).toString().contains("missing"), key);
        QCOMPARE(send("GET", "/r/" + uid).status, 404);

        // Setting status 1 starts the render, which runs in the background; the wait that follows
        // is needed before the result is read.
        QCOMPARE(send("PUT", kest + "/renders/" + uid, ann, "render%5Bstatus%5D=1").status, 200);
        server->waitForRenders();
        render = object(send("GET", kest + "/renders/" + uid, ann));
        // Status 3 is what a finished render reports.
        QCOMPARE(render.value("status").toInt(), 3);
        QCOMPARE(render.value("url").toString(), server->origin() + "/r/" + uid);
        QVERIFY(!render.value("image_url").toString().contains("missing"));
        // The page is fetched without a token, as anyone with the link may see it.
        const auto page = send("GET", QUrl(render.value("url").toString()).path());
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        QVERIFY(page.body.contains("<title>Kest by ann</title>"));
        QVERIFY(page.body.contains("<img src=\"" + render.value("image_url").toString().toUtf8() + "\""));

        // A poster's page shows the poster.
        const QString poster = object(send("POST", kest + "/renders/", ann, "render%5Brender_type%5D=poster")).value("uid").toString();
        // The poster was created without being started, so it needs the same status change as the
        // first render.
        send("PUT", kest + "/renders/" + poster, ann, "render%5Bstatus%5D=1");
        server->waitForRenders();
        const QJsonObject done = object(send("GET", kest + "/renders/" + poster, ann));
        QVERIFY(done.value("image_url").toString().endsWith(".png"));
        QVERIFY(send("GET", "/r/" + poster).body.contains(done.value("image_url").toString().toUtf8()));
    }

    void deletingAKestTakesItsFiles()
    {
        const QByteArray ann = signIn("ann@example.org");
        QString uid;
        const QString kest = annsKest(ann, &uid);
        send("PUT", kest + "/renders/" + uid, ann, "render%5Bstatus%5D=1");
        server->waitForRenders();
        // Makes sure there are files to delete, or the checks for empty folders below would prove
        // nothing.
        QVERIFY(!QDir(dir->filePath("data/files/renders")).isEmpty());
        // The picture's address is read before the deletion, as the record that holds it is gone
        // afterwards.
        const QString picture = QUrl(object(send("GET", kest, ann)).value("image_url").toString()).path();
        QCOMPARE(send("DELETE", kest, ann).status, 200);
        QCOMPARE(send("GET", kest, ann).status, 404);
        QCOMPARE(send("GET", picture).status, 404);
        QVERIFY(QDir(dir->filePath("data/files/frames")).isEmpty());
        QVERIFY(QDir(dir->filePath("data/files/renders")).isEmpty());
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
        // The buffer is left unopened: the image reader opens it for reading by itself.
        buffer.setData(gif);
        QImageReader reader(&buffer, "gif");
        QCOMPARE(reader.imageCount(), 3);
        QCOMPARE(reader.size(), QSize(64, 48));
        const QImage poster = RenderMaker::makePoster(frames, 2);
        // Three frames of 64 x 48 in two columns take two rows, hence 128 x 96.
        QCOMPARE(poster.size(), QSize(128, 96));
        // x = 70 lies in the second column, so y = 10 falls on the second frame, which is green,
        // and y = 60 on the fourth cell, which has no frame and stays white.
        QCOMPARE(poster.pixelColor(70, 10), QColor(Qt::green));
        QCOMPARE(poster.pixelColor(70, 60), QColor(Qt::white));
        const QString video = dir->filePath("v.mp4");
        QString why;
        QVERIFY2(RenderMaker::makeMp4(frames, 40, video, &why), qPrintable(why));
        // Reads the finished file back, so size and frame count come from the video and not from
        // what was asked for.
        const RenderMaker::VideoInfo info = RenderMaker::probeVideo(video);
        QVERIFY(info.ok);
        QCOMPARE(info.width, 64);
        QCOMPARE(info.height, 48);
        QCOMPARE(info.frames, 3);
        // With no frames there is nothing to encode, and the call reports failure. Leaving out the
        // last argument is allowed when the reason isn't wanted.
        QVERIFY(!RenderMaker::makeMp4({}, 40, video));
    }

    void executableListensOnLoopbackAndPrintsItsPort()
    {
        QProcess process;
        // With port 0 the system picks the port, so the line that the program prints is the only
        // way to learn it.
        process.start(QStringLiteral(KESTRO_SERVER_PATH), {"--port", "0", "--data", dir->filePath("proc")});
        QVERIFY(process.waitForStarted());
        QVERIFY(process.waitForReadyRead(10000));
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        QVERIFY2(line.startsWith("kestro-server listening on http://127.0.0.1:"), qPrintable(line));
        // The address is the last word of the line.
        const QUrl api(line.section(' ', -1));
        QNetworkAccessManager network;
        // The reply is declared after the network manager and so is destroyed before it.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(api)));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(QJsonDocument::fromJson(reply->readAll()).object().contains("ios_version"));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        // The database must lie in the directory given on the command line.
        QVERIFY(QFile::exists(dir->filePath("proc/kestro.sqlite")));
    }
};

// Supplies main() with an application object but no window system, which is enough for the event
// loop. The generated file included after it is needed because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestKestroServer)
#include "tst_kestroserver.moc"
