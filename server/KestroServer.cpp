#include "KestroServer.h"

#include "FormReader.h"
#include "MultipartReader.h"
#include "RenderMaker.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <map>

namespace kestro {

namespace {

constexpr int PBKDF2_ROUNDS = 20000;
constexpr qint64 RESET_LIFETIME_S = 3600;
const QString MISSING = QStringLiteral("missing");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

KestroServer::Reply reply(int status, const QJsonObject &object = {})
{
    return {status, json(object), "application/json"};
}

KestroServer::Reply error(int status, const QString &message)
{
    return reply(status, QJsonObject{{QStringLiteral("error"), message}});
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(QRandomGenerator::system()->bounded(256));
    return out;
}

QString randomToken()
{
    return QString::fromLatin1(randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray tokenHash(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray passwordHash(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, PBKDF2_ROUNDS, 32);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A positive integer id; 0 when the text is none.
qint64 integerID(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,17}$"));
    return digits.match(text).hasMatch() ? text.toLongLong() : 0;
}

bool isUid(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(text).hasMatch();
}

bool isShapeName(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(text).hasMatch();
}

bool isPicture(const QByteArray &bytes)
{
    return bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("GIF8");
}

// The fields named prefix[N], ordered by N as a number.
QStringList numbered(const FormReader::Result &form, const QString &prefix)
{
    std::map<qint64, QString> byNumber;
    const QString open = prefix + QLatin1Char('[');
    for (const auto &field : form.fields) {
        if (!field.first.startsWith(open) || !field.first.endsWith(QLatin1Char(']')))
            continue;
        bool ok = false;
        const qint64 n = field.first.mid(open.size(), field.first.size() - open.size() - 1).toLongLong(&ok);
        if (ok)
            byNumber[n] = field.second;
    }
    QStringList out;
    for (const auto &entry : byNumber)
        out << entry.second;
    return out;
}

struct ShapeDefinition {
    const char *name;
    const char *children;
};

// The premade shapes this server ships: documents of its own making in the
// stored form the app reads (a Shape holding components, and the property
// records that fan a value out to components by componentID).
const ShapeDefinition SHAPES[] = {
    {"Blocks",
     R"([{"Rectangle":{"id":"Rectangle1","componentID":"1","left":"0","top":"0","width":"60","height":"60","color":"0x12af31"}},
         {"Rectangle":{"id":"Rectangle2","componentID":"2","left":"40","top":"40","width":"60","height":"60","color":"0xff8800"}}])"},
    {"Target",
     R"([{"Circle":{"id":"Circle1","componentID":"1","left":"0","top":"0","width":"100","height":"100","color":"0xd02020"}},
         {"Circle":{"id":"Circle2","componentID":"2","left":"25","top":"25","width":"50","height":"50","color":"0xffffff"}}])"},
    {"Snowman",
     R"([{"Circle":{"id":"Circle1","componentID":"1","left":"20","top":"0","width":"60","height":"60","color":"0xeeeeee"}},
         {"Circle":{"id":"Circle2","componentID":"1","left":"0","top":"50","width":"100","height":"100","color":"0xeeeeee"}},
         {"Rectangle":{"id":"Rectangle1","componentID":"2","left":"40","top":"25","width":"20","height":"6","color":"0xff8800"}}])"},
};

QByteArray shapeDocument(const ShapeDefinition &shape)
{
    return QByteArray(R"({"content":{"component":{"name":")") + shape.name +
           R"(","Shape":{"width":"100","height":"150","componentID":"0","children":)" + shape.children +
           R"(}},"properties":[{"name":"color","description":"Colour","type":"Color","defaultValue":"0x12af31",)"
           R"("viewable":"true","propertyName":"color","componentIDs":"1"}]}})";
}

QByteArray contentTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".gif")))
        return "image/gif";
    if (name.endsWith(QLatin1String(".png")))
        return "image/png";
    if (name.endsWith(QLatin1String(".mp4")))
        return "video/mp4";
    return "image/jpeg";
}

const QStringList &fileKinds()
{
    static const QStringList kinds = {QStringLiteral("assets"), QStringLiteral("frames"), QStringLiteral("renders")};
    return kinds;
}

QByteArray missingPicture()
{
    static const QByteArray png = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }();
    return png;
}

} // namespace

struct KestroServer::Call {
    QByteArray method;
    QStringList segments; // decoded, the leading "api" removed
    FormReader::Result query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 userID = 0;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    FormReader::Result form() const { return FormReader::read(body); }
};

KestroServer::KestroServer(QObject *parent) : QAbstractHttpServer(parent)
{
    _pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() / 2));
}

KestroServer::~KestroServer()
{
    _pool.waitForDone();
}

bool KestroServer::open(const QString &dataDirectory, QString *error)
{
    if (!QDir().mkpath(dataDirectory)) {
        if (error)
            *error = QStringLiteral("cannot make the data directory");
        return false;
    }
    _data = QDir(QFileInfo(dataDirectory).canonicalFilePath());
    for (const QString &kind : fileKinds()) {
        if (!_data.mkpath(QStringLiteral("files/") + kind)) {
            if (error)
                *error = QStringLiteral("cannot make the files folder");
            return false;
        }
    }
    if (!_store.open(_data.filePath(QStringLiteral("kestro.sqlite")), error))
        return false;
    // A render cut short by a stop starts again from ready.
    _store.exec(QStringLiteral("UPDATE renders SET status = 1 WHERE status = 2"));
    return true;
}

