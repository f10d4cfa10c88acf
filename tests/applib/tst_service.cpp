/*
 * Tests the request layer from both ends: how Service queues, times and finishes operations, and
 * what it puts on the wire and makes of the replies. The queue tests use operations that finish
 * when the test says so, on a virtual clock. The wire tests send real HTTP through TestClient to a
 * loopback server, so they wait in real time. Operations share a convention: the last argument is
 * an options record whose "complete" must be called to end the request, and a failure is answered
 * with a record holding just a false status. init() rebuilds managers, clock and server for each
 * test.
 */
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/User.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "platform/VirtualClock.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"
#include "support/TestHttpServer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {

// The app's client in miniature: token authentication on, its base address
// on the loopback server, and a few operations under the calling convention.
class TestClient : public Service {
public:
    // The address is taken from the static baseURL once, here. It must therefore be set before the
    // first Instance() call of a test; init() does so after destroying the earlier client, whose
    // address named the port of a server that is gone.
    TestClient()
    {
        _useTokenAuthentication = true;
        _tokenHeader = QStringLiteral("X-AUTH-TOKEN");
        _serviceURL = baseURL;
        // Operations go into the registry of the shared Service, so tests must call
        // TestClient::Instance() before they ask Service for "getUser". The function captures this
        // client, so it may run only while the client exists.
        auto &svc = Service::Instance();
        // getUser(id, callback, options): the reply parsed, or the failure result.
        svc.addService("getUser", Value::function([this](const ValueList &a) {
            // Index 2 exists even when the caller gave no options, because call() appends a
            // record: ("me", callback) arrives as ("me", callback, options). Both values are
            // captured by copy below, since the reply comes after this function has returned.
            const Value callback = a[1], options = a[2];
            makeURLRequest(_serviceURL + "/users/" + pathSegment(a[0].toString()),
                           Value::callback([callback, options](const ValueList &r) {
                               // On failure handleError calls the function it is given, here
                               // "complete", so this branch must answer but need not end the
                               // request itself.
                               if (!Service::handleError(r[0], options["complete"])) {
                                   callback(Value::record({{"status", false}}));
                                   return;
                               }
                               // A reply with a good status can still be unreadable. handleError
                               // has passed by then and has not ended the request, so this branch
                               // has to call "complete" itself or the service would stay busy.
                               const Value parsed = Service::parseReply(r[0]);
                               if (!parsed.isRecord()) {
                                   options["complete"]();
                                   callback(Value::record({{"status", false}}));
                                   return;
                               }
                               // On success the answer goes out before the request ends. A test
                               // that has seen the answer may therefore still find the service
                               // busy and has to wait for that separately.
                               callback(Value::record({{"status", true}, {"user", parsed}}));
                               options["complete"]();
                           }));
            return Value();
        }));
    }
    static TestClient &Instance() { return CreateInstance<TestClient>(); }

    // Direct access to the HTTP primitives for the wire tests.
    void form(const QString &address, const QString &method, const Value &fields, const Value &handler)
    {
        makeURLRequest(address, handler, method, fields);
    }
    void upload(const QString &address, const QByteArray &bytes, const QString &field, const Value &handler,
                const QString &method, const Value &fields)
    {
        makeFileRequest(address, bytes, field, handler, method, fields);
    }
    void picture(const QString &address, const Value &handler) { makePublicImageRequest(address, handler); }
    void tokenPicture(const QString &address, const Value &handler) { makeImageRequest(address, handler); }

    // Static, because the constructor takes no arguments and Instance() creates the client.
    static inline QString baseURL;
};

// Collects the answers a handler or callback receives.
struct Answers {
    QList<Value> values;
    Value fn()
    {
        return Value::callback([this](const ValueList &a) { values << (a.empty() ? Value() : a[0]); });
    }
    int size() const { return int(values.size()); }
};

// An operation that records each run and leaves its completion to the test.
struct ManualOperation {
    QStringList runs;
    QList<Value> options;
    QList<Value> callbacks;
    Value op()
    {
        return Value::function([this](const ValueList &a) {
            runs << (a.empty() ? QString() : a[0].toString());
            options << a.back();
            // The last argument is the options record, so the callback is the one before it. For a
            // call made with just a name, such as {"A"}, that place holds the name itself, so
            // callbacks[i] is of use only when a callback was passed.
            callbacks << (a.size() >= 2 ? a[a.size() - 2] : Value());
            return Value();
        });
    }
    // Ends the i-th run that started. The run must have started already, or the index is out of
    // range.
    void complete(int i) { options[i]["complete"](); }
};

// Matches exactly the failure record: a false status and no other key. A record that has a false
// status along with other data does not count.
bool isFailure(const Value &v)
{
    return v.isRecord() && v.has("status") && !v["status"].toBool() && v.keys().size() == 1;
}

} // namespace

class TestService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void optionsObjectIsAppended_data();
    void optionsObjectIsAppended();
    void groupRunsOneAtATimePriorityFirst();
    void groupsRunSideBySide();
    void groupDelayHoldsTheNextRequest();
    void clearRequestsLeavesTheInFlightOne();
    void busyIsACount();
    void groupedTimeoutAnswersOnceAndDropsTheLateAnswer();
    void ungroupedTimeoutOnlyEndsTheRequest();
    void timeoutOptionZeroMeansNone();
    void registryNeverReplacesOwnOperations();

    void statusTable_data();
    void statusTable();
    void transportFailures_data();
    void transportFailures();
    void malformedReplyIsAFailure();
    void slowReplyAfterTheTimeoutIsDropped();
    void formBodyAndQueryBytes();
    void multipartBodyBytes();
    void uploadStatusFailsWithoutSignOut();
    void unauthorizedWhileSignedInSignsOut_data();
    void unauthorizedWhileSignedInSignsOut();
    void tokenHeaderOnlyForTheServiceAddress();
    void redirectToAnotherHostIsRefused();
    void tokenOnlyUnderTheServiceAddressAtEveryHop();
    void oddIdsStayOnePathSegment();
    void logLinesCarryNoQueryBodyOrToken();
    void handleErrorCallsTheErrorCallable();
    void getImage_data();
    void getImage();
    void getImageKeepsOddIdsInTheirFolder();

private:
    void useToken(const QString &token);
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<QTemporaryDir> storage;
    FakeSecureStore *secure = nullptr;
};

void TestService::initTestCase()
{
    // The folder is made once for the whole run, so files stored by one test are still there in
    // the next. Tests that store files need ids of their own.
    storage = std::make_unique<QTemporaryDir>();
    StorageDirectory::instance().setRoot(storage->path());
}

