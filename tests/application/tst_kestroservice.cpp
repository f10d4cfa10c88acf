/*
 * Drives the operations of KestroService against an HTTP server that runs inside the test, and
 * checks the request sent, the answer handed to the callback and what the cache holds afterwards.
 * init() destroys the managers before each test, installs fakes for clock, secure store and URL
 * opener, and points ServiceURL at a new server. A test then sets a reply, starts an operation by
 * name through call(), waits for an Answers object to fill and reads the server's recorded
 * requests. Where an answer must come without a request, the count is compared right after the
 * call, with no waiting.
 */
#include "application/models/AppUser.h"
#include "application/models/Render.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/managers/Shapes.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/json/JsonWriter.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"
#include "support/FakeUrlOpener.h"
#include "support/TestHttpServer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace kestro;

namespace {

// Collects what a callback receives, and whether the request had already
// ended (its `complete` run) when the answer came.
struct Answers {
    // fn() appends to both lists, so an index means the same answer in each.
    // streamGIFReadsTheSizeAndAnswersLater() appends to values alone, and there activeAtAnswer
    // stays empty.
    QList<Value> values;
    QList<int> activeAtAnswer;
    // The callback captures this, so the object must stay in place while an answer may still come.
    // It can be passed to several operations in turn, and the answers then pile up in the order
    // they arrive. A call without arguments is recorded as an empty Value, so that it still counts
    // in size().
    Value fn()
    {
        return Value::callback([this](const ValueList &a) {
            values << (a.empty() ? Value() : a[0]);
            // This has to be read inside the callback. Read later, after the event loop has run
            // on, the count would no longer tell whether the request had ended before its answer.
            activeAtAnswer << Service::Instance().activeRequests();
        });
    }
    int size() const { return int(values.size()); }
    Value last() const { return values.isEmpty() ? Value() : values.last(); }
};

// Looks for the text anywhere in a message, over the entries the logger holds. init() sets the
// level to DEBUG so that low-level messages can be found as well.
bool logged(const QString &text)
{
    for (const auto &entry : Logger::Instance().entries()) {
        if (entry.message.contains(text))
            return true;
    }
    return false;
}

// The failure result is exactly {"status": false}. The key count matters: updateStory answers an
// error with {"status": false, "story": ...}, which carries more than the bare failure and does
// not count as one here.
bool isFailure(const Value &v)
{
    return v.isRecord() && v.has("status") && !v["status"].toBool() && v.keys().size() == 1;
}

// Takes the operation by its registered name and runs it through the service layer, so the tests
// cover the name table along with the operation. QVERIFY2 returns from this helper only: after an
// unknown name the failure is recorded, but the calling test goes on to its next line.
void call(const QString &name, ValueList args)
{
    const Value op = KestroService::Instance().operation(name);
    QVERIFY2(op.isFunction(), qPrintable(name));
    Service::Instance().call(op, std::move(args));
}

// The decoded form fields of a body or query, as "key=value" lines sorted.
QStringList fields(const QByteArray &encoded)
{
    // The text is split at "&" and "=" first and decoded after that, so a value comes back whole
    // only if the sender encoded it: "password=p%20w%26" gives "password=p w&", while a bare "&"
    // would cut it in two. A "+" is not turned into a space. Empty input gives an empty list.
    QStringList out;
    const QUrlQuery query(QString::fromLatin1(encoded));
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        out << item.first + "=" + item.second;
    // Sorting makes the comparison independent of the order in which the fields were sent, so
    // expected lists must be written in sorted order too.
    out.sort();
    return out;
}

// The bytes returned are a PNG file, encoded in memory. Tests serve them as downloaded pictures;
// the default size of 8 by 8 is what assetsGoUpAsMultipartAndComeDownWithoutToken() looks for
// after the download.
QByteArray jpegOf(const QColor &colour, int w = 8, int h = 8)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

struct HostileId {
    // Used in row names only, to tell which form of id failed.
    const char *label;
    QString id;
    QByteArray encoded; // null: no address may be built from it
};

// Ids that would address something else if they went into a path as they are.
const std::vector<HostileId> &hostileIds()
{
    // Dots need no encoding in a path, so encoding cannot stop "." and ".." from being read as
    // path steps; these two and the empty id therefore get no address at all. The others are
    // encoded once, whatever they look like: "%2F" becomes "%252F", so that the receiver decodes
    // it to the text "%2F" and not to a slash. The refusal entries must be QByteArray(), since the
    // users of this list test isNull().
    static const std::vector<HostileId> ids = {
        {"dot dot", "..", QByteArray()},
        {"dot", ".", QByteArray()},
        {"empty", "", QByteArray()},
        {"slash", "a/b", "a%2Fb"},
        {"question mark", "?", "%3F"},
        {"hash", "#", "%23"},
        {"percent", "%", "%25"},
        {"encoded slash", "%2F", "%252F"},
    };
    return ids;
}

// Builds the start of a GIF: the signature, then width and height as 16-bit numbers with the low
// byte first, then 20 zero bytes, 30 bytes in all. A width of 600 is 0x0258 and goes out as 58 02;
// a height of 400 is 0x0190 and goes out as 90 01. Sizes above 65535 do not fit. There is no
// picture behind it, so it serves only code that reads the size.
QByteArray gifHeader(int w, int h)
{
    QByteArray b("GIF89a");
    b += char(w & 0xff);
    b += char(w >> 8);
    b += char(h & 0xff);
    b += char(h >> 8);
    b += QByteArray(20, '\0');
    return b;
}

} // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each one, and
// once per row where a function of the same name with "_data" supplies rows. The server and the
// installed fakes are therefore new for every row as well.
class TestKestroService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHttpServer> server;
    // Made once for the whole run, unlike the server and the fakes, and removed from disk when the
    // test object goes.
    std::unique_ptr<QTemporaryDir> storage;
    // clock and opener are borrowed. The installed objects are handed over as unique_ptr, so these
    // pointers are valid only while that object stays installed; init() sets both anew.
    VirtualClock *clock = nullptr;
    FakeUrlOpener *opener = nullptr;

    KestroService &client() { return KestroService::Instance(); }