quint16 KestroServer::start(quint16 port)
{
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    if (bound)
        _origin = QStringLiteral("http://127.0.0.1:%1").arg(bound);
    // Renders left ready by an earlier run are made now.
    for (const QVariantMap &row : _store.select(QStringLiteral("SELECT uid FROM renders WHERE status = 1")))
        startRender(row.value(QStringLiteral("uid")).toString());
    return bound;
}

void KestroServer::waitForRenders()
{
    _pool.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

// ---- HTTP

bool KestroServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QByteArray method;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: method = "GET"; break;
    case QHttpServerRequest::Method::Post: method = "POST"; break;
    case QHttpServerRequest::Method::Put: method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: method = "DELETE"; break;
    default: method = "OTHER"; break;
    }
    const Reply r = handle(method, request.url(), request.headers(), request.body());
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(r.body, r.contentType, QHttpServerResponder::StatusCode(r.status));
    return true;
}

void KestroServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

KestroServer::Reply KestroServer::handle(const QByteArray &method, const QUrl &url,
                                         const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    Call call;
    call.method = method;
    call.headers = headers;
    call.body = body;
    // Segments are split before they are decoded, so an encoded "/" stays
    // inside its id; an empty, "." or ".." segment is refused outright.
    QStringList raw = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    if (!raw.isEmpty() && raw.first().isEmpty())
        raw.removeFirst();
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (const QString &segment : raw) {
        QString decoded;
        if (!FormReader::decode(segment.toLatin1().replace('+', "%2B"), decoded) || decoded.isEmpty() ||
            decoded == QLatin1String(".") || decoded == QLatin1String("..") || decoded.contains(QChar(0)))
            return error(400, QStringLiteral("bad path"));
        call.segments << decoded;
    }
    call.query = FormReader::read(url.query(QUrl::FullyEncoded).toLatin1());
    if (!call.query.ok)
        return error(400, QStringLiteral("bad query"));
    return route(call);
}

KestroServer::Reply KestroServer::route(Call &call)
{
    if (call.segments.isEmpty())
        return error(404, QStringLiteral("not found"));
    const QString root = call.segments.first();
    if (root == QLatin1String("api")) {
        call.segments.removeFirst();
        return api(call);
    }
    if (call.method != "GET")
        return error(405, QStringLiteral("method not allowed"));
    if (root == QLatin1String("files") || root == QLatin1String("images"))
        return publicFile(call.segments);
    if (root == QLatin1String("r") && call.segments.size() == 2 && isUid(call.segments[1])) {
        const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {call.segments[1]});
        if (row.isEmpty())
            return error(404, QStringLiteral("no such render"));
        const QJsonObject r = renderJson(row);
        const QString picture = r.value(QStringLiteral("image_url")).toString().toHtmlEscaped();
        return {200, QStringLiteral("<!doctype html><title>Kestro</title><img src=\"%1\" alt=\"kest\">").arg(picture).toUtf8(),
                "text/html; charset=utf-8"};
    }
    return error(404, QStringLiteral("not found"));
}

KestroServer::Reply KestroServer::publicFile(const QStringList &segments) const
{
    if (segments.size() == 2 && segments[0] == QLatin1String("images") && segments[1] == QLatin1String("missing.png"))
        return {200, missingPicture(), "image/png"};
    static const QRegularExpression plainFile(QStringLiteral("^[A-Za-z0-9_-]{1,80}\\.(jpg|png|gif|mp4)$"));
    if (segments.size() != 3 || !fileKinds().contains(segments[1]) || !plainFile.match(segments[2]).hasMatch())
        return error(404, QStringLiteral("not found"));
    const QString path = filePath(segments[1], segments[2]);
    // The name rule already keeps the path inside; the check below also
    // refuses a link that points out of the data directory.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(_data.path() + QLatin1Char('/')))
        return error(404, QStringLiteral("not found"));
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return error(404, QStringLiteral("not found"));
    return {200, file.readAll(), contentTypeOf(segments[2])};
}