void TestService::init()
{
    // The order matters: the old managers go before the clock is replaced, and baseURL comes last
    // because the port is known only once the server has started.
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    secure = static_cast<FakeSecureStore *>(&SecureStore::install(std::make_unique<FakeSecureStore>()));
    Logger::Instance().setEchoToDebugOutput(false);
    Logger::Instance().setMinLevel(Logger::DEBUG);
    // A new server for each test starts with no replies set and no requests recorded, so tests can
    // count requests from zero.
    server = std::make_unique<TestHttpServer>();
    QVERIFY(server->start());
    TestClient::baseURL = server->url("/api");
}

void TestService::cleanup()
{
    // The managers go before the server they talk to, as both may still have a request open when a
    // test ends early.
    Manager::destroyAll();
    server.reset();
}

void TestService::useToken(const QString &token)
{
    Auth::Instance().setAuthToken(token);
}

void TestService::optionsObjectIsAppended_data()
{
    // The rows differ in the kind of the last argument. Only a plain record counts as options;
    // after anything else call() must add a record of its own.
    QTest::addColumn<int>("lastKind"); // 0 callback, 1 plain options, 2 text, 3 object
    QTest::addColumn<bool>("appended");
    QTest::newRow("callback last") << 0 << true;
    QTest::newRow("options last") << 1 << false;
    QTest::newRow("text last") << 2 << true;
    QTest::newRow("object last") << 3 << true;
}

void TestService::optionsObjectIsAppended()
{
    QFETCH(int, lastKind);
    QFETCH(bool, appended);
    ValueList args{"x"};
    const Value given = Value::record({{"page", 2}});
    switch (lastKind) {
    case 0: args.push_back(Value::callback([](const ValueList &) {})); break;
    case 1: args.push_back(given); break;
    case 2: args.push_back("text"); break;
    // An object Value is not a plain record, so it is passed on as an ordinary argument and
    // options are added after it.
    default: args.push_back(Value(std::make_shared<ValueObject>())); break;
    }
    const int before = int(args.size());
    int got = 0;
    Value last;
    Service::Instance().call(Value::function([&](const ValueList &a) {
        got = int(a.size());
        last = a.back();
        return Value();
    }), args);
    // With two arguments given, the operation sees three when options were appended and two when
    // the caller had passed them.
    QCOMPARE(got, appended ? before + 1 : before);
    QVERIFY(last.isRecord());
    QVERIFY(last["complete"].isFunction());
    // The caller's own record is handed on, not a copy, and "complete" is put into it. A caller
    // that keeps the record will find that entry there.
    if (!appended)
        QVERIFY(last.strictEquals(given));
}

void TestService::groupRunsOneAtATimePriorityFirst()
{
    Service &svc = Service::Instance();
    ManualOperation op;
    const auto cb = Value::callback([](const ValueList &) {});
    // The group is idle, so A starts at once and the four calls after it wait.
    svc.call(op.op(), {"A", cb, Value::record()}, "g");
    svc.call(op.op(), {"B", cb, Value::record()}, "g");
    svc.call(op.op(), {"C", cb, Value::record({{"priority", 1}})}, "g");
    svc.call(op.op(), {"D", cb, Value::record()}, "g");
    // A priority given as text counts too. E goes in front of C, so the queue is now E, C, B, D.
    svc.call(op.op(), {"E", cb, Value::record({{"priority", "1"}})}, "g");
    QCOMPARE(op.runs, QStringList({"A"}));
    QVERIFY(svc.isRequesting("g"));
    // Ending a run starts the next one before complete() returns, so run i + 1 exists when the
    // loop gets to it. The indexes follow the start order: 1 is E here, not B.
    for (int i = 0; i < 4; ++i)
        op.complete(i);
    // Priority calls run next, the latest first; the rest first in, first out.
    QCOMPARE(op.runs, QStringList({"A", "E", "C", "B", "D"}));
    // D is still running, so the group stays busy although its queue is empty.
    QVERIFY(svc.isRequesting("g"));
    op.complete(4);
    QVERIFY(!svc.isRequesting("g"));
    QVERIFY(!svc.isBusy());
    // complete is a one-shot: a second call does nothing.
    op.complete(0);
    QVERIFY(!svc.isBusy());
}

void TestService::groupsRunSideBySide()
{
    Service &svc = Service::Instance();
    ManualOperation op;
    svc.call(op.op(), {"g1"}, "one");
    svc.call(op.op(), {"h1"}, "two");
    svc.call(op.op(), {"g2"}, "one");
    // A call without a group does not wait for anything. Run indexes are now 0 for g1, 1 for h1
    // and 2 for free, while g2 waits behind g1.
    svc.call(op.op(), {"free"});
    QCOMPARE(op.runs, QStringList({"g1", "h1", "free"}));
    // Ends h1, whose group has nothing waiting. g2 must not start from this, since it belongs to
    // the other group.
    op.complete(1);
    QCOMPARE(op.runs.size(), 3);
    op.complete(0);
    QCOMPARE(op.runs.last(), QString("g2"));
}

void TestService::groupDelayHoldsTheNextRequest()
{
    Service &svc = Service::Instance();
    auto &clock = static_cast<VirtualClock &>(Clock::instance());
    ManualOperation op;
    // The fourth argument is the pause in milliseconds between the end of one request and the
    // start of the next in the group; the first one starts without it.
    svc.call(op.op(), {"A"}, "g", 500);
    svc.call(op.op(), {"B"}, "g", 500);
    op.complete(0);
    QCOMPARE(op.runs, QStringList({"A"}));
    svc.call(op.op(), {"C"}, "g", 500); // made during the delay: waits
    // One millisecond short of the pause nothing has started, yet the group still counts as
    // requesting, because B and C are waiting.
    clock.advance(499);
    QCOMPARE(op.runs, QStringList({"A"}));
    QVERIFY(svc.isRequesting("g"));
    clock.advance(1);
    QCOMPARE(op.runs, QStringList({"A", "B"}));
    op.complete(1);
    // The pause is counted anew from the end of B, at 500, so C starts at 1000.
    clock.advance(500);
    QCOMPARE(op.runs, QStringList({"A", "B", "C"}));
}