private Q_SLOTS:
    // The storage root is set before the first manager is created, so that files the cache writes
    // land in the temporary directory and not in the user's own data.
    void initTestCase()
    {
        storage = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(storage->path());
    }

    void init()
    {
        // The managers of the previous test go first. The fakes are then installed before a
        // manager is asked for again, so that none can start out with the clock, store or opener
        // of an earlier test.
        Manager::destroyAll();
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        SecureStore::install(std::make_unique<FakeSecureStore>());
        opener = static_cast<FakeUrlOpener *>(&UrlOpener::install(std::make_unique<FakeUrlOpener>()));
        Logger::Instance().setEchoToDebugOutput(false);
        Logger::Instance().setMinLevel(Logger::DEBUG);
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        // This reply fits operations that read one record (through "id") as well as those that
        // read a list (through "results" and "total_count"). Tests that set no reply of their own,
        // such as furtherOperations(), depend on that.
        server->setDefaultReply(TestHttpServer::Reply::json(R"({"id":5,"results":[],"total_count":0})"));
        // The configuration has to be complete before client() below brings the service up.
        Configuration::Instance().setProperty("ServiceURL", server->url("/api"));
        Configuration::Instance().setProperty("TokenHeader", QStringLiteral("X-AUTH-TOKEN"));
        // This is where the "per=3" in the expected queries comes from when a caller passes no
        // "per" option. The two 600s below come back in the same way as story[width] and
        // story[height] in the createStory test.
        Configuration::Instance().setProperty("LoadPerPage", QStringLiteral("3"));
        Configuration::Instance().setProperty("StoryWidth", QStringLiteral("600"));
        Configuration::Instance().setProperty("StoryHeight", QStringLiteral("600"));
        // Called for its effect alone. registersTheOperationsTheFrameworkCallsByName() asks
        // Service for the names without touching KestroService first, so the service must already
        // exist by then.
        client();
    }

    void cleanup()
    {
        // The signed-in user is reset through the controller before anything else goes, so that a
        // later test does not start out signed in. The server goes last, so that no manager is
        // left working against a closed port.
        ApplicationController::setUser(nullptr);
        Manager::destroyAll();
        server.reset();
    }

    // ---- set-up and request forms

    void registersTheOperationsTheFrameworkCallsByName()
    {
        Service &service = Service::Instance();
        // These six are looked up by name in the Service layer, so a renamed or unregistered one
        // would only show when it is called.
        for (const char *name : {"getUser", "signIn", "signOut", "createAsset", "getAsset", "getShape"})
            QVERIFY2(service.hasMethod(name), name);
        // A pinned number: adding or removing an operation means changing it here too.
        QCOMPARE(KestroService::operationNames().size(), 48);
        for (const QString &name : KestroService::operationNames())
            QVERIFY2(service.method(name).isFunction(), qPrintable(name));
        // The service layer's own names keep their meaning.
        QVERIFY(!KestroService::operationNames().contains("getImage"));
    }

    // The same call is sent twice, and only setAuthToken() happens in between. The header on the
    // second request shows that the token is looked up for each request and not fixed when the
    // service is built.
    void tokenHeaderOnlyWithASession()
    {
        server->setReply("/api/users/me", TestHttpServer::Reply::json(R"({"id":1})"));
        Answers answers;
        call("getUser", {"me", answers.fn()});
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(!server->requests().last().hasHeader("X-AUTH-TOKEN"));
        Auth::Instance().setAuthToken("tok-1");
        call("getUser", {"me", answers.fn()});
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(server->requests().last().header("X-AUTH-TOKEN"), QByteArray("tok-1"));
        // "me" is never a cache key: the start-up check always asks the server.
        QCOMPARE(server->requestsTo("/api/users/me").size(), 2);
    }

    void failureTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // When true, the status and body of the row are not used, because no server is asked.
        QTest::addColumn<bool>("refused");
        QTest::newRow("400") << 400 << QByteArray("{}") << false;
        QTest::newRow("401") << 401 << QByteArray("{}") << false;
        QTest::newRow("403") << 403 << QByteArray("{}") << false;
        QTest::newRow("404") << 404 << QByteArray("{}") << false;
        QTest::newRow("422") << 422 << QByteArray(R"({"errors":["bad"]})") << false;
        // The body is a record that would do as a story, so this row fails only if the status is
        // looked at. The two rows below it turn that round: the status is 200 and only the body is
        // wrong.
        QTest::newRow("500 with a JSON body") << 500 << QByteArray(R"({"id":3})") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << false;
        QTest::newRow("JSON but no record") << 200 << QByteArray("[1,2]") << false;
        QTest::newRow("refused") << 200 << QByteArray() << true;
    }

    void failureTable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        if (refused) {
            // A port nobody listens on.
            QTcpServer probe;
            // Without a port argument the system picks a free one. Closing the socket again leaves
            // a port number that was valid a moment ago and now refuses connections.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            // The set-up is repeated in short form, because the service from init() was brought up
            // with the address of the running server. Everything that should hold the new address
            // has to be created again after this line.
            Manager::destroyAll();
            Clock::install(std::make_unique<VirtualClock>());
            SecureStore::install(std::make_unique<FakeSecureStore>());
            Logger::Instance().setEchoToDebugOutput(false);
            Configuration::Instance().setProperty("ServiceURL", QStringLiteral("http://127.0.0.1:%1/api").arg(port));
        } else {
            server->setDefaultReply(TestHttpServer::Reply::json(body, status));
        }
        // Six operations with different kinds of answer run at the same time: single records, a
        // list, a document and the version record. Each must end in the same failure result, so a
        // caller needs only one check.
        Answers story, render, user, stories, shape, version;
        call("getStory", {"12", story.fn()});
        call("getRender", {"12", "r1", render.fn()});
        call("getUser", {"4", user.fn()});
        call("getStories", {"4", stories.fn(), Value::record({{"page", 1}})});
        call("getShape", {"Star", shape.fn()});
        call("getVersion", {version.fn()});
        for (Answers *a : {&story, &render, &user, &stories, &shape, &version}) {
            QTRY_COMPARE(a->size(), 1);
            QVERIFY(isFailure(a->last()));
        }
        // complete came first: nothing of ours was running any more.
        QTRY_COMPARE(Service::Instance().activeRequests(), 0);
        // getVersion was started last. A zero at the moment of its answer means that its own
        // request and the five before it had already been taken off the count.
        QCOMPARE(version.activeAtAnswer.last(), 0);
        // Gives a second, unwanted answer time to arrive before the counts are compared again.
        QTest::qWait(50);
        for (Answers *a : {&story, &render, &user, &stories, &shape, &version})
            QCOMPARE(a->size(), 1);
        // Nothing was stored: a second read asks again.
        QVERIFY(Cache::Instance().getItem("Shape", "Star").isNullish());
        QVERIFY(Cache::Instance().getItem("Story", "12").isNullish());
    }

    // A 401 raises AuthEvent::LOGOUT with resignin set when a user is signed in. The counter must
    // stay at 1 for the two 401 replies that follow: one to the picture upload of updateFrame, the
    // other to a getUser sent while no user is set.
    void unauthorizedSignsOutOnceAndNeverForAnUpload()
    {
        ApplicationController root;
        root.registerApplication(nullptr);
        int logouts = 0;
        root.addEventListener(AuthEvent::LOGOUT, [&](Event &e) {
            ++logouts;
            QVERIFY(static_cast<AuthEvent &>(e).resignin);
        });
        // The signed-in user is a condition for the logout event; the last part of the test
        // removes it and gets no event for the same status.
        ApplicationController::setUser(std::make_shared<AppUser>());
        server->setDefaultReply(TestHttpServer::Reply::json("{}", 401));
        Answers a, upload;
        call("updateUser", {"me", Value::record({{"username", "x"}}), a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QVERIFY(isFailure(a.last()));
        QCOMPARE(logouts, 1);

        auto frame = std::make_shared<Frame>(1);
        // Any bytes will do, since the upload sends them as they are; the server's reply does not
        // depend on them.
        frame->setImage("jpeg");
        call("updateFrame", {"9", Value(frame), upload.fn()});
        QTRY_COMPARE(upload.size(), 1);
        QCOMPARE(logouts, 1);
        // Nobody signed in: a refused token is an ordinary failure.
        ApplicationController::setUser(nullptr);
        call("getUser", {"me", a.fn()});
        QTRY_COMPARE(a.size(), 2);
        QCOMPARE(logouts, 1);
    }

    void hostileIdsStayOneSegmentOrAreNeverSent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target"); // empty: nothing may be sent
        QTest::newRow("query") << "5?admin=1" << QByteArray("/api/stories/5%3Fadmin%3D1");
        // The slashes are encoded and the dots stay, so "..%2F..%2F" is part of one long segment
        // and no longer a way up to /api/users.
        QTest::newRow("slash") << "5/../../users" << QByteArray("/api/stories/5%2F..%2F..%2Fusers");
        QTest::newRow("encoded dots") << "%2E%2E" << QByteArray("/api/stories/%252E%252E");
        QTest::newRow("hash") << "5#x" << QByteArray("/api/stories/5%23x");
        // The letter takes two bytes in UTF-8, C3 and A4, and each is encoded by itself. The space
        // becomes %20; a "+" would stand for itself in a path.
        QTest::newRow("unicode") << QString::fromUtf8("ä b") << QByteArray("/api/stories/%C3%A4%20b");
        QTest::newRow("dot dot") << ".." << QByteArray();
        QTest::newRow("dot") << "." << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    // Reads and deletes the same story, to show that both build the address in the same way. An
    // empty target in the row means the id must be refused by both.
    void hostileIdsStayOneSegmentOrAreNeverSent()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        Answers a, del;
        call("getStory", {id, a.fn(), Value::record({{"force", true}})});
        call("deleteStory", {id, del.fn()});
        if (target.isEmpty()) {
            // Answered before the call returned, without a request.
            QCOMPARE(a.size(), 1);
            QVERIFY(isFailure(a.last()));
            QCOMPARE(del.size(), 1);
            // A request sent by mistake would need a moment to reach the server, so the count is
            // read only after a short wait.
            QTest::qWait(30);
            QCOMPARE(server->requests().size(), 0);
            return;
        }
        QTRY_COMPARE(a.size(), 1);
        QTRY_COMPARE(del.size(), 1);
        QCOMPARE(server->requests().size(), 2);
        // The requests are expected in the order of the calls above: the read first, the delete
        // second.
        QCOMPARE(server->requests()[0].target, target);
        QCOMPARE(server->requests()[1].method, QByteArray("DELETE"));
        QCOMPARE(server->requests()[1].target, target);
    }

    // Every id an operation puts into a path, in each hostile form: it is one
    // encoded segment of the address it belongs in, or nothing is sent.
    void everyIdInAPathIsOneSegment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("args"); // before the callback
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target"); // empty: nothing may be sent
        QTest::addColumn<QString>("refusedKey"); // a refusal's answer; empty: the failure result

        using Args = std::function<ValueList(const QString &id)>;
        // One place where an operation puts an id into a path. The expected target is before +
        // encoded + after: for the first site and the id "a/b" that is "/api/stories/" + "a%2Fb" +
        // "/frames".
        struct Site {
            const char *row;
            QString name;
            QByteArray method;
            QByteArray before, after; // the target around the encoded id
            Args args;
            QString refusedKey;
        };
        // The lambdas below that need a story capture this one by reference. That holds because
        // site.args(id) is called while the rows are added, before this function returns; only the
        // finished argument lists outlive it.
        const auto story = [](const QString &id) {
            auto s = std::make_shared<Story>();
            s->setId(id);
            return Value(s);
        };
        // For operations whose only argument before the callback is the id itself.
        const auto one = [](const QString &id) { return ValueList{id}; };
        // Each of the 14 sites is paired with each of the 8 ids, which gives 112 rows. updateFrame
        // is the only site with a refusedKey: it answers a refusal with the frame it was given
        // instead of the failure result.
        const std::vector<Site> sites = {
            {"story id, frames", "getFrames", "GET", "/api/stories/", "/frames", [&](const QString &id) {
                 return ValueList{story(id)};
             }, {}},
            {"story id, frame upload", "updateFrame", "PUT", "/api/stories/", "/frames/1", [](const QString &id) {
                 auto frame = std::make_shared<Frame>(1);
                 frame->setImage("jpeg");
                 return ValueList{id, Value(frame)};
             }, "frame"},
            {"story id, render", "getRender", "GET", "/api/stories/", "/renders/r1", [](const QString &id) {
                 return ValueList{id, "r1"};
             }, {}},
            {"story id, asset upload", "createAsset", "POST", "/api/stories/", "/assets/", [&](const QString &id) {
                 auto asset = std::make_shared<Asset>();
                 asset->create("image", QImage(2, 2, QImage::Format_RGB32));
                 return ValueList{Value(asset), story(id)};
             }, {}},
            {"story id, comments", "getComments", "GET", "/api/stories/", "/comments", one, {}},
            {"story id, like", "createLike", "POST", "/api/stories/", "/likes", [](const QString &id) {
                 auto like = std::make_shared<Like>();
                 like->setStoryID(id);
                 return ValueList{Value(like)};
             }, {}},
            {"render uid", "getRender", "GET", "/api/stories/12/renders/", "", [](const QString &id) {
                 return ValueList{"12", id};
             }, {}},
            {"render uid, update", "updateRender", "PUT", "/api/stories/12/renders/", "", [](const QString &id) {
                 auto render = std::make_shared<Render>();
                 render->setProperty("uid", id);
                 return ValueList{"12", Value(render)};
             }, {}},
            {"user id", "getUser", "GET", "/api/users/", "", one, {}},
            {"user id, stories", "getStories", "GET", "/api/users/", "/stories?per=3", one, {}},
            {"user id, followers", "getFollowers", "GET", "/api/users/", "/followers", one, {}},
            {"package id", "getShapes", "GET", "/api/packages/", "/shapes", one, {}},
            {"shape name", "getShape", "GET", "/api/shapes/", "/content?v=2", one, {}},
            {"notification id", "readNotification", "PUT", "/api/notifications/", "/read", one, {}},
        };
        for (const Site &site : sites) {
            for (const auto &[label, id, encoded] : hostileIds()) {
                // A null encoded form becomes an empty target, which everyIdInAPathIsOneSegment()
                // reads as "nothing may be sent". The arguments are wrapped in a Value because
                // that is the type of the column.
                QTest::addRow("%s: %s", site.row, label)
                    << site.name << Value::list(site.args(id)) << site.method
                    << (encoded.isNull() ? QByteArray() : site.before + encoded + site.after) << site.refusedKey;
            }
        }
    }

    void everyIdInAPathIsOneSegment()
    {
        QFETCH(QString, name);
        QFETCH(Value, args);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QString, refusedKey);
        // This is a copy, so that the callback added below, which points to the Answers of this
        // run, does not end up in the list the row holds.
        ValueList list = *args.listData();
        Answers a;
        list.push_back(a.fn());
        call(name, list);
        if (target.isEmpty()) {
            // Answered before the call returned, without a request.
            QCOMPARE(a.size(), 1);
            // The message prints the whole answer as JSON, since the row name alone would not show
            // what came back in place of the expected result.
            QVERIFY2(refusedKey.isEmpty() ? isFailure(a.last()) : a.last().has(refusedKey),
                     qPrintable(JsonWriter::write(a.last())));
            QTest::qWait(30);
            QCOMPARE(server->requests().size(), 0);
            return;
        }
        QTRY_COMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].method, method);
        QCOMPARE(server->requests()[0].target, target);
    }

    // Asset uids and frame positions reach no address through an operation
    // with a text of its own: their builders keep them one segment alike.
    void assetAndFramePathsKeepTheIdOneSegment()
    {
        const QString story = server->url("/api/stories/12");
        for (const auto &[label, id, encoded] : hostileIds()) {
            const QString expected = QString::fromLatin1(encoded);
            // A refused id gives an empty address. QString compares a null and an empty string as
            // equal, so this line does not tell which of the two is returned.
            QCOMPARE(client().assetPath("12", id), encoded.isNull() ? QString() : story + "/assets/" + expected);
            QCOMPARE(client().framePath("12", Value(id)), encoded.isNull() ? QString() : story + "/frames/" + expected);
        }
        // Without a member: the collection, as creating one needs.
        QCOMPARE(client().assetPath("12"), story + "/assets/");
        QCOMPARE(client().framePath("12"), story + "/frames/");
    }

    // ---- accounts

    void signInSendsTheFieldsAndCachesTheUser()
    {
        server->setReply("/api/users/authenticate",
                         TestHttpServer::Reply::json(R"({"id":8,"first_name":"Ann","authentication_token":"T-8"})"));
        Answers a;
        // Here the callback comes first and the fields after it. A null value is not left out but
        // sent as "token=", and the space and ampersand in the password must survive the trip
        // through the form body.
        call("signIn", {a.fn(), Value::record({{"token", Value::null()},
                                               {"strategy", "email"},
                                               {"email", "a@b.c"},
                                               {"password", "p w&"},
                                               {"device", "linux"}})});
        QTRY_COMPARE(a.size(), 1);
        const auto &req = server->requests().last();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(fields(req.body),
                 QStringList({"device=linux", "email=a@b.c", "password=p w&", "strategy=email", "token="}));
        QVERIFY(a.last()["status"].toBool());
        QCOMPARE(a.last()["authToken"].toString(), QStringLiteral("T-8"));
        auto user = a.last()["user"].objectAs<AppUser>();
        QVERIFY(user);
        // The reply holds the number 8, while the model and the cache key both use the text "8".
        QCOMPARE(user->id(), QStringLiteral("8"));
        QVERIFY(Cache::Instance().getItem("User", "8").objectAs<AppUser>());
        QVERIFY(logged("signed in as Ann"));
    }

    void signInAndSignOutDropTheWaitingRequests()
    {
        int runs = 0;
        // Stands for an upload that does not finish. The service runs one call of a group at a
        // time, so of two calls in "uploads" the first runs and the second waits, and runs goes up
        // by one only.
        const Value held = Value::function([&](const ValueList &) {
            ++runs; // never completes: the group stays busy
            return Value();
        });
        Service &service = Service::Instance();
        service.call(held, {Value::record()}, "uploads");
        service.call(held, {Value::record()}, "uploads");
        QCOMPARE(runs, 1);
        QVERIFY(service.isRequesting("uploads"));
        Answers a;
        call("signIn", {a.fn(), Value::record({{"strategy", "email"}})});
        // Checked without waiting: signIn empties the group during the call itself, not when the
        // server's answer arrives. The same holds for signOut below.
        QVERIFY(!service.isRequesting("uploads"));
        QTRY_COMPARE(a.size(), 1);
        service.call(held, {Value::record()}, "uploads");
        service.call(held, {Value::record()}, "uploads");
        QCOMPARE(runs, 2);
        call("signOut", {a.fn()});
        QVERIFY(!service.isRequesting("uploads"));
        QTRY_COMPARE(a.size(), 2);
        // What was dropped never runs.
        QTest::qWait(20);
        // Two calls ran and two were dropped while waiting. Had the dropped ones been started
        // after all, the count would be higher than 2.
        QCOMPARE(runs, 2);
    }

    // The request goes to the base address itself, with no path added. The reply is passed on
    // without a "status" key, so the presence of "status" is what sets a failure apart from a
    // version record.
    void versionRecordComesAsItIs()
    {
        server->setReply("/api", TestHttpServer::Reply::json(R"({"ios_version":"1.4.0","ios_store_url":"x"})"));
        Answers a;
        call("getVersion", {a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QCOMPARE(server->requests().last().target, QByteArray("/api"));
        QCOMPARE(a.last()["ios_version"].toString(), QStringLiteral("1.4.0"));
        QVERIFY(!a.last().has("status"));
    }

    // Even a 500 with an empty body is answered with an empty record and not with the failure
    // result, and the sign-out is still logged. A caller waiting to leave the session is never
    // held up by the server.
    void signOutAnswersWhateverTheOutcome()
    {
        server->setReply("/api/users/sign_out", TestHttpServer::Reply::json("", 500));
        Answers a;
        call("signOut", {a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QVERIFY(a.last().isRecord() && a.last().keys().isEmpty());
        QCOMPARE(server->requests().last().method, QByteArray("GET"));
        QVERIFY(logged("signed out from Kestro"));
    }

    void userCacheAnswersAtOnceUnlessForced()
    {
        server->setReply("/api/users/8", TestHttpServer::Reply::json(R"({"id":8,"username":"ann"})"));
        Answers a;
        call("getUser", {"8", a.fn()});
        QTRY_COMPARE(a.size(), 1);
        call("getUser", {"8", a.fn()});
        // The second call finds the user in the cache, so the answer is there before any event
        // loop has run. With "force" the third call goes out again, which makes two requests for
        // three calls.
        QCOMPARE(a.size(), 2); // before the call returned
        QCOMPARE(a.last()["user"].objectAs<AppUser>()->username(), QStringLiteral("ann"));
        call("getUser", {"8", a.fn(), Value::record({{"force", true}})});
        QTRY_COMPARE(a.size(), 3);
        QCOMPARE(server->requestsTo("/api/users/8").size(), 2);
    }

    void updateUserSendsBracketedFields()
    {
        server->setReply("/api/users/8", TestHttpServer::Reply::json(R"({"id":8,"email":"new@x"})"));
        Answers a;
        call("updateUser", {"8", Value::record({{"password", "s3"}}), a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QCOMPARE(server->requests().last().method, QByteArray("PUT"));
        // The plain key "password" is sent as "user[password]". The cached user checked below
        // takes its e-mail from the reply, since no e-mail was sent.
        QCOMPARE(fields(server->requests().last().body), QStringList({"user[password]=s3"}));
        QCOMPARE(Cache::Instance().getItem("User", "8").objectAs<AppUser>()->getProperty("email").toString(),
                 QStringLiteral("new@x"));
    }

    void resetCalls()
    {
        server->setReply("/api/users/reset_confirm",
                         TestHttpServer::Reply::json(R"({"id":3,"first_name":"Bo","authentication_token":"R"})"));
        server->setReply("/api/users/reset_password", TestHttpServer::Reply::json("{}", 404));
        Answers confirm, reset;
        call("resetConfirm", {"tok en", confirm.fn()});
        // Both calls run at the same time and may finish in either order. That is why each has its
        // own Answers and the bodies are looked up by path instead of through last().
        call("resetPassword", {"a@b", reset.fn()});
        QTRY_COMPARE(confirm.size(), 1);
        QTRY_COMPARE(reset.size(), 1);
        QCOMPARE(confirm.last()["authToken"].toString(), QStringLiteral("R"));
        // resetPassword answers a 404 with a record that has no "status", so isFailure() does not
        // hold for it. resetConfirm answers like signIn, with the token under "authToken".
        QVERIFY(reset.last().isRecord() && !reset.last().has("status"));
        QCOMPARE(fields(server->requestsTo("/api/users/reset_confirm").last().body), QStringList({"token=tok en"}));
        QCOMPARE(fields(server->requestsTo("/api/users/reset_password").last().body), QStringList({"email=a@b"}));
    }

    // ---- stories, frames, assets

    void storyListPagesAndCaches()
    {
        server->setReply("/api/users/4/stories",
                         TestHttpServer::Reply::json(R"({"results":[{"id":21,"last_render":{"uid":"u21","status":3}},
                                                                    {"id":22}],"total_count":40})"));
        Answers a;
        call("getStories", {"4", a.fn(), Value::record({{"page", 2}, {"per", 18}})});
        QTRY_COMPARE(a.size(), 1);
        QCOMPARE(fields(server->requests().last().query()), QStringList({"page=2", "per=18"}));
        QCOMPARE(a.last()["stories"].size(), 2);
        // The total of 40 in the reply is not passed on here. getFollowing does pass it on, and
        // its row in furtherOperations_data() asks for "totalCount".
        QVERIFY(!a.last().has("totalCount"));
        // Reading a list also stores the last render of a story, under the render's own uid.
        QVERIFY(Cache::Instance().getItem("Render", "u21").objectAs<Render>());
        // A null user id asks for the stories of all users, at /api/stories. No options are given,
        // so there is no page and "per" falls back to LoadPerPage.
        call("getStories", {Value::null(), a.fn()});
        QTRY_COMPARE(a.size(), 2);
        QCOMPARE(server->requests().last().path(), QByteArray("/api/stories"));
        QCOMPARE(fields(server->requests().last().query()), QStringList({"per=3"}));
        // A kest from the list answers from memory, and its render matches.
        call("getStory", {"21", a.fn()});
        QCOMPARE(a.size(), 3);
        call("getRender", {"21", "u21", a.fn()});
        QCOMPARE(a.size(), 4);
        QCOMPARE(a.last()["render"].objectAs<Render>()->uid(), QStringLiteral("u21"));
    }

    void createStoryOfACopyDropsTheParent()
    {
        // The parent is put into the cache only to see it dropped: creating a copy with
        // story[parent_id]=1 removes entry "1", while the new story is stored under the id from
        // the reply, "2".
        Cache::Instance().setItem("Story", "1", Value(std::make_shared<Story>()));
        server->setReply("/api/stories", TestHttpServer::Reply::json(R"({"id":2,"parent_id":1})"));
        auto story = std::make_shared<Story>();
        story->create(1);
        story->setParentID("1");
        Answers a;
        call("createStory", {Value(story), a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QCOMPARE(fields(server->requests().last().body),
                 QStringList({"story[height]=600", "story[parent_id]=1", "story[width]=600"}));
        QVERIFY(Cache::Instance().getItem("Story", "1").isNullish());
        QVERIFY(Cache::Instance().getItem("Story", "2").objectAs<Story>());
        // A new kest sends the parent field empty.
        auto fresh = std::make_shared<Story>();
        fresh->create(1);
        call("createStory", {Value(fresh), a.fn()});
        QTRY_COMPARE(a.size(), 2);
        // contains() on a string list compares whole entries, so this passes only if the field is
        // present and its value is empty.
        QVERIFY(fields(server->requests().last().body).contains("story[parent_id]="));
    }

    void updateStoryNumbersFieldsFrom10000AndReportsTheOutcome()
    {
        auto story = std::make_shared<Story>();
        // Three frames and two assets, so that the two kinds of numbered field have different
        // lengths and cannot be mixed up unnoticed.
        story->create(3);
        story->setId(30);
        story->setProperty("assets", Value::list({Value::record({{"uid", "A"}}), Value::record({{"uid", "B"}})}));
        story->setProperty("last_render", Value::record({{"uid", "r30"}, {"story_id", 30}}));
        Cache::Instance().setItem("Story", "30", Value(story));
        Cache::Instance().setItem("Render", "r30", Value(std::make_shared<Render>()));
        server->setReply("/api/stories/30", TestHttpServer::Reply::json("{}"));
        Answers a;
        call("updateStory", {Value(story), a.fn()});
        QTRY_COMPARE(a.size(), 1);
        const QStringList sent = fields(server->requests().last().body);
        QStringList keys;
        for (const QString &f : sent)
            keys << f.section('=', 0, 0);
        // All these numbers have five digits, so sorting them as text keeps them in numeric order.
        // Assets and frames are counted separately, each from 10000.
        QCOMPARE(keys, QStringList({"story[assets][10000]", "story[assets][10001]", "story[frames][10000]",
                                    "story[frames][10001]", "story[frames][10002]"}));
        QVERIFY(sent.contains("story[assets][10001]=B"));
        // Entries 0 and 1 are the assets, so entry 2 is the first frame. section('=', 1) takes
        // everything after the first "=", so an equals sign inside the frame's JSON does not cut
        // the value short.
        QCOMPARE(sent[2].section('=', 1), story->frames()[0]->serialize("json"));
        QVERIFY(a.last()["status"].toBool());
        QCOMPARE(a.last()["story"].objectAs<Story>(), story);
        // After a successful update both the story and its last render, r30, are gone from the
        // cache, so the next read has to ask the server.
        QVERIFY(Cache::Instance().getItem("Story", "30").isNullish());
        QVERIFY(Cache::Instance().getItem("Render", "r30").isNullish());

        // The server kept nothing: the answer says so.
        server->setReply("/api/stories/30", TestHttpServer::Reply::json("{}", 500));
        call("updateStory", {Value(story), a.fn()});
        QTRY_COMPARE(a.size(), 2);
        // The story comes back along with the false status, and it is the same object that was
        // passed in, so the caller still holds its unsaved changes.
        QVERIFY(!a.last()["status"].toBool());
        QCOMPARE(a.last()["story"].objectAs<Story>(), story);
    }

    void getFramesRebuildsTheFramesInReplyOrder()
    {
        QFile f(QStringLiteral(KESTRO_TEST_DATA "/drawinglib/data/kest_frame2.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(f.readAll());
        Value results = Value::list();
        // Both records carry the same content and differ in id only. The positions 1 and 2 checked
        // below can therefore come only from the order in the reply. The content is itself JSON
        // text, which is why the reply goes through JsonWriter: it has to be escaped.
        results.push(Value::record({{"id", 70}, {"content", content}}));
        results.push(Value::record({{"id", 71}, {"content", content}}));
        server->setReply("/api/stories/7/frames",
                         TestHttpServer::Reply::json(
                             JsonWriter::write(Value::record({{"results", results}, {"total_count", 2}})).toUtf8()));
        auto story = std::make_shared<Story>();
        // The story starts with five frames and must end with two, so the reply replaces the old
        // frames and does not add to them.
        story->create(5);
        story->setId(7);
        Answers a;
        call("getFrames", {Value(story), a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QCOMPARE(server->requests().last().path(), QByteArray("/api/stories/7/frames"));
        QCOMPARE(story->numFrames(), 2);
        QCOMPARE(story->frames()[0]->position(), 1);
        QCOMPARE(story->frames()[1]->position(), 2);
        QCOMPARE(story->frames()[1]->id(), QStringLiteral("71"));
        QVERIFY(!story->frames()[0]->components().empty());
        QCOMPARE(a.last()["story"].objectAs<Story>(), story);
    }

    void updateFrameUploadsThePictureAtItsPosition()
    {
        auto frame = std::make_shared<Frame>(1);
        frame->setImage("JPEGBYTES");
        // The server refuses the picture on purpose: updateFrame still answers with the frame.
        server->setReply("/api/stories/7/frames/1", TestHttpServer::Reply::json("{}", 500));
        Answers a;
        call("updateFrame", {"7", Value(frame), a.fn()});
        QTRY_COMPARE(a.size(), 1);
        const auto &req = server->requests().last();
        QCOMPARE(req.method, QByteArray("PUT"));
        QCOMPARE(req.path(), QByteArray("/api/stories/7/frames/1"));
        const QByteArray b = Service::boundary();
        // The body is compared byte for byte, with three parts in fixed order. Note the extra
        // blank line after the picture's bytes, and the closing boundary, which has no line break
        // behind it.
        QCOMPARE(req.body, QByteArray("--" + b + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\nfile\r\n"
                                      "--" + b + "\r\nContent-Disposition: form-data; name=\"frame[image]\"; "
                                                 "filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\n"
                                                 "JPEGBYTES\r\n\r\n"
                                      "--" + b + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\n"
                                                 "Submit Query\r\n--" + b + "--"));
        QCOMPARE(a.last()["frame"].objectAs<Frame>(), frame);
    }

    void assetsGoUpAsMultipartAndComeDownWithoutToken()
    {
        Auth::Instance().setAuthToken("tok");
        auto story = std::make_shared<Story>();
        story->setId(9);
        auto asset = std::make_shared<Asset>();
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        asset->create("image", picture);
        // The reply repeats the uid of the uploaded asset and gives an address on the same server
        // but outside /api, where the download further down must go.
        server->setReply("/api/stories/9/assets/",
                         TestHttpServer::Reply::json(QStringLiteral(R"({"uid":"%1","asset_url":"%2"})")
                                                         .arg(asset->uid(), server->url("/files/a.png"))
                                                         .toUtf8()));
        Answers up;
        // Media calls it directly, without options.
        client().createAsset(asset, story, up.fn());
        QTRY_COMPARE(up.size(), 1);
        const auto &req = server->requests().last();
        QCOMPARE(req.method, QByteArray("POST"));
        QVERIFY(req.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(req.body.contains("name=\"asset[uid]\"\r\n\r\n" + asset->uid().toUtf8() + "\r\n"));
        QVERIFY(req.body.contains("name=\"asset[asset_type]\"\r\n\r\nimage\r\n"));
        // FF D8 are the first two bytes of a JPEG file, so the picture of an "image" asset is
        // encoded as JPEG before it is sent.
        QVERIFY(req.body.contains("name=\"asset[asset]\"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\n\xff\xd8"));
        auto created = up.last()["asset"].objectAs<Asset>();
        QVERIFY(created);

        TestHttpServer::Reply png;
        png.body = jpegOf(Qt::green);
        server->setReply("/files/a.png", png);
        Answers down;
        client().getAsset(created, story, down.fn());
        QTRY_COMPARE(down.size(), 1);
        // The token was sent nowhere near this address although one is set: file downloads leave
        // the header out, even from the server that issued the token.
        QVERIFY(!server->requests().last().hasHeader("X-AUTH-TOKEN"));
        // The uploaded picture was 4 by 4 and the served one is 8 by 8, so this size proves that
        // the data came from the download.
        QCOMPARE(down.last()["asset"].objectAs<Asset>()->data.size(), QSize(8, 8));
        client().getAsset(created, story, down.fn());
        QCOMPARE(down.size(), 2); // from memory, at once

        // An address outside the server and this app's files is not loaded.
        auto foreign = std::make_shared<Asset>();
        foreign->setUid("X");
        foreign->setProperty("asset_url", "file:///etc/passwd");
        client().getAsset(foreign, story, down.fn());
        // Refused before the call returns, with the bare failure result; the file: address is
        // never opened as a picture.
        QCOMPARE(down.size(), 3);
        QVERIFY(isFailure(down.last()));
    }

    void mediaAndShapesReachTheRealClient()
    {
        // Media's save chain through the registered "createAsset".
        auto story = std::make_shared<Story>();
        story->setId(9);
        auto asset = std::make_shared<Asset>();
        asset->create("image", QImage(2, 2, QImage::Format_RGB32));
        Media::Instance().addNewAsset(asset);
        int saved = 0;
        Media::Instance().addEventListener("MediaSaved", [&](Event &) { ++saved; });
        server->setReply("/api/stories/9/assets/", TestHttpServer::Reply::json(R"({"uid":"x"})"));
        // Media finds "createAsset" by its registered name and raises "MediaSaved" when its queue
        // is done. One asset must give one request and one event.
        Media::Instance().saveMedia(story);
        QTRY_COMPARE(saved, 1);
        QCOMPARE(server->requestsTo("/api/stories/9/assets/").size(), 1);

        // Shapes' "getShape": the document is fetched once and kept.
        server->setReply("/api/shapes/Star/content",
                         TestHttpServer::Reply::json(R"({"content":{"component":{"name":"Star","Shape":{"width":"10",
                             "height":"10","children":[]}},"properties":[]}})"));
        std::shared_ptr<ShapeComponent> built;
        Shapes::Instance().loadShape("Star", [&](const std::shared_ptr<ShapeComponent> &s) { built = s; });
        QTRY_VERIFY(built);
        QCOMPARE(server->requests().last().target, QByteArray("/api/shapes/Star/content?v=2"));
        // What is kept is the text of the document, not the component built from it.
        QVERIFY(Cache::Instance().getItem("Shape", "Star").isString());
    }

    // ---- renders and shapes

    void createRenderFields_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Value>("options");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("gif with a speed") << "gif" << Value::record({{"delay", "20"}})
                                          << QStringList({"render[delay]=20", "render[render_type]=gif"});
        QTest::newRow("poster with columns") << "poster" << Value::record({{"numColumns", "2"}})
                                             << QStringList({"render[num_columns]=2", "render[render_type]=poster"});
        QTest::newRow("type alone") << "gif" << Value::record() << QStringList({"render[render_type]=gif"});
    }

    void createRenderFields()
    {
        QFETCH(QString, type);
        QFETCH(Value, options);
        QFETCH(QStringList, sent);
        server->setReply("/api/stories/5/renders/",
                         TestHttpServer::Reply::json(R"({"uid":"r1","story_id":5,"status":0})"));
        Answers a;
        call("createRender", {"5", type, a.fn(), options});
        QTRY_COMPARE(a.size(), 1);
        QCOMPARE(server->requests().last().method, QByteArray("POST"));
        QCOMPARE(server->requests().last().path(), QByteArray("/api/stories/5/renders/"));
        QCOMPARE(fields(server->requests().last().body), sent);
        QCOMPARE(a.last()["storyID"].toString(), QStringLiteral("5"));
        QCOMPARE(a.last()["render"].objectAs<Render>()->uid(), QStringLiteral("r1"));
    }

    void renderCacheIsDroppedByCreateAndUpdate()
    {
        // The two addresses differ only in the uid at the end: the first is the render itself, the
        // second, ending in a slash, is where new ones are created. Both replies name the same
        // uid, r1.
        server->setReply("/api/stories/5/renders/r1", TestHttpServer::Reply::json(R"({"uid":"r1","story_id":5,"status":1})"));
        server->setReply("/api/stories/5/renders/", TestHttpServer::Reply::json(R"({"uid":"r1","story_id":5,"status":0})"));
        Cache::Instance().setItem("Story", "5", Value(std::make_shared<Story>()));
        // One render can have two files, the picture under its uid and the video under its uid
        // with ".mp4". Both have to go when the render is made anew, or an old file would be shown
        // for the new render.
        Cache::Instance().setFileItem("Renders", "r1", "GIF89a");
        Cache::Instance().setFileItem("Videos", "r1.mp4", "mp4");
        Answers a;
        call("getRender", {"5", "r1", a.fn()});
        QTRY_COMPARE(a.size(), 1);
        call("getRender", {"5", "r1", a.fn()});
        QCOMPARE(a.size(), 2);
        QCOMPARE(server->requestsTo("/api/stories/5/renders/r1").size(), 1);

        call("createRender", {"5", "gif", a.fn()});
        QTRY_COMPARE(a.size(), 3);
        QVERIFY(Cache::Instance().getItem("Story", "5").isNullish());
        QVERIFY(!Cache::Instance().hasFile("Renders", "r1"));
        QVERIFY(!Cache::Instance().hasFile("Videos", "r1.mp4"));
        call("getRender", {"5", "r1", a.fn()});
        QTRY_COMPARE(a.size(), 4);
        QCOMPARE(server->requestsTo("/api/stories/5/renders/r1").size(), 2);

        auto render = a.last()["render"].objectAs<Render>();
        render->setStatus(Render::STATUS_READY);
        call("updateRender", {"5", Value(render), a.fn()});
        QTRY_COMPARE(a.size(), 5);
        QCOMPARE(server->requests().last().method, QByteArray("PUT"));
        // Only the status is sent, although the render has other properties as well.
        QCOMPARE(fields(server->requests().last().body), QStringList({"render[status]=1"}));
        call("getRender", {"5", "r1", a.fn()});
        QTRY_COMPARE(a.size(), 6);
        int gets = 0;
        // The update is a PUT to the same address, so the reads are counted by method. There are
        // three: the first read, the one after createRender and the one after updateRender; the
        // second getRender call was answered from memory.
        for (const auto &req : server->requestsTo("/api/stories/5/renders/r1"))
            gets += req.method == "GET";
        QCOMPARE(gets, 3);
    }

    // An empty Value as uid asks at the collection address, while an empty text is refused without
    // a request, as the "render uid" rows above check. The reply here is a list with no uid of its
    // own, and that must give a failure and not a render that nothing can address.
    void renderWithoutUidIsNeverHandedOut()
    {
        server->setReply("/api/stories/5/renders/", TestHttpServer::Reply::json(R"({"results":[{"uid":"r"}]})"));
        Answers a;
        call("getRender", {"5", Value(), a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QCOMPARE(server->requests().last().path(), QByteArray("/api/stories/5/renders/"));
        QVERIFY(isFailure(a.last()));
    }

    void shapeListAndDocumentsAreFetchedOnce()
    {
        server->setReply("/api/packages/1/shapes",
                         TestHttpServer::Reply::json(R"({"results":[{"name":"Star"},{"name":"Heart"}]})"));
        Answers a;
        call("getShapes", {"1", a.fn()});
        QTRY_COMPARE(a.size(), 1);
        call("getShapes", {"1", a.fn()});
        QCOMPARE(a.size(), 2);
        QCOMPARE(a.last()["shapes"].size(), 2);
        QCOMPARE(a.last()["shapes"].at(1)["name"].toString(), QStringLiteral("Heart"));
        QCOMPARE(server->requestsTo("/api/packages/1/shapes").size(), 1);

        // The queued reply serves the first request and the set one those after it, so the first
        // read fails and the second succeeds.
        server->queueReply("/api/shapes/Heart/content", TestHttpServer::Reply::json("{}", 500));
        server->setReply("/api/shapes/Heart/content", TestHttpServer::Reply::json(R"({"content":{}})"));
        call("getShape", {"Heart", a.fn()});
        QTRY_COMPARE(a.size(), 3);
        QVERIFY(isFailure(a.last()));
        call("getShape", {"Heart", a.fn()});
        QTRY_COMPARE(a.size(), 4);
        // The document is handed out as the text of the reply, not as a parsed record.
        QCOMPARE(a.last()["shape"].toString(), QStringLiteral(R"({"content":{}})"));
        call("getShape", {"Heart", a.fn()});
        QCOMPARE(a.size(), 5);
        // Three calls made two requests: the failed one was not remembered, and the successful one
        // was.
        QCOMPARE(server->requestsTo("/api/shapes/Heart/content").size(), 2);
    }

    void streamGIFReadsTheSizeAndAnswersLater()
    {
        TestHttpServer::Reply gif;
        gif.body = gifHeader(600, 400) + QByteArray(5000, 'x');
        server->setReply("/files/r.gif", gif);
        Auth::Instance().setAuthToken("tok");
        Answers started, a;
        // Records whether the start callback ran before the server saw a request. A caller needs
        // the stream at that point to be able to close it in time.
        bool startedBeforeBytes = false;
        const Value start = Value::callback([&](const ValueList &args) {
            startedBeforeBytes = server->requests().isEmpty();
            started.values << args[0];
        });
        call("streamGIF", {server->url("/files/r.gif"), start, a.fn()});
        QCOMPARE(started.size(), 1);
        QVERIFY(startedBeforeBytes);
        QVERIFY(started.last()["urlStream"].isReference());
        QTRY_COMPARE(server->requests().size(), 1);
        QVERIFY(!server->requests().last().hasHeader("X-AUTH-TOKEN"));
        // Real time passes here, but the virtual clock stands still, so the download can finish
        // while the answer stays back.
        QTest::qWait(100);
        QCOMPARE(a.size(), 0); // waits 100 ms on the clock after the end
        // Stepping by 99 and then by 1 pins the delay to exactly 100 ms: an answer one step
        // earlier or later would fail.
        clock->advance(99);
        QCOMPARE(a.size(), 0);
        clock->advance(1);
        QCOMPARE(a.size(), 1);
        QVERIFY(a.last()["status"].toBool());
        QCOMPARE(a.last()["width"].toInt(), 600);
        QCOMPARE(a.last()["height"].toInt(), 400);
        QCOMPARE(a.last()["bytes"].toBytes(), gif.body);
        QCOMPARE(Service::Instance().activeRequests(), 0);
    }

    void streamGIFStoppedByItsCallerAnswersNothing()
    {
        TestHttpServer::Reply slow;
        slow.body = gifHeader(10, 10);
        // The request stays open until the client ends it, so only close() can bring the active
        // count down to zero.
        slow.neverAnswer = true;
        server->setReply("/files/slow.gif", slow);
        std::shared_ptr<KestroService::URLStream> stream;
        const Value start = Value::callback([&](const ValueList &args) {
            stream = args[0]["urlStream"].objectAs<KestroService::URLStream>();
        });
        Answers a;
        call("streamGIF", {server->url("/files/slow.gif"), start, a.fn()});
        QVERIFY(stream);
        QTRY_COMPARE(server->requests().size(), 1);
        stream->close();
        QTRY_COMPARE(Service::Instance().activeRequests(), 0);
        // Well past the 100 ms after which a finished stream answers, so an answer still scheduled
        // would have come by now.
        clock->advance(500);
        QTest::qWait(20);
        QCOMPARE(a.size(), 0);
    }

    // Each address must be refused during the call. The start callback is not run either, so a
    // caller never gets a stream for an address that is not loaded.
    void streamGIFRefusesForeignAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file outside the app") << "file:///etc/hostname";
        QTest::newRow("ftp") << "ftp://127.0.0.1/r.gif";
        QTest::newRow("data") << "data:image/gif;base64,R0lGODlh";
        QTest::newRow("no address") << "";
    }

    void streamGIFRefusesForeignAddresses()
    {
        QFETCH(QString, address);
        Answers started, a;
        call("streamGIF", {address, started.fn(), a.fn()});
        QCOMPARE(started.size(), 0);
        QCOMPARE(a.size(), 1);
        QVERIFY(isFailure(a.last()));
    }

    void streamGIFFromTheAppsOwnFile()
    {
        Cache::Instance().setFileItem("Renders", "r9", gifHeader(30, 20));
        const QString url = Cache::Instance().getFileItem("Renders", "r9")["url"].toString();
        Answers a;
        call("streamGIF", {url, Value::callback([](const ValueList &) {}), a.fn()});
        // When the file has been read is not known, so every poll moves the clock on by 100 ms
        // until the answer is there. The extra pair of parentheses keeps the macro from taking the
        // comma as a separator between arguments.
        QTRY_VERIFY((clock->advance(100), a.size() == 1));
        QVERIFY2(a.last()["status"].toBool(), qPrintable(url));
        QCOMPARE(a.last()["width"].toInt(), 30);
    }

    void userPicturesAreKeptBySize()
    {
        TestHttpServer::Reply png;
        png.body = jpegOf(Qt::red);
        server->setReply("/files/u.png", png);
        // The same picture is served under both names, so only the address can tell the
        // placeholder from a real user picture.
        server->setReply("/files/missing.png", png);
        Auth::Instance().setAuthToken("tok");
        Answers a;
        call("getUserImage", {"8", server->url("/files/u.png"), a.fn(), Value::record({{"size", "medium"}})});
        QTRY_COMPARE(a.size(), 1);
        QVERIFY(a.last()["image"].isImage());
        QVERIFY(!server->requests().last().hasHeader("X-AUTH-TOKEN"));
        // The size is part of the cache name, so one user can have a picture per size. Without the
        // option, "UserImages.small" is used, as the placeholder check below shows.
        QVERIFY(Cache::Instance().getItem("UserImages.medium", "8").isImage());
        call("getUserImage", {"8", server->url("/files/u.png"), a.fn(), Value::record({{"size", "medium"}})});
        QCOMPARE(a.size(), 2); // from memory
        // A placeholder is shown but not kept.
        call("getUserImage", {"9", server->url("/files/missing.png"), a.fn()});
        QTRY_COMPARE(a.size(), 3);
        QVERIFY(a.last()["image"].isImage());
        QVERIFY(Cache::Instance().getItem("UserImages.small", "9").isNullish());
        // A failed load answers with no picture.
        call("getUserImage", {"10", server->url("/files/none.png"), a.fn()});
        QTRY_COMPARE(a.size(), 4);
        QVERIFY(a.last().has("image") && !a.last()["image"].isImage());
        // Four calls but three requests, since the second one for user 8 came from the cache.
        QCOMPARE(server->requests().size(), 3);
    }

    // The address leaves the app for the system's browser, where a token in it would be kept in
    // the history. The fake opener records the address instead of opening it.
    void profileOpensWithoutTheToken()
    {
        Auth::Instance().setAuthToken("secret-token");
        call("getProfile", {});
        QCOMPARE(opener->opened.size(), 1);
        QCOMPARE(opener->opened[0].toString(), server->url("/api/users/edit"));
        QVERIFY(!opener->opened[0].toString().contains("secret-token"));
    }

    // ---- the further operations: method, path and fields

    void furtherOperations_data()
    {
        // One row per operation: its arguments, the expected method, path and fields, and a key
        // the answer must have. An empty answerKey means that no key is checked. All rows use the
        // default reply from init().
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("args"); // before the callback
        QTest::addColumn<bool>("hasCallback");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("answerKey");

        auto like = std::make_shared<Like>();
        // Like and comment belong to different stories, 44 and 45, so a path built from the wrong
        // object would show.
        like->setStoryID(44);
        auto comment = std::make_shared<Comment>();
        comment->setStoryID(45);
        // The blanks and the line break around the text must be gone in the request; the row below
        // expects "nice one".
        comment->setComment("  nice one \n");
        const Value page = Value::record({{"page", 2}});
        const auto L = [](ValueList v) { return Value::list(std::move(v)); };

        QTest::newRow("getUsers") << "getUsers" << L({}) << true << QByteArray("GET") << QByteArray("/api/users")
                                  << QStringList() << "users";
        QTest::newRow("getFollowers") << "getFollowers" << L({"3"}) << true << QByteArray("GET")
                                      << QByteArray("/api/users/3/followers") << QStringList() << "users";
        QTest::newRow("getFollowing") << "getFollowing" << L({"3"}) << true << QByteArray("GET")
                                      << QByteArray("/api/users/3/following") << QStringList() << "totalCount";
        QTest::newRow("createFollow") << "createFollow" << L({"3"}) << true << QByteArray("POST")
                                      << QByteArray("/api/users/3/following") << QStringList() << "user";
        QTest::newRow("deleteFollow") << "deleteFollow" << L({"3"}) << true << QByteArray("DELETE")
                                      << QByteArray("/api/users/3/following/me") << QStringList() << "user";
        QTest::newRow("getFriends") << "getFriends" << L({"3", "facebook"}) << true << QByteArray("GET")
                                    << QByteArray("/api/users/3/friends") << QStringList({"provider=facebook"})
                                    << "friends";
        QTest::newRow("inviteFriend") << "inviteFriend" << L({"fb9", "facebook"}) << false << QByteArray("POST")
                                      << QByteArray("/api/invitations")
                                      << QStringList({"invitee_uid=fb9", "provider=facebook"}) << "";
        // The arguments come in the order user, story, while the path is built from the second
        // one. revertStory is alike: revision first, story second.
        QTest::newRow("notifyFriend") << "notifyFriend" << L({"3", "44"}) << false << QByteArray("POST")
                                      << QByteArray("/api/stories/44/notify") << QStringList({"user_id=3"}) << "";
        QTest::newRow("mergeStory") << "mergeStory" << L({"44", "45"}) << true << QByteArray("PUT")
                                    << QByteArray("/api/stories/44/merge") << QStringList({"story_id=45"}) << "story";
        QTest::newRow("revertStory") << "revertStory" << L({"rev1", "44"}) << true << QByteArray("PUT")
                                     << QByteArray("/api/stories/44/revert") << QStringList({"revision_id=rev1"})
                                     << "story";
        // Story lists and notification lists send the page size by default. The rows for users,
        // followers, tags, comments and likes expect no query at all.
        QTest::newRow("getFeed") << "getFeed" << L({}) << true << QByteArray("GET") << QByteArray("/api/stories/feed")
                                 << QStringList({"per=3"}) << "stories";
        QTest::newRow("getFavorites") << "getFavorites" << L({}) << true << QByteArray("GET")
                                      << QByteArray("/api/stories/favorites") << QStringList({"per=3"}) << "stories";
        QTest::newRow("getTags") << "getTags" << L({}) << true << QByteArray("GET") << QByteArray("/api/stories/tags")
                                 << QStringList() << "tags";
        QTest::newRow("getComments") << "getComments" << L({"44"}) << true << QByteArray("GET")
                                     << QByteArray("/api/stories/44/comments") << QStringList() << "comments";
        QTest::newRow("getLikes") << "getLikes" << L({"44"}) << true << QByteArray("GET")
                                  << QByteArray("/api/stories/44/likes") << QStringList() << "likes";
        QTest::newRow("createLike") << "createLike" << L({Value(like)}) << true << QByteArray("POST")
                                    << QByteArray("/api/stories/44/likes") << QStringList() << "like";
        QTest::newRow("deleteLike") << "deleteLike" << L({Value(like)}) << true << QByteArray("DELETE")
                                    << QByteArray("/api/stories/44/likes/me") << QStringList() << "";
        QTest::newRow("createComment") << "createComment" << L({Value(comment)}) << true << QByteArray("POST")
                                       << QByteArray("/api/stories/45/comments")
                                       << QStringList({"comment[comment]=nice one"}) << "comment";
        QTest::newRow("getUserNotifications") << "getUserNotifications" << L({}) << true << QByteArray("GET")
                                              << QByteArray("/api/user_notifications") << QStringList({"per=3"})
                                              << "notifications";
        QTest::newRow("getFriendNotifications") << "getFriendNotifications" << L({}) << true << QByteArray("GET")
                                                << QByteArray("/api/friend_notifications") << QStringList({"per=3"})
                                                << "notifications";
        QTest::newRow("readNotification") << "readNotification" << L({"n7"}) << true << QByteArray("PUT")
                                          << QByteArray("/api/notifications/n7/read") << QStringList()
                                          << "notification";
        QTest::newRow("createSearch") << "createSearch" << L({"cats", "tag", "3"}) << true << QByteArray("POST")
                                      << QByteArray("/api/searches")
                                      << QStringList({"search[query]=cats", "search[query_type]=tag", "search[result]=3"})
                                      << "search";
        QTest::newRow("createFlag") << "createFlag" << L({"44", "Story", "spam"}) << true << QByteArray("POST")
                                    << QByteArray("/api/flaggings")
                                    << QStringList({"flagging[flaggable_id]=44", "flagging[flaggable_type]=Story",
                                                    "flagging[reason]=spam"})
                                    << "flag";
        Q_UNUSED(page);
    }

    void furtherOperations()
    {
        QFETCH(QString, name);
        QFETCH(Value, args);
        QFETCH(bool, hasCallback);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QStringList, sent);
        QFETCH(QString, answerKey);
        ValueList list = *args.listData();
        Answers a;
        if (hasCallback)
            list.push_back(a.fn());
        call(name, list);
        QTRY_COMPARE(server->requests().size(), 1);
        const auto &req = server->requests().last();
        QCOMPARE(req.method, method);
        QCOMPARE(req.path(), path);
        // A GET carries its fields in the query and the other methods carry them in the body, so
        // the method decides where to look.
        QCOMPARE(fields(method == "GET" ? req.query() : req.body), sent);
        if (!hasCallback) {
            // No answer; the request ended as soon as it was sent.
            QCOMPARE(Service::Instance().activeRequests(), 0);
            return;
        }
        QTRY_COMPARE(a.size(), 1);
        QVERIFY(!isFailure(a.last()));
        if (!answerKey.isEmpty())
            QVERIFY2(a.last().has(answerKey), qPrintable(JsonWriter::write(a.last())));
    }

    // A follow changes both users, the signed-in one and the one followed, so both leave the
    // cache. The name in the log line, "cy", comes from the reply.
    void followDropsBothUsers()
    {
        auto me = std::make_shared<AppUser>();
        me->setId(1);
        ApplicationController::setUser(me);
        Cache::Instance().setItem("User", "1", Value(me));
        Cache::Instance().setItem("User", "3", Value(std::make_shared<AppUser>()));
        server->setReply("/api/users/3/following", TestHttpServer::Reply::json(R"({"id":3,"username":"cy"})"));
        Answers a;
        call("createFollow", {"3", a.fn()});
        QTRY_COMPARE(a.size(), 1);
        QVERIFY(Cache::Instance().getItem("User", "1").isNullish());
        QVERIFY(Cache::Instance().getItem("User", "3").isNullish());
        QVERIFY(logged("follow cy created."));
    }

    // ---- sign-in through Auth and the real client

    void authSignsInAndChecksTheStoredToken()
    {
        server->setReply("/api/users/authenticate",
                         TestHttpServer::Reply::json(R"({"id":8,"first_name":"Ann","authentication_token":"T-8"})"));
        server->setReply("/api/users/me", TestHttpServer::Reply::json(R"({"id":8,"first_name":"Ann"})"));
        // Starts at a value other than SUCCESS, and is set back before the second sign-in check,
        // so that the wait cannot be satisfied by the earlier result.
        int code = -1;
        Auth::Instance().signInEmail("a@b.c", "pw", [&](int c) { code = c; });
        QTRY_COMPARE(code, Auth::SUCCESS);
        QCOMPARE(Auth::Instance().authToken(), QStringLiteral("T-8"));
        QVERIFY(!server->requests().last().hasHeader("X-AUTH-TOKEN"));
        // The token never reaches the log.
        QVERIFY(!logged("T-8"));
        code = -1;
        // Uses the token kept by the sign-in above and checks it with a request to /api/users/me,
        // which must carry the header this time. Success also sets the current user.
        Auth::Instance().authenticate([&](int c) { code = c; });
        QTRY_COMPARE(code, Auth::SUCCESS);
        QCOMPARE(server->requests().last().header("X-AUTH-TOKEN"), QByteArray("T-8"));
        QCOMPARE(ApplicationController::current_user()->id(), QStringLiteral("8"));
        bool out = false;
        Auth::Instance().signOut([&] { out = true; });
        QTRY_VERIFY(out);
        QCOMPARE(server->requests().last().path(), QByteArray("/api/users/sign_out"));
        // The sign-out request still needs the token, so it may be cleared only after the request
        // has been built; the next line checks that it is cleared by the end.
        QCOMPARE(server->requests().last().header("X-AUTH-TOKEN"), QByteArray("T-8"));
        QVERIFY(Auth::Instance().authToken().isEmpty());
    }
};

// The test class is defined in this source file and not in a header, so the code moc generates for
// it has to be included here, after the class.
QTEST_MAIN(TestKestroService)
#include "tst_kestroservice.moc"