KestroServer::Reply KestroServer::api(Call &call)
{
    const QStringList &s = call.segments;
    const QByteArray &m = call.method;
    const int n = int(s.size());
    if (n == 0)
        return m == "GET" ? version() : error(405, QStringLiteral("method not allowed"));
    if (n == 2 && s[0] == QLatin1String("users")) {
        if (s[1] == QLatin1String("authenticate") && m == "POST")
            return authenticate(call);
        if (s[1] == QLatin1String("reset_password") && m == "POST")
            return resetPassword(call);
        if (s[1] == QLatin1String("reset_confirm") && m == "POST")
            return resetConfirm(call);
    }

    // Everything else needs a session.
    const QByteArray token = call.header(TOKEN_HEADER);
    if (!token.isEmpty()) {
        const QVariantMap row = _store.selectOne(QStringLiteral("SELECT user_id FROM tokens WHERE token_hash = ?"),
                                                 {tokenHash(QString::fromUtf8(token))});
        call.userID = row.value(QStringLiteral("user_id")).toLongLong();
    }
    if (call.userID == 0)
        return error(401, QStringLiteral("sign in first"));

    if (s[0] == QLatin1String("users")) {
        if (n == 2 && s[1] == QLatin1String("sign_out") && m == "GET")
            return signOut(call);
        if (n == 2)
            return user(call, s[1]);
        if (n == 3 && s[2] == QLatin1String("stories") && m == "GET") {
            const qint64 id = s[1] == QLatin1String("me") ? call.userID : integerID(s[1]);
            return id ? stories(call, id) : error(404, QStringLiteral("no such user"));
        }
    }
    if (s[0] == QLatin1String("stories")) {
        if (n == 1)
            return m == "GET" ? stories(call, 0) : m == "POST" ? createStory(call) : error(405, QStringLiteral("method"));
        const qint64 id = integerID(s[1]);
        if (!id)
            return error(404, QStringLiteral("no such kest"));
        if (n == 2)
            return story(call, id);
        if (s[2] == QLatin1String("frames")) {
            if (n == 3 && m == "GET")
                return frames(call, id);
            if (n == 4 && m == "PUT")
                return frameImage(call, id, s[3]);
        }
        if (s[2] == QLatin1String("assets") && n == 3 && m == "POST")
            return createAsset(call, id);
        if (s[2] == QLatin1String("renders") && n <= 4)
            return renders(call, id, n == 4 ? s[3] : QString());
    }
    if (n == 3 && s[0] == QLatin1String("packages") && s[2] == QLatin1String("shapes") && m == "GET")
        return shapes(s[1]);
    if (n == 3 && s[0] == QLatin1String("shapes") && s[2] == QLatin1String("content") && m == "GET")
        return shape(s[1]);
    return error(404, QStringLiteral("not found"));
}

// ---- records as JSON

QString KestroServer::fileURL(const QString &kind, const QString &name) const
{
    return _origin + QStringLiteral("/files/") + kind + QLatin1Char('/') + name;
}

QString KestroServer::missingURL() const
{
    return _origin + QStringLiteral("/images/") + MISSING + QStringLiteral(".png");
}

QString KestroServer::filePath(const QString &kind, const QString &name) const
{
    return _data.filePath(QStringLiteral("files/") + kind + QLatin1Char('/') + name);
}