void TestService::clearRequestsLeavesTheInFlightOne()
{
    Service &svc = Service::Instance();
    ManualOperation op;
    svc.call(op.op(), {"A"}, "g");
    svc.call(op.op(), {"B"}, "g");
    svc.call(op.op(), {"X"}, "h");
    svc.call(op.op(), {"Y"}, "h");
    // A and X are running, B and Y are waiting. Clearing "g" drops B, and the group reads as idle
    // at once although A has not finished.
    svc.clearRequests("g");
    QVERIFY(!svc.isRequesting("g"));
    // A ends after its group was cleared. That must neither bring B back nor disturb the other
    // group.
    op.complete(0);
    QCOMPARE(op.runs, QStringList({"A", "X"}));
    // Without a name all groups are cleared, so Y is dropped and the end of X starts nothing.
    svc.clearRequests();
    op.complete(1);
    QCOMPARE(op.runs, QStringList({"A", "X"}));
    QVERIFY(!svc.isRequesting("h"));
    svc.clearRequests("never-made"); // a group that does not exist is left alone
    QVERIFY(!svc.isBusy());
}

void TestService::busyIsACount()
{
    Service &svc = Service::Instance();
    ManualOperation op;
    // Two calls without a group run side by side. The service counts them, because a plain flag
    // would be cleared by the first to finish.
    svc.call(op.op(), {"A"});
    svc.call(op.op(), {"B"});
    QCOMPARE(svc.activeRequests(), 2);
    op.complete(0);
    QVERIFY(svc.isBusy()); // B is still in flight
    // A second completion of the same request must not count again. If it did, the count would go
    // from 1 to 0 and the service would look idle while B runs.
    op.complete(0);
    QVERIFY(svc.isBusy());
    op.complete(1);
    QVERIFY(!svc.isBusy());
}

void TestService::groupedTimeoutAnswersOnceAndDropsTheLateAnswer()
{
    Service &svc = Service::Instance();
    auto &clock = static_cast<VirtualClock &>(Clock::instance());
    ManualOperation op;
    Answers answers;
    // A may take 300 ms and B has no limit of its own. One Answers object serves both, so an
    // answer too many from A would show in the count.
    svc.call(op.op(), {"A", answers.fn(), Value::record({{"timeout", 300}})}, "g");
    svc.call(op.op(), {"B", answers.fn(), Value::record()}, "g");
    clock.advance(299);
    QCOMPARE(answers.size(), 0);
    // At exactly 300 ms A is answered with a failure by the service itself, and B starts although
    // A never completed.
    clock.advance(1);
    QCOMPARE(answers.size(), 1);
    QVERIFY(isFailure(answers.values[0]));
    QCOMPARE(op.runs, QStringList({"A", "B"})); // the group moved on
    // Taken just before the late reply so that the checks below see a new entry, not one left from
    // the time-out.
    const int logsBefore = int(Logger::Instance().entries().size());
    op.callbacks[0](Value::record({{"status", true}})); // the late reply of A
    QCOMPARE(answers.size(), 1);
    QVERIFY(Logger::Instance().entries().size() > size_t(logsBefore));
    QVERIFY(Logger::Instance().entries().back().message.contains("late answer"));
    op.options[0]["complete"](); // and its completion changes nothing
    // B now holds the group. If the late completion of A ended it, B would lose its place and a
    // further call could start beside it.
    QVERIFY(svc.isRequesting("g"));
    op.callbacks[1](Value::record({{"status", true}}));
    QCOMPARE(answers.size(), 2);
    QVERIFY(answers.values[1]["status"].toBool());
    // A callback that throws at its time-out is logged, the request still ends.
    svc.call(Value::function([](const ValueList &) { return Value(); }),
             {Value::callback([](const ValueList &) { throw std::runtime_error("boom"); }), Value::record({{"timeout", 10}})},
             "t");
    // The operation never completes, so the time-out is all that can end this request. An
    // exception that stopped the work halfway would leave group "t" blocked for good.
    clock.advance(10);
    QVERIFY(!svc.isRequesting("t"));
    bool logged = false;
    for (const auto &e : Logger::Instance().entries())
        logged = logged || e.message == "Error: boom";
    QVERIFY(logged);
}

void TestService::ungroupedTimeoutOnlyEndsTheRequest()
{
    Service &svc = Service::Instance();
    auto &clock = static_cast<VirtualClock &>(Clock::instance());
    ManualOperation op;
    Answers answers;
    svc.call(op.op(), {"A", answers.fn(), Value::record({{"timeout", 100}})});
    QVERIFY(svc.isBusy());
    clock.advance(100);
    QVERIFY(!svc.isBusy());
    // Without a group a time-out frees the busy count but gives no answer; the caller learns
    // nothing at this point.
    QCOMPARE(answers.size(), 0);
    // The late reply still reaches the caller, unlike in a group, where it is dropped because a
    // failure has already been given.
    op.callbacks[0](Value::record({{"status", true}}));
    QCOMPARE(answers.size(), 1);
    // The request was ended by the time-out already, so its completion must not take the count
    // below 0.
    op.complete(0);
    QCOMPARE(svc.activeRequests(), 0);
}

void TestService::timeoutOptionZeroMeansNone()
{
    // Starts over so that the configured time-out is in place before this test first asks for
    // Service.
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    Logger::Instance().setEchoToDebugOutput(false);
    Configuration::Instance().setProperty("RequestTimeout", "50");
    Service &svc = Service::Instance();
    QCOMPARE(svc.requestTimeout(), 50);
    auto &clock = static_cast<VirtualClock &>(Clock::instance());
    ManualOperation op;
    // Three ways to give the option: 0 switches the time-out off, while leaving it out and giving
    // empty text both take the configured 50 ms.
    svc.call(op.op(), {"none", Value::record({{"timeout", 0}})});
    svc.call(op.op(), {"configured", Value::record()});
    svc.call(op.op(), {"empty text", Value::record({{"timeout", ""}})});
    QCOMPARE(svc.activeRequests(), 3);
    clock.advance(50);
    // After 50 ms two of the three have ended; the one left is the call with an explicit 0.
    QCOMPARE(svc.activeRequests(), 1);
}

void TestService::registryNeverReplacesOwnOperations()
{
    Service &svc = Service::Instance();
    int runs = 0;
    const Value mine = Value::function([&](const ValueList &) {
        ++runs;
        return Value();
    });
    // Names of the service's own operations cannot be taken over. The attempt is ignored without
    // an exception, so a caller who needs to know must check method().
    svc.addService("getImage", mine);
    svc.addService("call", mine);
    svc.addService("custom", mine);
    svc.addService("custom", Value::function([](const ValueList &) { return Value(); }));
    QVERIFY(svc.hasMethod("getImage"));
    QVERIFY(svc.hasMethod("custom"));
    QVERIFY(!svc.hasMethod("missing"));
    // Among added operations the first one under a name wins; the second "custom" is ignored.
    QVERIFY(svc.method("custom").strictEquals(mine));
    QVERIFY(!svc.method("getImage").strictEquals(mine));
    // Asking for an unknown name gives undefined rather than an exception, so check with
    // hasMethod() before calling.
    QVERIFY(svc.method("missing").isUndefined());
}

