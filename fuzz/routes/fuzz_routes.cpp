// The local server's routing and handlers, as a peer reaches them: the input
// is a few requests, separated by lines "===", each a line "METHOD target",
// header lines, an empty line and the body. {a} and {c} in a header stand for
// the session tokens of ann and cy, {kest} and {render} in the target for
// ann's kest and its render.
// Every input starts from the same data: ann's kest of two frames with a
// frame picture, an asset and a render not started. No request fails the
// server (500) or goes unanswered, none signed as another changes ann's kest,
// ann's kest always keeps a frame, a frame picture's position is the one in
// its path, and no file appears outside the data's own places. Renders marked
// ready are made, so the render worker decodes what was uploaded.

#include "support/FuzzEnvironment.h"

#include "KestroServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

using namespace kestro;

namespace {

struct Template {
    QString folder;
    QByteArray a, c;
    QByteArray kest;
    QByteArray render;
};

Template &made()
{
    static Template t;
    return t;
}

QJsonObject json(const HttpReply &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// One request through admission and answer, as the listener does it; the
// clock moves while an answer is awaited (a slowed sign-in waits on it).
HttpReply ask(KestroServer &server, HttpRequest request)
{
    request.peer = QHostAddress::LocalHost;
    const HttpHandler::Admission admission = server.admit(request);
    if (admission.refusal)
        return *admission.refusal;
    if (request.body.size() > admission.bodyLimit)
        return HttpReply::error(413, QStringLiteral("body too large"));
    std::optional<HttpReply> answer;
    server.respond(request, [&answer](HttpReply reply) { answer = std::move(reply); });
    // A password hash takes real time on its worker; a slowed sign-in waits
    // on the clock (30 s at most).
    QElapsedTimer timer;
    timer.start();
    while (!answer && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        fuzz::FuzzEnvironment::clock().advance(10);
        if (!answer)
            QThread::usleep(500);
    }
    if (!answer)
        fuzz::FuzzEnvironment::fail("a request went unanswered");
    return *answer;
}

HttpRequest request(const QByteArray &method, const QByteArray &target, const QByteArray &token = {},
                    const QByteArray &body = {}, const QByteArray &type = {})
{
    HttpRequest r;
    r.method = method;
    r.target = target;
    if (!token.isEmpty())
        r.headers.append({"X-AUTH-TOKEN", token});
    if (!type.isEmpty())
        r.headers.append({"Content-Type", type});
    r.body = body;
    return r;
}

QByteArray upload(const QByteArray &field, const QByteArray &file, const QByteArray &texts = {})
{
    return texts + "--bnd\r\nContent-Disposition: form-data; name=\"" + field +
           "\"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n\r\n--bnd--";
}

void makeTemplate()
{
    Template &t = made();
    t.folder = fuzz::FuzzEnvironment::scratchPath(QStringLiteral("routes-template"));
    fuzz::FuzzEnvironment::beginInput();
    {
        KestroServer server;
        if (!server.open(t.folder) || !server.start(0))
            fuzz::FuzzEnvironment::fail("no server for the template");
        const auto signIn = [&server](const QByteArray &email) {
            return json(ask(server, request("POST", "/api/users/authenticate", {},
                                            "strategy=email&password=pw&email=" + email)))
                .value(QStringLiteral("authentication_token"))
                .toString()
                .toUtf8();
        };
        t.a = signIn("ann%40example.org");
        t.c = signIn("cy%40example.org");
        t.kest = QByteArray::number(
            json(ask(server, request("POST", "/api/stories", t.a, "story%5Bwidth%5D=64&story%5Bheight%5D=64")))
                .value(QStringLiteral("id"))
                .toInt());
        const QByteArray path = "/api/stories/" + t.kest;
        ask(server, request("PUT", path, t.a, "story%5Bframes%5D%5B1%5D=%7B%7D&story%5Bframes%5D%5B2%5D=%7B%7D"));
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        const QByteArray type = "multipart/form-data; boundary=bnd";
        ask(server, request("PUT", path + "/frames/1", t.a, upload("frame[image]", jpeg), type));
        ask(server, request("POST", path + "/assets/", t.a,
                            upload("asset[asset]", jpeg,
                                   "--bnd\r\nContent-Disposition: form-data; name=\"asset[uid]\"\r\n\r\nU1\r\n"),
                            type));
        t.render = json(ask(server, request("POST", path + "/renders/", t.a, "render%5Brender_type%5D=gif")))
                       .value(QStringLiteral("uid"))
                       .toString()
                       .toUtf8();
        if (t.a.isEmpty() || t.c.isEmpty() || t.kest == "0" || t.render.isEmpty())
            fuzz::FuzzEnvironment::fail("the template is not whole");
    }
    fuzz::FuzzEnvironment::endInput();
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// Ann's kest as its readers see it.
QByteArray kestState(KestroServer &server)
{
    const Template &t = made();
    const QByteArray path = "/api/stories/" + t.kest;
    const HttpReply story = ask(server, request("GET", path, t.a));
    const QJsonObject o = json(story);
    const QByteArray picture =
        ask(server, request("GET", QUrl(o.value(QStringLiteral("image_url")).toString()).path().toUtf8())).body;
    return story.body + ask(server, request("GET", path + "/frames", t.a)).body + picture.toHex() +
           ask(server, request("GET", path + "/renders/", t.a)).body;
}

HttpRequest parsed(const QByteArray &text)
{
    const Template &t = made();
    HttpRequest r;
    const qsizetype headEnd = text.indexOf("\n\n");
    const QList<QByteArray> lines = text.left(headEnd < 0 ? text.size() : headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).split(' ');
    r.method = first.value(0);
    r.target = QByteArray(first.value(1)).replace("{kest}", t.kest).replace("{render}", t.render);
    if (!r.target.startsWith('/'))
        r.target.prepend('/');
    for (qsizetype i = 1; i < lines.size() && i <= 16; ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        r.headers.append({lines[i].left(colon).trimmed(),
                          lines[i].mid(colon + 1).trimmed().replace("{a}", t.a).replace("{c}", t.c)});
    }
    if (headEnd >= 0)
        r.body = text.mid(headEnd + 2);
    return r;
}

bool signedAsAnn(const HttpRequest &r)
{
    return r.header("X-AUTH-TOKEN") == made().a;
}

void checkFiles(const QString &folder)
{
    static const QRegularExpression allowed(
        QStringLiteral("^(kestro\\.sqlite(-wal|-shm)?|outbox\\.txt|files(/(assets|frames|renders)(/[A-Za-z0-9_-]+\\.(jpg|png|gif|mp4))?)?)$"));
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = it.next().mid(folder.size() + 1);
        // QSaveFile's temporary names end in a random suffix while writing.
        if (!allowed.match(relative).hasMatch())
            fuzz::FuzzEnvironment::fail("a file outside the data's own places");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::FuzzEnvironment::initialize(argc, argv);
    makeTemplate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> texts = fuzz::splitInput(data, size, "\n===\n", 4);
    fuzz::FuzzEnvironment::beginInput();
    const QString folder = fuzz::FuzzEnvironment::scratchPath(QStringLiteral("routes-run"));
    QDir(folder).removeRecursively();
    if (!copyFolder(made().folder, folder))
        fuzz::FuzzEnvironment::fail("cannot copy the template");
    {
        KestroServer server;
        if (!server.open(folder) || !server.start(0))
            fuzz::FuzzEnvironment::fail("no server");
        for (const QByteArray &text : texts) {
            const HttpRequest r = parsed(text);
            const bool other = !signedAsAnn(r);
            const QByteArray before = other ? kestState(server) : QByteArray();
            const HttpReply reply = ask(server, r);
            static const QList<int> statuses = {200, 400, 401, 403, 404, 405, 413, 422, 429};
            if (!statuses.contains(reply.status))
                fuzz::FuzzEnvironment::fail("an answer of no expected status");
            server.waitForRenders();
            const QByteArray path = "/api/stories/" + made().kest;
            const HttpReply frames = ask(server, request("GET", path + "/frames", made().a));
            if (frames.status == 200 && json(frames).value(QStringLiteral("total_count")).toInt() < 1)
                fuzz::FuzzEnvironment::fail("a kest without a frame");
            if (other && kestState(server) != before)
                fuzz::FuzzEnvironment::fail("another user changed ann's kest");
            static const QRegularExpression framePath(QStringLiteral("^/api/stories/[0-9]+/frames/([0-9]+)$"));
            const QRegularExpressionMatch m = framePath.match(QString::fromLatin1(r.target));
            if (reply.status == 200 && r.method == "PUT" && m.hasMatch()) {
                const qint64 position = json(reply).value(QStringLiteral("position")).toInteger();
                if (m.captured(1) != QString::number(position) || position < 1 || position > 10000)
                    fuzz::FuzzEnvironment::fail("a frame picture stored at another position");
            }
        }
        server.waitForRenders();
        checkFiles(folder);
    }
    fuzz::FuzzEnvironment::endInput();
    return 0;
}