QString KestroServer::storeFile(const QString &kind, const QString &name, const QByteArray &bytes)
{
    QSaveFile file(filePath(kind, name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QString();
    return name;
}

QJsonObject KestroServer::userJson(const QVariantMap &row, bool self) const
{
    QJsonObject o{
        {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("first_name"), row.value(QStringLiteral("first_name")).toString()},
        {QStringLiteral("last_name"), row.value(QStringLiteral("last_name")).toString()},
        {QStringLiteral("username"), row.value(QStringLiteral("username")).toString()},
        {QStringLiteral("sign_in_count"), row.value(QStringLiteral("sign_in_count")).toLongLong()},
        {QStringLiteral("rating"), row.value(QStringLiteral("rating")).toLongLong()},
        {QStringLiteral("image_url"), missingURL()},
        {QStringLiteral("image_medium_url"), missingURL()},
        {QStringLiteral("created_at"), row.value(QStringLiteral("created_at")).toString()},
    };
    // Another user's address is not theirs to see.
    if (self)
        o.insert(QStringLiteral("email"), row.value(QStringLiteral("email")).toString());
    return o;
}

QJsonObject KestroServer::assetJson(const QVariantMap &row) const
{
    return QJsonObject{
        {QStringLiteral("uid"), row.value(QStringLiteral("uid")).toString()},
        {QStringLiteral("story_id"), row.value(QStringLiteral("story_id")).toLongLong()},
        {QStringLiteral("media_type"), row.value(QStringLiteral("media_type")).toString()},
        {QStringLiteral("asset_url"), fileURL(QStringLiteral("assets"), row.value(QStringLiteral("file")).toString())},
    };
}

QJsonObject KestroServer::renderJson(const QVariantMap &row) const
{
    const QString uid = row.value(QStringLiteral("uid")).toString();
    const bool poster = row.value(QStringLiteral("render_type")).toString() == QLatin1String("poster");
    const QString picture = uid + (poster ? QStringLiteral(".png") : QStringLiteral(".gif"));
    const bool done = row.value(QStringLiteral("status")).toInt() == 3;
    const bool hasPicture = done && QFileInfo::exists(filePath(QStringLiteral("renders"), picture));
    const bool hasVideo = done && !poster && QFileInfo::exists(filePath(QStringLiteral("renders"), uid + QStringLiteral(".mp4")));
    QJsonObject o{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("story_id"), row.value(QStringLiteral("story_id")).toLongLong()},
        {QStringLiteral("status"), row.value(QStringLiteral("status")).toInt()},
        {QStringLiteral("render_type"), row.value(QStringLiteral("render_type")).toString()},
        {QStringLiteral("image_url"), hasPicture ? fileURL(QStringLiteral("renders"), picture) : missingURL()},
        {QStringLiteral("video_url"), hasVideo ? fileURL(QStringLiteral("renders"), uid + QStringLiteral(".mp4")) : missingURL()},
        {QStringLiteral("url"), _origin + QStringLiteral("/r/") + uid},
    };
    if (!row.value(QStringLiteral("delay")).isNull())
        o.insert(QStringLiteral("delay"), row.value(QStringLiteral("delay")).toString());
    if (!row.value(QStringLiteral("num_columns")).isNull())
        o.insert(QStringLiteral("num_columns"), row.value(QStringLiteral("num_columns")).toString());
    return o;
}

QJsonObject KestroServer::storyJson(const QVariantMap &row) const
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    const QVariantMap creator = _store.selectOne(QStringLiteral("SELECT username, first_name FROM users WHERE id = ?"),
                                                 {row.value(QStringLiteral("creator_id"))});
    QJsonArray assets;
    const QJsonArray uids = QJsonDocument::fromJson(row.value(QStringLiteral("assets")).toByteArray()).array();
    for (const QJsonValue &uid : uids) {
        const QVariantMap asset = _store.selectOne(QStringLiteral("SELECT * FROM assets WHERE uid = ?"), {uid.toString()});
        if (asset.isEmpty())
            assets.append(QJsonObject{{QStringLiteral("uid"), uid.toString()}, {QStringLiteral("asset_url"), missingURL()}});
        else
            assets.append(assetJson(asset));
    }
    const QVariantMap thumb = _store.selectOne(
        QStringLiteral("SELECT file FROM frame_images WHERE story_id = ? AND position = 1"), {id});
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("creator_id"), row.value(QStringLiteral("creator_id")).toLongLong()},
        {QStringLiteral("creator_username"), creator.value(QStringLiteral("username")).toString()},
        {QStringLiteral("width"), row.value(QStringLiteral("width")).toInt()},
        {QStringLiteral("height"), row.value(QStringLiteral("height")).toInt()},
        {QStringLiteral("assets"), assets},
        {QStringLiteral("image_url"), thumb.isEmpty() ? missingURL()
                                                      : fileURL(QStringLiteral("frames"), thumb.value(QStringLiteral("file")).toString())},
        {QStringLiteral("created_at"), row.value(QStringLiteral("created_at")).toString()},
        {QStringLiteral("updated_at"), row.value(QStringLiteral("updated_at")).toString()},
    };
    o.insert(QStringLiteral("parent_id"), row.value(QStringLiteral("parent_id")).isNull()
                                              ? QJsonValue(QJsonValue::Null)
                                              : QJsonValue(row.value(QStringLiteral("parent_id")).toLongLong()));
    const QVariantMap last = _store.selectOne(
        QStringLiteral("SELECT * FROM renders WHERE story_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 1"), {id});
    if (!last.isEmpty())
        o.insert(QStringLiteral("last_render"), renderJson(last));
    return o;
}

// ---- accounts

KestroServer::Reply KestroServer::version() const
{
    const QString v = QStringLiteral(KESTRO_VERSION);
    QJsonObject o;
    for (const char *device : {"ios", "android", "linux", "windows", "macos"}) {
        o.insert(QLatin1String(device) + QStringLiteral("_version"), v);
        o.insert(QLatin1String(device) + QStringLiteral("_store_url"), _origin + QStringLiteral("/"));
    }
    return reply(200, o);
}

KestroServer::Reply KestroServer::signedIn(qint64 userID, const QVariantMap &user)
{
    const QString token = randomToken();
    if (_store.exec(QStringLiteral("INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)"),
                    {tokenHash(token), userID, now()}) < 0)
        return error(500, QStringLiteral("could not sign in"));
    _store.exec(QStringLiteral("UPDATE users SET sign_in_count = sign_in_count + 1 WHERE id = ?"), {userID});
    QVariantMap fresh = user;
    fresh.insert(QStringLiteral("sign_in_count"), user.value(QStringLiteral("sign_in_count")).toLongLong() + 1);
    QJsonObject o = userJson(fresh, true);
    o.insert(QStringLiteral("authentication_token"), token);
    return reply(200, o);
}

KestroServer::Reply KestroServer::authenticate(Call &call)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return error(400, form.error);
    if (form.value(QStringLiteral("strategy")) != QLatin1String("email"))
        return error(422, QStringLiteral("only e-mail sign-in is offered here"));
    const QString email = form.value(QStringLiteral("email")).trimmed().toLower();
    const QString password = form.value(QStringLiteral("password"));
    if (email.isEmpty() || !email.contains(QLatin1Char('@')) || email.size() > 254 || password.isEmpty() ||
        password.size() > 1024)
        return error(422, QStringLiteral("an e-mail address and a password, please"));
    QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM users WHERE email = ?"), {email});
    if (row.isEmpty()) {
        // A new address makes an account.
        const QByteArray salt = randomBytes(16);
        const QString name = email.section(QLatin1Char('@'), 0, 0);
        const qint64 id = _store.exec(
            QStringLiteral("INSERT INTO users (email, password_hash, salt, first_name, username, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
            {email, passwordHash(password, salt), salt, name, name, now()});
        if (id <= 0)
            return error(500, QStringLiteral("could not make the account"));
        row = _store.selectOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    } else if (!sameBytes(passwordHash(password, row.value(QStringLiteral("salt")).toByteArray()),
                          row.value(QStringLiteral("password_hash")).toByteArray())) {
        return error(401, QStringLiteral("wrong password"));
    }
    return signedIn(row.value(QStringLiteral("id")).toLongLong(), row);
}