void TestService::statusTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("text");
    QTest::newRow("200") << 200 << QByteArray("{\"id\":1}") << true;
    QTest::newRow("201") << 201 << QByteArray("{}") << true;
    // A good status with no body is an answer of empty text, not a failure.
    QTest::newRow("204 empty") << 204 << QByteArray() << true;
    QTest::newRow("400") << 400 << QByteArray("{}") << false;
    // Nobody is signed in here, so a 401 is a plain failure like the rest; the signed-in case has
    // a table of its own.
    QTest::newRow("401 nobody signed in") << 401 << QByteArray("{}") << false;
    QTest::newRow("403") << 403 << QByteArray("{}") << false;
    QTest::newRow("404") << 404 << QByteArray("{}") << false;
    QTest::newRow("422") << 422 << QByteArray("{}") << false;
    QTest::newRow("409 outside the list") << 409 << QByteArray("{}") << false;
    QTest::newRow("500") << 500 << QByteArray("oops") << false;
    QTest::newRow("503") << 503 << QByteArray("{}") << false;
}

void TestService::statusTable()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, text);
    server->setReply("/api/x", TestHttpServer::Reply::json(body, status));
    Answers answers;
    TestClient::Instance().form(server->url("/api/x"), "GET", Value(), answers.fn());
    QTRY_COMPARE(answers.size(), 1);
    // The wait above stops at the first answer. These 30 ms give a wrong second one the time to
    // arrive, for instance one for the status and one for the end of the transfer.
    QTest::qWait(30);
    QCOMPARE(answers.size(), 1); // exactly one answer
    if (text) {
        // A good reply is handed on as the raw text; parsing is left to the operation.
        QVERIFY(answers.values[0].isString());
        QCOMPARE(answers.values[0].toString(), QString::fromUtf8(body));
    } else {
        QVERIFY(isFailure(answers.values[0]));
    }
}

void TestService::transportFailures_data()
{
    QTest::addColumn<int>("kind"); // 0 close mid-reply, 1 refused
    QTest::newRow("server closes mid-reply") << 0;
    QTest::newRow("connection refused") << 1;
}

void TestService::transportFailures()
{
    QFETCH(int, kind);
    QString address;
    if (kind == 0) {
        TestHttpServer::Reply r = TestHttpServer::Reply::json("{\"long\":\"" + QByteArray(2000, 'x') + "\"}");
        // The body is long, so the connection breaks after the reply has begun. The status may
        // already have been read as good by then, and the result must still be a failure.
        r.closeMidReply = true;
        server->setReply("/api/cut", r);
        address = server->url("/api/cut?secret=q");
    } else {
        // The address is taken while this server holds the port. The query in both addresses is
        // there to check that error lines leave it out.
        TestHttpServer closed;
        QVERIFY(closed.start());
        address = closed.url("/api/gone?secret=q");
    } // the server is gone: its port refuses
    Answers answers;
    TestClient::Instance().form(address, "GET", Value(), answers.fn());
    QTRY_COMPARE(answers.size(), 1);
    QTest::qWait(30);
    QCOMPARE(answers.size(), 1);
    QVERIFY(isFailure(answers.values[0]));
    bool fatal = false;
    // One pass makes two checks: no line shows the query, and at least one is a fatal entry that
    // names the IOError.
    for (const auto &e : Logger::Instance().entries()) {
        QVERIFY(!e.message.contains("secret=q"));
        fatal = fatal || (e.level == Logger::FATAL && e.message.contains("IOError"));
    }
    QVERIFY(fatal);
}

void TestService::malformedReplyIsAFailure()
{
    // Called for its effect: creating the client registers "getUser".
    TestClient::Instance();
    server->setReply("/api/users/me", TestHttpServer::Reply::text("<html>not json"));
    Answers answers;
    Service &svc = Service::Instance();
    svc.call(svc.method("getUser"), {"me", answers.fn()});
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(isFailure(answers.values[0]));
    // The failure is answered first and the request ends separately, so this has to wait too. It
    // proves that an unreadable reply does not leave the service busy.
    QTRY_VERIFY(!svc.isBusy());
    // The same address now gives good JSON, which shows that the earlier failure left nothing
    // behind.
    server->setReply("/api/users/me", TestHttpServer::Reply::json("{\"id\":7}"));
    svc.call(svc.method("getUser"), {"me", answers.fn()});
    QTRY_COMPARE(answers.size(), 2);
    QVERIFY(answers.values[1]["status"].toBool());
    QCOMPARE(answers.values[1]["user"]["id"].toInt(), 7);
}

void TestService::slowReplyAfterTheTimeoutIsDropped()
{
    TestClient::Instance();
    TestHttpServer::Reply slow = TestHttpServer::Reply::json("{\"id\":3}");
    // The server waits 200 ms of real time, while the time-out runs on the virtual clock. The test
    // can thus let the time-out fire before the reply, whatever the speed of the machine.
    slow.delayMs = 200;
    server->setReply("/api/users/me", slow);
    Answers answers;
    Service &svc = Service::Instance();
    svc.call(svc.method("getUser"), {"me", answers.fn(), Value::record({{"timeout", 100}})}, "users");
    // The request must have reached the server before the clock is moved; otherwise the time-out
    // could hit a request that was never sent and no late reply would follow.
    QVERIFY(server->waitForRequests(1));
    static_cast<VirtualClock &>(Clock::instance()).advance(100);
    QCOMPARE(answers.size(), 1);
    QVERIFY(isFailure(answers.values[0]));
    QVERIFY(!svc.isRequesting("users"));
    // Twice the server's delay, and it runs the event loop, so the real reply has come in when the
    // count is checked.
    QTest::qWait(400); // the real reply arrives meanwhile
    QCOMPARE(answers.size(), 1);
    bool dropped = false;
    for (const auto &e : Logger::Instance().entries())
        dropped = dropped || e.message.contains("late answer");
    QVERIFY(dropped);
}

void TestService::formBodyAndQueryBytes()
{
    server->setDefaultReply(TestHttpServer::Reply::json("{}"));
    Answers answers;
    // Each field tests one rule: null becomes an empty value, reserved and non-ASCII characters
    // are encoded as UTF-8 bytes in names and values alike, numbers are written plainly, and a
    // function is left out.
    const Value fields = Value::record({{"story[parent_id]", Value::null()},
                                        {"a b", "x+y&z=\xC3\xA9/?"},
                                        {"n", 1.5},
                                        {"complete", Value::callback([](const ValueList &) {})}});
    TestClient::Instance().form(server->url("/api/f"), "POST", fields, answers.fn());
    TestClient::Instance().form(server->url("/api/g?keep=1"), "GET", fields, answers.fn());
    TestClient::Instance().form(server->url("/api/d"), "DELETE", fields, answers.fn());
    QTRY_COMPARE(answers.size(), 3);
    // A space becomes %20, not a plus sign, and a real plus becomes %2B, so the two cannot be
    // mixed up. "complete" does not appear at all.
    const QByteArray encoded = "story%5Bparent_id%5D=&a%20b=x%2By%26z%3D%C3%A9%2F%3F&n=1.5";
    const auto post = server->requestsTo("/api/f").value(0);
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.body, encoded);
    QCOMPARE(post.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    const auto get = server->requestsTo("/api/g").value(0);
    QCOMPARE(get.method, QByteArray("GET"));
    // A GET carries its fields in the query. The address already has one, so they are joined with
    // "&" and what was there is kept.
    QCOMPARE(get.query(), "keep=1&" + encoded);
    QVERIFY(get.body.isEmpty());
    const auto del = server->requestsTo("/api/d").value(0);
    QCOMPARE(del.method, QByteArray("DELETE"));
    // DELETE sends its fields in the body as POST does; of the three methods here GET alone uses
    // the query.
    QCOMPARE(del.body, encoded);
}

void TestService::multipartBodyBytes()
{
    server->setDefaultReply(TestHttpServer::Reply::json("{\"ok\":1}"));
    Answers answers;
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The seven bytes also include a line break followed by two dashes, the way a
    // delimiter line begins, and a byte that is not valid UTF-8, so any text handling would damage
    // them.
    const QByteArray bytes("\x00\x01\r\n--\xFF", 7);
    TestClient::Instance().upload(server->url("/api/assets/"), bytes, "asset[asset]", answers.fn(), "POST",
                                  Value::record({{"asset[uid]", "U-1"}, {"asset[asset_type]", "image/jpeg"}}));
    // An upload without fields and with another method; the body should then begin with the
    // "Filename" part.
    TestClient::Instance().upload(server->url("/api/frames/1"), "J", "frame[image]", answers.fn(), "PUT", Value());
    QTRY_COMPARE(answers.size(), 2);
    // One boundary is used for both bodies, so reading it once is enough. It is 32 letters from a
    // to y.
    const QByteArray b = Service::boundary();
    QCOMPARE(b.size(), 32);
    for (char c : b)
        QVERIFY(c >= 'a' && c <= 'y');
    // The order is fixed: the caller's fields first, then "Filename", the file itself, "Upload"
    // and the closing delimiter with two more dashes. The file bytes are followed by two line
    // breaks, one more than the other parts have, and no line break follows the end. The
    // comparison is byte for byte, so a change in any of this fails here.
    const QByteArray expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"asset[uid]\"\r\n\r\nU-1\r\n"
                                "--" + b + "\r\nContent-Disposition: form-data; name=\"asset[asset_type]\"\r\n\r\nimage/jpeg\r\n"
                                "--" + b + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\nfile\r\n"
                                "--" + b + "\r\nContent-Disposition: form-data; name=\"asset[asset]\"; filename=\"file\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n\r\n"
                                "--" + b + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n"
                                "--" + b + "--";
    const auto post = server->requestsTo("/api/assets/").value(0);
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.body, expected);
    QCOMPARE(post.header("Content-Type"), "multipart/form-data; boundary=" + b);
    const auto put = server->requestsTo("/api/frames/1").value(0);
    QCOMPARE(put.method, QByteArray("PUT"));
    QVERIFY(put.body.startsWith("--" + b + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\nfile\r\n"));
    QVERIFY(put.body.endsWith("Submit Query\r\n--" + b + "--"));
    QCOMPARE(answers.values[0].toString(), QString("{\"ok\":1}"));
}

void TestService::uploadStatusFailsWithoutSignOut()
{
    // A 401 to an upload has to reach the handler as the usual failure; whether it also signs the
    // user out is checked in the next table.
    server->setReply("/api/up", TestHttpServer::Reply::json("{}", 401));
    Answers answers;
    TestClient::Instance().upload(server->url("/api/up"), "x", "f", answers.fn(), "POST", Value());
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(isFailure(answers.values[0]));
}

void TestService::unauthorizedWhileSignedInSignsOut_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("logouts");
    // The first row is the one case that signs out: status 401, a user present, and no upload.
    // Each row after it changes one of the three and expects no sign-out.
    QTest::newRow("401 signed in") << 401 << true << false << 1;
    QTest::newRow("401 nobody signed in") << 401 << false << false << 0;
    QTest::newRow("403 signed in") << 403 << true << false << 0;
    QTest::newRow("401 to an upload") << 401 << true << true << 0;
}

void TestService::unauthorizedWhileSignedInSignsOut()
{
    QFETCH(int, status);
    QFETCH(bool, signedIn);
    QFETCH(bool, upload);
    QFETCH(int, logouts);
    ApplicationController root;
    root.registerApplication(nullptr);
    QList<bool> resignin;
    // Stores the flag of each sign-out request, so the size of the list is the number of requests
    // and the first entry tells whether signing in again is wanted.
    root.addEventListener(AuthEvent::LOGOUT, [&](Event &e) { resignin << static_cast<AuthEvent &>(e).resignin; });
    ApplicationController::setUser(signedIn ? std::make_shared<User>() : nullptr);
    server->setReply("/api/me", TestHttpServer::Reply::json("{}", status));
    Answers answers;
    // The sign-out request is already sent when the failure reaches the handler.
    const Value handler = Value::callback([&](const ValueList &a) {
        answers.values << a[0];
        // A failed check in here leaves just this function, not the test, so the same comparison
        // is made again after the answer has arrived.
        QCOMPARE(int(resignin.size()), logouts);
    });
    if (upload)
        TestClient::Instance().upload(server->url("/api/me"), "x", "f", handler, "POST", Value());
    else
        TestClient::Instance().form(server->url("/api/me"), "GET", Value(), handler);
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(isFailure(answers.values[0]));
    QCOMPARE(int(resignin.size()), logouts);
    if (logouts)
        QVERIFY(resignin[0]);
    // The user is set through a static function and is not tied to root, so it is cleared here to
    // keep later tests signed out.
    ApplicationController::setUser(nullptr);
}