KestroServer::Reply KestroServer::signOut(Call &call)
{
    _store.exec(QStringLiteral("DELETE FROM tokens WHERE token_hash = ?"),
                {tokenHash(QString::fromUtf8(call.header(TOKEN_HEADER)))});
    return reply(200);
}

KestroServer::Reply KestroServer::resetPassword(Call &call)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return error(400, form.error);
    const QString email = form.value(QStringLiteral("email")).trimmed().toLower();
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email});
    if (!row.isEmpty()) {
        const QString token = randomToken();
        _store.exec(QStringLiteral("INSERT INTO resets (token_hash, user_id, expires_at) VALUES (?, ?, ?)"),
                    {tokenHash(token), row.value(QStringLiteral("id")),
                     QDateTime::currentSecsSinceEpoch() + RESET_LIFETIME_S});
        // There is no mail here: the link goes to the outbox file, readable by
        // its owner only.
        QFile outbox(_data.filePath(QStringLiteral("outbox.txt")));
        if (outbox.open(QIODevice::Append)) {
            outbox.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            outbox.write(QStringLiteral("%1 %2 kestro://reset_password?token=%3\n").arg(now(), email, token).toUtf8());
        }
    }
    // The same answer for every address, so none can be probed.
    return reply(200);
}

KestroServer::Reply KestroServer::resetConfirm(Call &call)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return error(400, form.error);
    const QByteArray hash = tokenHash(form.value(QStringLiteral("token")));
    const QVariantMap reset = _store.selectOne(QStringLiteral("SELECT * FROM resets WHERE token_hash = ?"), {hash});
    _store.exec(QStringLiteral("DELETE FROM resets WHERE token_hash = ? OR expires_at < ?"),
                {hash, QDateTime::currentSecsSinceEpoch()});
    if (reset.isEmpty() || reset.value(QStringLiteral("expires_at")).toLongLong() < QDateTime::currentSecsSinceEpoch())
        return error(422, QStringLiteral("the link is not valid"));
    const qint64 id = reset.value(QStringLiteral("user_id")).toLongLong();
    return signedIn(id, _store.selectOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id}));
}

KestroServer::Reply KestroServer::user(Call &call, const QString &idText)
{
    const qint64 id = idText == QLatin1String("me") ? call.userID : integerID(idText);
    QVariantMap row = id ? _store.selectOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id}) : QVariantMap();
    if (row.isEmpty())
        return error(404, QStringLiteral("no such user"));
    if (call.method == "GET")
        return reply(200, userJson(row, id == call.userID));
    if (call.method != "PUT")
        return error(405, QStringLiteral("method not allowed"));
    if (id != call.userID)
        return error(403, QStringLiteral("not yours"));
    const FormReader::Result form = call.form();
    if (!form.ok)
        return error(400, form.error);
    for (const QString &column : {QStringLiteral("username"), QStringLiteral("first_name"), QStringLiteral("last_name")}) {
        const QString key = QStringLiteral("user[") + column + QLatin1Char(']');
        if (form.has(key)) {
            // The column name comes from the list above, never from the request.
            _store.exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(column),
                        {form.value(key).left(100), id});
        }
    }
    if (form.has(QStringLiteral("user[email]"))) {
        const QString email = form.value(QStringLiteral("user[email]")).trimmed().toLower();
        if (!email.contains(QLatin1Char('@')) ||
            _store.exec(QStringLiteral("UPDATE users SET email = ? WHERE id = ?"), {email, id}) < 0)
            return error(422, QStringLiteral("that address cannot be used"));
    }
    if (form.has(QStringLiteral("user[password]"))) {
        const QString password = form.value(QStringLiteral("user[password]"));
        if (password.isEmpty())
            return error(422, QStringLiteral("empty password"));
        const QByteArray salt = randomBytes(16);
        _store.exec(QStringLiteral("UPDATE users SET password_hash = ?, salt = ? WHERE id = ?"),
                    {passwordHash(password, salt), salt, id});
    }
    row = _store.selectOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    return reply(200, userJson(row, true));
}

// ---- kests

KestroServer::Reply KestroServer::stories(Call &call, qint64 creatorID)
{
    const int per = qBound(1, call.query.value(QStringLiteral("per")).toInt(), 100);
    const int page = qMax(1, call.query.value(QStringLiteral("page")).toInt());
    // The board lists the signed-in user's kests; another user's list is theirs.
    const qint64 creator = creatorID ? creatorID : call.userID;
    const QList<QVariantMap> rows = _store.select(
        QStringLiteral("SELECT * FROM stories WHERE creator_id = ? ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?"),
        {creator, per, qint64(page - 1) * per});
    const QVariantMap count =
        _store.selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM stories WHERE creator_id = ?"), {creator});
    QJsonArray results;
    for (const QVariantMap &row : rows)
        results.append(storyJson(row));
    return reply(200, QJsonObject{{QStringLiteral("results"), results},
                                  {QStringLiteral("total_count"), count.value(QStringLiteral("n")).toLongLong()}});
}