void TestService::tokenHeaderOnlyForTheServiceAddress()
{
    TestHttpServer other;
    QVERIFY(other.start());
    // A small real picture is needed, because the picture requests decode what they get.
    const QByteArray png = [] {
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }();
    server->setDefaultReply(TestHttpServer::Reply::json("{}"));
    TestHttpServer::Reply pic;
    pic.body = png;
    server->setReply("/api/pic.png", pic);
    other.setDefaultReply(TestHttpServer::Reply::json("{}"));
    Answers answers;
    TestClient &client = TestClient::Instance();
    // Sent and answered before a token is stored, so that it shows a request made without one.
    client.form(server->url("/api/a"), "GET", Value(), answers.fn()); // no token held yet
    QTRY_COMPARE(answers.size(), 1);
    useToken("tok-123");
    client.form(server->url("/api/b"), "GET", Value(), answers.fn());
    // The service address itself, with nothing after it, counts as inside the service.
    client.form(server->url("/api"), "POST", Value(), answers.fn());
    // "/apix/c" begins with the same characters as "/api" but is a different path. A plain prefix
    // comparison would send the token here, so the match has to end at a path segment.
    client.form(server->url("/apix/c"), "GET", Value(), answers.fn());
    client.form(other.url("/api/d"), "GET", Value(), answers.fn());
    client.upload(server->url("/api/e"), "x", "f", answers.fn(), "POST", Value());
    client.picture(server->url("/api/pic.png"), answers.fn());
    client.tokenPicture(server->url("/api/pic.png"), answers.fn());
    // One answer from before the token and seven since. All must be in before the recorded
    // requests are read.
    QTRY_COMPARE(answers.size(), 8);
    const auto header = [&](TestHttpServer &s, const QByteArray &path) { return s.requestsTo(path).value(0); };
    QVERIFY(!header(*server, "/api/a").hasHeader("X-AUTH-TOKEN")); // none at all, not an empty one
    QCOMPARE(header(*server, "/api/b").header("X-AUTH-TOKEN"), QByteArray("tok-123"));
    QCOMPARE(header(*server, "/api").header("X-AUTH-TOKEN"), QByteArray("tok-123"));
    QVERIFY(!header(*server, "/apix/c").hasHeader("X-AUTH-TOKEN"));
    QVERIFY(!header(other, "/api/d").hasHeader("X-AUTH-TOKEN"));
    QCOMPARE(header(*server, "/api/e").header("X-AUTH-TOKEN"), QByteArray("tok-123"));
    const auto pictures = server->requestsTo("/api/pic.png");
    QCOMPARE(pictures.size(), 2);
    // The public and the token picture request use the same address and may arrive in either
    // order, so the test adds up the headers: exactly one of the two carries the token.
    QCOMPARE(int(pictures[0].hasHeader("X-AUTH-TOKEN")) + int(pictures[1].hasHeader("X-AUTH-TOKEN")), 1);
    int pictureAnswers = 0;
    for (const Value &v : answers.values) {
        // A picture request answers with the decoded image and also the bytes as received, which
        // must equal what the server sent.
        if (v.isRecord() && v["image"].isImage()) {
            ++pictureAnswers;
            QCOMPARE(v["bytes"].toBytes(), png);
        }
    }
    QCOMPARE(pictureAnswers, 2);
}

void TestService::redirectToAnotherHostIsRefused()
{
    TestHttpServer other;
    QVERIFY(other.start());
    other.setDefaultReply(TestHttpServer::Reply::json("{}"));
    // The first redirect leads to a server on another port, the second gives a relative path on
    // the same one.
    server->setReply("/api/away", TestHttpServer::Reply::redirect(other.url("/steal").toUtf8()));
    server->setReply("/api/here", TestHttpServer::Reply::redirect("/api/landed"));
    server->setReply("/api/landed", TestHttpServer::Reply::json("{\"landed\":1}"));
    useToken("tok-123");
    Answers answers;
    TestClient::Instance().form(server->url("/api/away"), "GET", Value(), answers.fn());
    TestClient::Instance().form(server->url("/api/here"), "GET", Value(), answers.fn());
    QTRY_COMPARE(answers.size(), 2);
    // Gives a request that was wrongly sent to the other server the time to arrive before the list
    // is checked for being empty.
    QTest::qWait(30);
    QVERIFY(other.requests().isEmpty());
    int failures = 0;
    for (const Value &v : answers.values)
        failures += isFailure(v) ? 1 : 0;
    // One of the two answers is a failure: the refused redirect. The other was followed, and the
    // token went along since its target is inside the service.
    QCOMPARE(failures, 1);
    QCOMPARE(server->requestsTo("/api/landed").value(0).header("X-AUTH-TOKEN"), QByteArray("tok-123"));
}