KestroServer::Reply KestroServer::createStory(Call &call)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return error(400, form.error);
    const QString parentText = form.value(QStringLiteral("story[parent_id]"));
    QVariant parent;
    if (!parentText.isEmpty()) {
        const qint64 parentID = integerID(parentText);
        if (!parentID || _store.selectOne(QStringLiteral("SELECT id FROM stories WHERE id = ?"), {parentID}).isEmpty())
            return error(422, QStringLiteral("no such parent kest"));
        parent = parentID;
    }
    const auto side = [&form](const QString &key) {
        const int v = form.value(key).toInt();
        return v >= 1 && v <= 4096 ? v : 600;
    };
    const QString at = now();
    const qint64 id = _store.exec(QStringLiteral("INSERT INTO stories (creator_id, parent_id, width, height, "
                                                 "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                                  {call.userID, parent, side(QStringLiteral("story[width]")),
                                   side(QStringLiteral("story[height]")), at, at});
    if (id <= 0)
        return error(500, QStringLiteral("could not make the kest"));
    return reply(200, storyJson(_store.selectOne(QStringLiteral("SELECT * FROM stories WHERE id = ?"), {id})));
}

KestroServer::Reply KestroServer::story(Call &call, qint64 id)
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM stories WHERE id = ?"), {id});
    if (row.isEmpty())
        return error(404, QStringLiteral("no such kest"));
    if (call.method == "GET")
        return reply(200, storyJson(row));
    if (row.value(QStringLiteral("creator_id")).toLongLong() != call.userID)
        return error(403, QStringLiteral("not yours"));
    if (call.method == "DELETE") {
        _store.transaction();
        for (const char *sql : {"DELETE FROM frames WHERE story_id = ?", "DELETE FROM frame_images WHERE story_id = ?",
                                "DELETE FROM renders WHERE story_id = ?", "DELETE FROM stories WHERE id = ?"})
            _store.exec(QString::fromLatin1(sql), {id});
        _store.commit();
        return reply(200);
    }
    if (call.method != "PUT")
        return error(405, QStringLiteral("method not allowed"));
    const FormReader::Result form = call.form();
    if (!form.ok)
        return error(400, form.error);
    const QStringList uids = numbered(form, QStringLiteral("story[assets]"));
    const QStringList contents = numbered(form, QStringLiteral("story[frames]"));
    QJsonArray assetList;
    for (const QString &uid : uids) {
        if (!isUid(uid))
            return error(422, QStringLiteral("bad asset uid"));
        assetList.append(uid);
    }
    for (const QString &content : contents) {
        QJsonParseError parseError;
        QJsonDocument::fromJson(content.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return error(422, QStringLiteral("a frame is not JSON"));
    }
    _store.transaction();
    bool ok = _store.exec(QStringLiteral("DELETE FROM frames WHERE story_id = ?"), {id}) >= 0;
    for (int i = 0; ok && i < contents.size(); ++i)
        ok = _store.exec(QStringLiteral("INSERT INTO frames (story_id, position, content) VALUES (?, ?, ?)"),
                         {id, i + 1, contents[i]}) > 0;
    ok = ok && _store.exec(QStringLiteral("UPDATE stories SET assets = ?, updated_at = ? WHERE id = ?"),
                           {QString::fromUtf8(QJsonDocument(assetList).toJson(QJsonDocument::Compact)), now(), id}) >= 0;
    if (!ok) {
        _store.rollback();
        return error(500, QStringLiteral("could not save the kest"));
    }
    _store.commit();
    return reply(200, storyJson(_store.selectOne(QStringLiteral("SELECT * FROM stories WHERE id = ?"), {id})));
}

KestroServer::Reply KestroServer::frames(Call &call, qint64 storyID)
{
    Q_UNUSED(call);
    if (_store.selectOne(QStringLiteral("SELECT id FROM stories WHERE id = ?"), {storyID}).isEmpty())
        return error(404, QStringLiteral("no such kest"));
    QJsonArray results;
    for (const QVariantMap &row : _store.select(
             QStringLiteral("SELECT id, position, content FROM frames WHERE story_id = ? ORDER BY position"), {storyID}))
        results.append(QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                                   {QStringLiteral("position"), row.value(QStringLiteral("position")).toInt()},
                                   {QStringLiteral("content"), row.value(QStringLiteral("content")).toString()}});
    return reply(200, QJsonObject{{QStringLiteral("results"), results},
                                  {QStringLiteral("total_count"), results.size()}});
}