// Hosts that differ from the service in one part only: the address
// (127.0.0.2 at the service's own port) or the port. The token reaches
// neither, asked directly or sent there by a redirect, and a redirect within
// the service's host takes it only to the hops under the service address.
void TestService::tokenOnlyUnderTheServiceAddressAtEveryHop()
{
    TestHttpServer otherAddress;
    // The same port on a second loopback address, so the two differ in nothing but the address.
    // Not each system lets a program bind it, hence the skip.
    if (!otherAddress.start(QHostAddress(QStringLiteral("127.0.0.2")), server->port()))
        QSKIP("127.0.0.2 cannot be bound here");
    TestHttpServer otherPort;
    QVERIFY(otherPort.start());
    for (TestHttpServer *s : {&otherAddress, &otherPort})
        s->setDefaultReply(TestHttpServer::Reply::json("{}"));
    // Makes sure the address really is the one intended, or the checks below would prove nothing.
    QVERIFY(otherAddress.url("/api/x").startsWith("http://127.0.0.2:" + QString::number(server->port()) + "/"));
    server->setDefaultReply(TestHttpServer::Reply::json("{}"));
    // Where the redirects lead: "/api/out" leaves the service path but stays on the host,
    // "/api/round" goes out to "/elsewhere" and back to "/api/back", the next two go to the other
    // servers, and "/api/posted" answers a POST with 303.
    server->setReply("/api/out", TestHttpServer::Reply::redirect("/outside"));
    server->setReply("/api/round", TestHttpServer::Reply::redirect(server->url("/elsewhere").toUtf8(), 307));
    server->setReply("/elsewhere", TestHttpServer::Reply::redirect("/api/back", 308));
    server->setReply("/api/toAddress", TestHttpServer::Reply::redirect(otherAddress.url("/api/x").toUtf8()));
    server->setReply("/api/toPort", TestHttpServer::Reply::redirect(otherPort.url("/api/x").toUtf8()));
    server->setReply("/api/posted", TestHttpServer::Reply::redirect("/outside-post", 303));
    useToken("tok-123");
    Answers answers;
    TestClient &client = TestClient::Instance();
    client.form(otherAddress.url("/api/direct"), "GET", Value(), answers.fn());
    client.form(otherPort.url("/api/direct"), "GET", Value(), answers.fn());
    client.form(server->url("/api/out"), "GET", Value(), answers.fn());
    client.form(server->url("/api/round"), "POST", Value::record({{"a", 1}}), answers.fn());
    client.form(server->url("/api/toAddress"), "GET", Value(), answers.fn());
    client.form(server->url("/api/toPort"), "GET", Value(), answers.fn());
    client.form(server->url("/api/posted"), "POST", Value::record({{"a", 1}}), answers.fn());
    QTRY_COMPARE(answers.size(), 7);
    QTest::qWait(30);

    // Gives the request for a path if there was exactly one, otherwise an empty one. An empty
    // request has no headers either, so "no token" proves something only together with the check
    // that the method is not empty.
    const auto sent = [](const TestHttpServer &s, const QByteArray &path) {
        const auto requests = s.requestsTo(path);
        return requests.size() == 1 ? requests[0] : TestHttpServer::Request{};
    };
    QVERIFY(!sent(otherAddress, "/api/direct").method.isEmpty());
    QVERIFY(!sent(otherAddress, "/api/direct").hasHeader("X-AUTH-TOKEN"));
    QVERIFY(!sent(otherPort, "/api/direct").method.isEmpty());
    QVERIFY(!sent(otherPort, "/api/direct").hasHeader("X-AUTH-TOKEN"));
    // Redirected to another host or port: refused, nothing sent there.
    QCOMPARE(otherAddress.requests().size(), 1);
    // The one request each of them got is the direct one, so the redirects to "/api/x" never
    // arrived.
    QCOMPARE(otherPort.requests().size(), 1);

    QCOMPARE(sent(*server, "/api/out").header("X-AUTH-TOKEN"), QByteArray("tok-123"));
    QVERIFY(!sent(*server, "/outside").method.isEmpty());
    QVERIFY(!sent(*server, "/outside").hasHeader("X-AUTH-TOKEN"));

    // Out of the service and back in: each hop decides, and 307/308 keep the POST and its body.
    for (const QByteArray path : {"/api/round", "/elsewhere", "/api/back"}) {
        const auto r = sent(*server, path);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.body, QByteArray("a=1"));
        // The middle hop is outside the service and gets no token, but the hop after it gets the
        // token again: the decision is made anew for each address, not once for the chain.
        QCOMPARE(r.header("X-AUTH-TOKEN"), path == "/elsewhere" ? QByteArray() : QByteArray("tok-123"));
    }
    // header() gives empty text both for an absent and for an empty header, so absence is checked
    // separately.
    QVERIFY(!sent(*server, "/elsewhere").hasHeader("X-AUTH-TOKEN"));

    // 303 after a POST goes on as a GET, without the body or its type.
    const auto after303 = sent(*server, "/outside-post");
    QCOMPARE(after303.method, QByteArray("GET"));
    QVERIFY(after303.body.isEmpty());
    QVERIFY(!after303.hasHeader("Content-Type"));
    QVERIFY(!after303.hasHeader("X-AUTH-TOKEN"));

    int failures = 0;
    for (const Value &v : answers.values)
        failures += isFailure(v) ? 1 : 0;
    // Of the seven answers, the two redirects to another address or port fail; the two direct
    // requests and the three redirects within the host succeed.
    QCOMPARE(failures, 2);
}

void TestService::oddIdsStayOnePathSegment()
{
    TestClient::Instance();
    server->setDefaultReply(TestHttpServer::Reply::json("{\"id\":1}"));
    Answers answers;
    Service &svc = Service::Instance();
    // The id holds characters that would change the address: slashes, a question mark, a hash, a
    // space and a non-ASCII letter.
    svc.call(svc.method("getUser"), {"../stories/1?x=1#f é", answers.fn()});
    QTRY_COMPARE(answers.size(), 1);
    // The raw target is compared, before any decoding. The two dots may stay as they are, because
    // the slash after them is encoded and they no longer form a segment of their own.
    QCOMPARE(server->requests().value(0).target, QByteArray("/api/users/..%2Fstories%2F1%3Fx%3D1%23f%20%C3%A9"));
}

void TestService::logLinesCarryNoQueryBodyOrToken()
{
    server->setDefaultReply(TestHttpServer::Reply::json("{}"));
    useToken("tok-secret-9");
    // Drops the lines from setting up, so those checked below come from the two requests.
    Logger::Instance().clear();
    Answers answers;
    TestClient::Instance().form(server->url("/api/s?page=2"), "GET", Value::record({{"per", 3}}), answers.fn());
    TestClient::Instance().form(server->url("/api/p"), "POST", Value::record({{"password", "hunter2"}}), answers.fn());
    QTRY_COMPARE(answers.size(), 2);
    QStringList lines;
    for (const auto &e : Logger::Instance().entries())
        lines << e.message;
    // Lines with the method and the bare address must be there. Without this the checks that
    // follow would also pass on an empty log.
    QVERIFY(lines.contains("GET:" + server->url("/api/s")));
    QVERIFY(lines.contains("POST:" + server->url("/api/p")));
    for (const QString &l : lines) {
        QVERIFY2(!l.contains("page=") && !l.contains("per=") && !l.contains("hunter2") && !l.contains("tok-secret-9"),
                 qPrintable(l));
    }
}

void TestService::handleErrorCallsTheErrorCallable()
{
    int errors = 0;
    const Value error = Value::callback([&](const ValueList &) { ++errors; });
    // A record with a false status is the one thing that counts as an error. Plain text, a true
    // status and a record without a status, such as a picture result, all pass.
    QVERIFY(!Service::handleError(Value::record({{"status", false}}), error));
    QVERIFY(Service::handleError(Value("text"), error));
    QVERIFY(Service::handleError(Value::record({{"status", true}}), error));
    QVERIFY(Service::handleError(Value::record({{"image", 1}}), error));
    QCOMPARE(errors, 1);
}

namespace {
// Makes a real picture of 3 by 2 pixels, so that the size alone tells whether it was decoded
// properly.
QByteArray pngBytes()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}
} // namespace

void TestService::getImage_data()
{
    // The first four columns say where the picture is and how it is asked for; the rest give the
    // keys of the answer in order, its status, what is stored afterwards on disk and in memory,
    // and how many requests the server saw.
    QTest::addColumn<QString>("source"); // memory, file, or an address on the server
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("cacheImage");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("fileAfter");
    QTest::addColumn<bool>("memoryAfter");
    QTest::addColumn<int>("requests");
    // A picture in memory is answered with the image alone: there is no status key, so callers
    // must not take a missing status for a failure.
    QTest::newRow("memory") << "memory" << "StoryImages" << false << QStringList{"image"} << true << false << true << 0;
    // A picture found on disk needs no request and is in memory afterwards, so the next call can
    // be answered from there.
    QTest::newRow("stored file") << "file" << "StoryImages" << false << QStringList{"image", "bytes", "status"} << true
                                 << true << true << 0;
    QTest::newRow("download kept as file") << "/img/a.png" << "StoryImages" << true
                                           << QStringList{"image", "bytes", "status"} << true << true << true << 1;
    QTest::newRow("download not kept") << "/img/a.png" << "StoryImages" << false
                                       << QStringList{"image", "bytes", "status"} << true << false << true << 2;
    // The server sends the same bytes here as for the row above, so the picture itself cannot be
    // the reason that this one stays out of memory.
    QTest::newRow("missing picture not in memory") << "/img/missing.png" << "StoryImages" << false
                                                   << QStringList{"image", "bytes", "status"} << true << false << false << 2;
    // The file is stored even though it cannot be shown as a picture. The answer has a false
    // status, so for this type a false status does not mean that nothing was kept.
    QTest::newRow("video kept, no picture") << "/v/r.mp4" << "Videos" << true << QStringList{"status"} << false << true
                                            << false << 1;
    QTest::newRow("download fails") << "/img/none.png" << "StoryImages" << true << QStringList{"status"} << false << false
                                    << false << 1;
}

void TestService::getImage()
{
    QFETCH(QString, source);
    QFETCH(QString, type);
    QFETCH(bool, cacheImage);
    QFETCH(QStringList, keys);
    QFETCH(bool, status);
    QFETCH(bool, fileAfter);
    QFETCH(bool, memoryAfter);
    QFETCH(int, requests);
    useToken("tok-img");
    const QByteArray png = pngBytes();
    // Files outlast a test, so each row gets an id of its own, such as "id-stored_file". With a
    // shared id, a file kept by one row would be found by the next.
    const QString id = QStringLiteral("id-%1").arg(QTest::currentDataTag()).replace(' ', '_');
    TestHttpServer::Reply pic;
    pic.body = png;
    server->setReply("/img/a.png", pic);
    server->setReply("/img/missing.png", pic);
    server->setReply("/v/r.mp4", TestHttpServer::Reply::text("not a picture"));
    Cache &cache = Cache::Instance();
    // Memory takes a decoded image, the file store takes the raw bytes. Each row fills just one of
    // the two, so the answer shows which place was used.
    if (source == "memory") {
        QImage image;
        image.loadFromData(png);
        cache.setItem(type, id, Value(image));
    } else if (source == "file") {
        cache.setFileItem(type, id, png);
    }
    // The rows served from memory or disk get a real address too. A download made by mistake would
    // then show in the number of requests.
    const QString address = source.startsWith('/') ? server->url(source) : server->url("/unused");
    Answers answers;
    Service &svc = Service::Instance();
    svc.call(svc.method("getImage"), {type, id, address, answers.fn(), Value::record({{"cacheImage", cacheImage}})});
    QTRY_COMPARE(answers.size(), 1);
    const Value result = answers.values[0];
    // Compares names and order, so an extra key fails the test as well.
    QCOMPARE(result.keys(), keys);
    if (result.has("status"))
        QCOMPARE(result["status"].toBool(), status);
    if (result.has("image")) {
        QCOMPARE(result["image"].toImage().size(), QSize(3, 2));
        if (result.has("bytes"))
            QCOMPARE(result["bytes"].toBytes(), png);
    }
    // The answer may come before the request ends. Waiting here also settles what is stored and
    // sent before it is counted.
    QTRY_VERIFY(!svc.isBusy()); // complete ran
    QCOMPARE(cache.hasFile(type, id), fileAfter);
    QCOMPARE(cache.getItem(type, id).isImage(), memoryAfter);
    QCOMPARE(int(server->requests().size()), requests);
    // A token is held, yet these pictures lie outside the service path and are asked for without
    // it.
    for (const auto &r : server->requests())
        QVERIFY(!r.hasHeader("X-AUTH-TOKEN"));
}

// Picture ids come from the server: one that is no plain single name is kept
// under its encoded name inside the type's folder, never a path of its own.
void TestService::getImageKeepsOddIdsInTheirFolder()
{
    TestHttpServer::Reply pic;
    pic.body = pngBytes();
    server->setReply("/img/a.png", pic);
    Answers answers;
    Service &svc = Service::Instance();
    // Two ids that contain path separators and one plain id go through the same download.
    for (const QString &id : {QStringLiteral("../../outside"), QStringLiteral("a/b"), QStringLiteral("plain-id_1.png")})
        svc.call(svc.method("getImage"), {"StoryImages", id, server->url("/img/a.png"), answers.fn(),
                                          Value::record({{"cacheImage", true}})});
    QTRY_COMPARE(answers.size(), 3);
    const QDir root(StorageDirectory::instance().root());
    // Joined as plain text, "../../outside" would climb out of the type's folder and then out of
    // the root. Both places it could end up are checked.
    QVERIFY(!QFileInfo::exists(root.filePath("../outside")) && !QFileInfo::exists(root.filePath("../../outside")));
    QVERIFY(!QFileInfo::exists(root.filePath("StoryImages/a/b")));
    // A plain id keeps its own name, so the files of earlier runs still match.
    QVERIFY(QFileInfo::exists(root.filePath("StoryImages/plain-id_1.png")));
    for (const QString &id : {QStringLiteral("../../outside"), QStringLiteral("a/b")}) {
        const QString stored = Cache::filePath("StoryImages", id);
        // "StoryImages/" is 12 characters long, so mid(12) is the file name. It starts with "~",
        // which marks an encoded id, and must not contain a further slash.
        QVERIFY(stored.startsWith("StoryImages/~") && !stored.mid(12).contains('/'));
        QVERIFY(QFileInfo::exists(root.filePath(stored)));
    }
    // Storing under another name must not affect the answer: all three ids still give a picture.
    for (const Value &answer : answers.values)
        QVERIFY(answer["image"].isImage());
}

// A main without a GUI is enough, since QImage works without one, and it still provides the event
// loop that the sockets and the waiting checks need.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