KestroServer::Reply KestroServer::frameImage(Call &call, qint64 storyID, const QString &positionText)
{
    const int position = int(integerID(positionText));
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT creator_id FROM stories WHERE id = ?"), {storyID});
    if (row.isEmpty() || position <= 0 || position > 10000)
        return error(404, QStringLiteral("no such frame"));
    if (row.value(QStringLiteral("creator_id")).toLongLong() != call.userID)
        return error(403, QStringLiteral("not yours"));
    const MultipartReader::Result parts = MultipartReader::read(call.header("Content-Type"), call.body);
    const MultipartReader::Part *image = parts.ok ? parts.part(QStringLiteral("frame[image]")) : nullptr;
    if (!image || !image->isFile || !isPicture(image->data))
        return error(422, parts.ok ? QStringLiteral("no frame picture") : parts.error);
    // The file's name is the server's own, made of checked numbers.
    const QString name = QStringLiteral("s%1_f%2.jpg").arg(storyID).arg(position);
    if (storeFile(QStringLiteral("frames"), name, image->data).isEmpty())
        return error(500, QStringLiteral("could not store the picture"));
    _store.exec(QStringLiteral("INSERT OR REPLACE INTO frame_images (story_id, position, file) VALUES (?, ?, ?)"),
                {storyID, position, name});
    return reply(200, QJsonObject{{QStringLiteral("story_id"), storyID},
                                  {QStringLiteral("position"), position},
                                  {QStringLiteral("image_url"), fileURL(QStringLiteral("frames"), name)}});
}

KestroServer::Reply KestroServer::createAsset(Call &call, qint64 storyID)
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT creator_id FROM stories WHERE id = ?"), {storyID});
    if (row.isEmpty())
        return error(404, QStringLiteral("no such kest"));
    if (row.value(QStringLiteral("creator_id")).toLongLong() != call.userID)
        return error(403, QStringLiteral("not yours"));
    const MultipartReader::Result parts = MultipartReader::read(call.header("Content-Type"), call.body);
    if (!parts.ok)
        return error(400, parts.error);
    const QString uid = parts.text(QStringLiteral("asset[uid]"));
    const MultipartReader::Part *file = parts.part(QStringLiteral("asset[asset]"));
    if (!isUid(uid) || !file || !file->isFile || !isPicture(file->data))
        return error(422, QStringLiteral("an asset needs a uid and a picture"));
    // Uids are global (a copy lists its parent's): one made by another user is theirs.
    const QVariantMap existing = _store.selectOne(QStringLiteral("SELECT * FROM assets WHERE uid = ?"), {uid});
    if (!existing.isEmpty() && existing.value(QStringLiteral("creator_id")).toLongLong() != call.userID)
        return error(403, QStringLiteral("that asset is not yours"));
    const QString name = existing.isEmpty()
                             ? QStringLiteral("a%1.jpg").arg(QString::fromLatin1(randomBytes(12).toHex()))
                             : existing.value(QStringLiteral("file")).toString();
    if (storeFile(QStringLiteral("assets"), name, file->data).isEmpty())
        return error(500, QStringLiteral("could not store the asset"));
    _store.exec(QStringLiteral("INSERT OR REPLACE INTO assets (uid, story_id, creator_id, media_type, file) VALUES (?, ?, ?, ?, ?)"),
                {uid, storyID, call.userID, parts.text(QStringLiteral("asset[asset_type]")).left(40), name});
    return reply(200, assetJson(_store.selectOne(QStringLiteral("SELECT * FROM assets WHERE uid = ?"), {uid})));
}

// ---- renders

KestroServer::Reply KestroServer::renders(Call &call, qint64 storyID, const QString &uid)
{
    if (_store.selectOne(QStringLiteral("SELECT id FROM stories WHERE id = ?"), {storyID}).isEmpty())
        return error(404, QStringLiteral("no such kest"));
    if (uid.isEmpty() && call.method == "GET") {
        // The list's shape is nobody's: the newest render stands for it.
        const QVariantMap last = _store.selectOne(
            QStringLiteral("SELECT * FROM renders WHERE story_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 1"),
            {storyID});
        return last.isEmpty() ? error(404, QStringLiteral("no render yet")) : reply(200, renderJson(last));
    }
    if (uid.isEmpty() && call.method == "POST") {
        const FormReader::Result form = call.form();
        if (!form.ok)
            return error(400, form.error);
        const QString type = form.value(QStringLiteral("render[render_type]"));
        if (type != QLatin1String("gif") && type != QLatin1String("poster"))
            return error(422, QStringLiteral("unknown render type"));
        QVariant delay, columns;
        if (form.has(QStringLiteral("render[delay]"))) {
            const int d = form.value(QStringLiteral("render[delay]")).toInt();
            if (d < 1 || d > 10000)
                return error(422, QStringLiteral("bad delay"));
            delay = d;
        } else if (type == QLatin1String("gif")) {
            delay = 20;
        }
        if (form.has(QStringLiteral("render[num_columns]"))) {
            const int c = form.value(QStringLiteral("render[num_columns]")).toInt();
            if (c < 1 || c > 8)
                return error(422, QStringLiteral("bad column count"));
            columns = c;
        } else if (type == QLatin1String("poster")) {
            columns = 1;
        }
        const QString newUid = QString::fromLatin1(randomBytes(10).toHex());
        if (_store.exec(QStringLiteral("INSERT INTO renders (uid, story_id, render_type, delay, num_columns, status, "
                                       "created_at) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                        {newUid, storyID, type, delay, columns, QDateTime::currentMSecsSinceEpoch()}) < 0)
            return error(500, QStringLiteral("could not make the render"));
        return reply(200, renderJson(_store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {newUid})));
    }
    if (!isUid(uid))
        return error(404, QStringLiteral("no such render"));
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ? AND story_id = ?"),
                                             {uid, storyID});
    if (row.isEmpty())
        return error(404, QStringLiteral("no such render"));
    if (call.method == "GET")
        return reply(200, renderJson(row));
    if (call.method != "PUT")
        return error(405, QStringLiteral("method not allowed"));
    const FormReader::Result form = call.form();
    if (!form.ok)
        return error(400, form.error);
    // The app may only say "ready"; the rest of the way is the server's.
    if (form.value(QStringLiteral("render[status]")).toInt() == 1 && row.value(QStringLiteral("status")).toInt() == 0) {
        _store.exec(QStringLiteral("UPDATE renders SET status = 1 WHERE uid = ?"), {uid});
        startRender(uid);
    }
    return reply(200, renderJson(_store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {uid})));
}

void KestroServer::startRender(const QString &uid)
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {uid});
    if (row.isEmpty())
        return;
    const qint64 storyID = row.value(QStringLiteral("story_id")).toLongLong();
    const int count = _store.selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM frames WHERE story_id = ?"), {storyID})
                          .value(QStringLiteral("n"))
                          .toInt();
    QStringList pictures;
    for (const QVariantMap &image : _store.select(
             QStringLiteral("SELECT file FROM frame_images WHERE story_id = ? AND position <= ? ORDER BY position"),
             {storyID, qMax(count, 1)}))
        pictures << filePath(QStringLiteral("frames"), image.value(QStringLiteral("file")).toString());
    _store.exec(QStringLiteral("UPDATE renders SET status = 2 WHERE uid = ?"), {uid});

    const bool poster = row.value(QStringLiteral("render_type")).toString() == QLatin1String("poster");
    const int delayMs = RenderMaker::frameDelayMs(row.value(QStringLiteral("delay")).toInt());
    const int columns = qMax(1, row.value(QStringLiteral("num_columns")).toInt());
    const QString gifPath = filePath(QStringLiteral("renders"), uid + QStringLiteral(".gif"));
    const QString posterPath = filePath(QStringLiteral("renders"), uid + QStringLiteral(".png"));
    const QString videoPath = filePath(QStringLiteral("renders"), uid + QStringLiteral(".mp4"));
    QPointer<KestroServer> self(this);
    _pool.start([self, uid, pictures, poster, delayMs, columns, gifPath, posterPath, videoPath] {
        QList<QImage> frames;
        for (const QString &path : pictures) {
            QImage image(path);
            if (!image.isNull())
                frames << image;
        }
        bool ok = !frames.isEmpty();
        if (ok && poster) {
            ok = RenderMaker::makePoster(frames, columns).save(posterPath, "PNG");
        } else if (ok) {
            const QByteArray gif = RenderMaker::makeGif(frames, delayMs);
            QSaveFile file(gifPath);
            ok = !gif.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size() && file.commit();
            QString why;
            if (ok && !RenderMaker::makeMp4(frames, delayMs, videoPath, &why))
                std::fprintf(stderr, "kestro-server: no video for render %s: %s\n", qPrintable(uid), qPrintable(why));
        }
        QMetaObject::invokeMethod(self, [self, uid, ok] {
            if (self)
                self->renderDone(uid, ok);
        }, Qt::QueuedConnection);
    });
}

void KestroServer::renderDone(const QString &uid, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "kestro-server: render %s could not be made (no frame pictures?)\n", qPrintable(uid));
    // A render without frame pictures goes back to "initialized" so that the
    // app's next "ready" tries again.
    _store.exec(QStringLiteral("UPDATE renders SET status = ? WHERE uid = ?"), {ok ? 3 : 0, uid});
}

// ---- shapes

KestroServer::Reply KestroServer::shapes(const QString &packageID) const
{
    if (packageID != QLatin1String("1"))
        return reply(200, QJsonObject{{QStringLiteral("results"), QJsonArray()}, {QStringLiteral("total_count"), 0}});
    QJsonArray results;
    for (const ShapeDefinition &shape : SHAPES)
        results.append(QJsonObject{{QStringLiteral("name"), QString::fromLatin1(shape.name)},
                                   {QStringLiteral("package_id"), 1}});
    return reply(200, QJsonObject{{QStringLiteral("results"), results}, {QStringLiteral("total_count"), results.size()}});
}

KestroServer::Reply KestroServer::shape(const QString &name) const
{
    if (!isShapeName(name))
        return error(404, QStringLiteral("no such shape"));
    for (const ShapeDefinition &shape : SHAPES) {
        if (name == QLatin1String(shape.name))
            return {200, shapeDocument(shape), "application/json"};
    }
    return error(404, QStringLiteral("no such shape"));
}

} // namespace kestro
