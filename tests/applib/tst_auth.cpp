/*
 * Drives the Auth manager through sign-in, session checks, sign-out and Facebook login against a
 * loopback HTTP server, with fakes for the secure store, the Facebook client and the URL opener.
 * AccountClient registers the account services that turn server replies into result records, and
 * the tests judge Auth by the codes it hands back, the requests the server saw and what is left in
 * the stores. Before each test or data row, init rebuilds the managers, the fakes and the server.
 * A test then seeds stored tokens, settings and replies before it calls makeAuth, because Auth
 * picks up the stored token when it is created. Time comes from a virtual clock, so expiry values
 * can be compared exactly.
 */
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/User.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "platform/VirtualClock.h"
#include "platform/invocation/InvocationHub.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeFacebookClient.h"
#include "support/FakeSecureStore.h"
#include "support/FakeUrlOpener.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace kestro;

namespace {

// What the callback gets when a request gave no user: status false and no "user" key, the
// counterpart of the record built at the end of answerUser.
Value failure()
{
    return Value::record({{"status", false}});
}

// "getUser", "signIn" and "signOut" as the app's client offers them, against
// the loopback server: same names, same calling convention.
class AccountClient : public Service {
public:
    // Copies baseURL, so the address has to be set before the first Instance() call; a later
    // change does not reach an existing client. The registered functions capture this, so the
    // client has to stay alive as long as they can be called.
    AccountClient()
    {
        _useTokenAuthentication = true;
        _tokenHeader = QStringLiteral("X-AUTH-TOKEN");
        _serviceURL = baseURL;
        Service &svc = Service::Instance();
        // Arguments are id, callback, options. The other two services take no id, so their
        // callback is a[0] and their options are a[1].
        svc.addService("getUser", Value::function([this](const ValueList &a) {
            const Value callback = a[1], options = a[2];
            // callback and options are captured by value because the reply arrives after this
            // function has returned and its argument list is gone.
            makeURLRequest(_serviceURL + "/users/" + pathSegment(a[0].toString()),
                           Value::callback([callback, options](const ValueList &r) { answerUser(r[0], callback, options, false); }));
            return Value();
        }));
        svc.addService("signIn", Value::function([this](const ValueList &a) {
            const Value callback = a[0], options = a[1];
            // Cleared before the new request is made, so that the sign-in itself is not among the
            // requests cleared.
            Service::Instance().clearRequests();
            // The options record serves twice: it holds the "complete" function for answerUser and
            // is the data of the POST. The email test checks that exactly five fields reach the
            // body, so "complete" must not be sent.
            makeURLRequest(_serviceURL + "/users/authenticate",
                           Value::callback([callback, options](const ValueList &r) { answerUser(r[0], callback, options, true); }),
                           "POST", options);
            return Value();
        }));
        svc.addService("signOut", Value::function([this](const ValueList &a) {
            const Value callback = a[0], options = a[1];
            Service::Instance().clearRequests();
            // The reply is not looked at. Callback and complete run whatever the server said,
            // which lets a sign-out finish when nobody answers.
            makeURLRequest(_serviceURL + "/users/sign_out", Value::callback([callback, options](const ValueList &) {
                               callback(Value::record());
                               options["complete"]();
                           }));
            return Value();
        }));
    }
    static AccountClient &Instance() { return CreateInstance<AccountClient>(); }

    // Turns one raw reply into one call of the callback. When handleError turns the reply down,
    // complete is not called here because it was already handed to handleError. On an unreadable
    // body complete runs before the callback, on success after it.
    static void answerUser(const Value &reply, const Value &callback, const Value &options, bool withToken)
    {
        if (!Service::handleError(reply, options["complete"])) {
            callback(failure());
            return;
        }
        // Getting past handleError does not yet mean there is a user: a body that does not parse
        // to a record ends as a failure too.
        const Value parsed = Service::parseReply(reply);
        if (!parsed.isRecord()) {
            options["complete"]();
            callback(failure());
            return;
        }
        auto user = std::make_shared<User>();
        user->setProperties(parsed);
        Value result = Value::record({{"status", true}, {"user", Value(user)}});
        // Only signIn asks for the token. The result of a getUser call has no "authToken" key,
        // even if the server's reply contained a token.
        if (withToken)
            result.set("authToken", parsed["authentication_token"]);
        callback(result);
        options["complete"]();
    }

    // Static so that it can be set before the client exists. init points it at the running server;
    // tests that need a dead address overwrite it before makeAuth.
    static inline QString baseURL;
};

// Decodes a form body into a sorted map, so keys() comes back in alphabetical order whatever the
// order of sending. If a name occurs twice, the last value wins.
QMap<QByteArray, QByteArray> formFields(const QByteArray &body)
{
    // The body is split at & before anything is decoded. For "password=p%26ss%20word" the pair
    // stays whole and gives "p&ss word"; decoding first would cut the password at its own &. A
    // plus sign stays a plus sign, since fromPercentEncoding does not turn it into a space.
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray &pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        out.insert(QByteArray::fromPercentEncoding(pair.left(eq)), QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, with init and cleanup around every data row as well. A
// slot ending in _data fills the table for the slot of the same name and is not a test itself.
class TestAuth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void authenticate_data();
    void authenticate();
    void signInEmailSendsItsFieldsAndStoresTheToken();
    void failedEmailSignInStoresNothing();
    void signInTellsARefusalFromAFailedRequest_data();
    void signInTellsARefusalFromAFailedRequest();
    void staleSessionCheckChangesNothing_data();
    void staleSessionCheckChangesNothing();
    void signOutWithoutServerStillForgets();
    void legacyTokenFileMovesIntoTheSecureStore_data();
    void legacyTokenFileMovesIntoTheSecureStore();
    void operationsWaitForTheStoredToken();

    void facebookThroughTheClient();
    void facebookWithAStoredToken_data();
    void facebookWithAStoredToken();
    void facebookRedirect_data();
    void facebookRedirect();
    void facebookDisabledServiceOpensTheWebDialog();
    void facebookClientRefusesLogin();
    void facebookAnswersOnceWhenBothPathsArrive();
    void facebookLegacySharedStoreIsMoved();
    void facebookLegacyAbsurdExpiryIsNone_data();
    void facebookLegacyAbsurdExpiryIsNone();
    void secondFacebookSignInCancelsTheFirst();

private:
    Auth &makeAuth();
    void signInUser();
    void respondSignIn(int status = 200);

    // Made once for the whole run; init empties the folder instead of replacing it.
    std::unique_ptr<QTemporaryDir> storage;
    std::unique_ptr<TestHttpServer> server;
    // This pointer and the next three are borrowed: the objects are handed over to install() as
    // unique_ptr, and init sets the pointers anew for each test.
    FakeSecureStore *secure = nullptr;
    FakeFacebookClient *facebook = nullptr;
    FakeUrlOpener *opener = nullptr;
    InvocationHub *hub = nullptr;
    std::unique_ptr<ApplicationController> root;
    // Result codes in the order Auth delivered them. The size matters as much as the values,
    // because a callback that ran twice shows up as a second entry.
    QList<int> codes;
    // LOGOUT events seen on the controller, to prove that a refusal does not end a session that
    // never began or that has been replaced.
    int logouts = 0;
};

void TestAuth::initTestCase()
{
    storage = std::make_unique<QTemporaryDir>();
    StorageDirectory::instance().setRoot(storage->path());
}

void TestAuth::init()
{
    // The managers of the previous test go first, so that those created below and in the test
    // start out with the newly installed clock, stores and clients.
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    // The casts here rely on install() returning the very object just passed in.
    secure = static_cast<FakeSecureStore *>(&SecureStore::install(std::make_unique<FakeSecureStore>()));
    facebook = static_cast<FakeFacebookClient *>(&FacebookClient::install(std::make_unique<FakeFacebookClient>()));
    opener = static_cast<FakeUrlOpener *>(&UrlOpener::install(std::make_unique<FakeUrlOpener>()));
    hub = static_cast<InvocationHub *>(&Invocation::install(std::make_unique<InvocationHub>()));
    Logger::Instance().setEchoToDebugOutput(false);
    Logger::Instance().setMinLevel(Logger::DEBUG);
    server = std::make_unique<TestHttpServer>();
    QVERIFY(server->start());
    // Asked for after start(), when the server is listening. The client and the ServiceURL setting
    // get the same address, which the Facebook test expects back in successUrls.
    AccountClient::baseURL = server->url("/api");
    Configuration::Instance().setProperty("ServiceURL", AccountClient::baseURL);
    Configuration::Instance().setProperty("FacebookAppID", "123");
    Configuration::Instance().setProperty("FacebookPermissions", "email,user_friends");
    root = std::make_unique<ApplicationController>();
    root->registerApplication(nullptr);
    logouts = 0;
    root->addEventListener(AuthEvent::LOGOUT, [this](Event &) { ++logouts; });
    ApplicationController::setUser(nullptr);
    codes.clear();
    // A token file or a diskCache left by the previous test would be taken for legacy data and
    // moved into the secure store. removeRecursively deletes the folder itself too, so it has to
    // be made again.
    QDir(storage->path()).removeRecursively();
    QDir().mkpath(storage->path());
}

void TestAuth::cleanup()
{
    // The managers are destroyed while the controller and the server still exist; both are
    // released only afterwards.
    Manager::destroyAll();
    ApplicationController::setUser(nullptr);
    root.reset();
    server.reset();
}

// Creates the client first, so the three services are registered before Auth can call them. Both
// are made on first use, so whatever they read at creation, such as the stored token or baseURL,
// must be in place before this call.
Auth &TestAuth::makeAuth()
{
    AccountClient::Instance();
    return Auth::Instance();
}

// Prepares the answer to signIn: user 5, Ann, with the token the tests look for. The body is the
// same for every status, so even a refusal carries a token.
void TestAuth::respondSignIn(int status)
{
    server->setReply("/api/users/authenticate",
                     TestHttpServer::Reply::json("{\"id\":5,\"first_name\":\"Ann\",\"authentication_token\":\"new-token-77\"}", status));
}

void TestAuth::authenticate_data()
{
    // "stored" is the token in the secure store at start, "tokenKept" whether its entry is still
    // there afterwards. Only 401 and 403 are a verdict on the token and remove it; a server error,
    // an unreadable body or a dead address says nothing about it, so the entry stays.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("status"); // 0: nobody listens at the address
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("tokenKept");
    // tokenKept is false here because there was no entry to begin with, not because one was
    // deleted.
    QTest::newRow("first start, no token") << "" << 401 << QByteArray("{}") << int(Auth::FAILED) << false;
    QTest::newRow("token accepted") << "tok" << 200 << QByteArray("{\"id\":5}") << int(Auth::SUCCESS) << true;
    QTest::newRow("token rejected 401") << "tok" << 401 << QByteArray("{}") << int(Auth::FAILED) << false;
    QTest::newRow("token rejected 403") << "tok" << 403 << QByteArray("{}") << int(Auth::FAILED) << false;
    QTest::newRow("server error keeps it") << "tok" << 500 << QByteArray("{}") << int(Auth::UNREACHABLE) << true;
    QTest::newRow("unreadable reply keeps it") << "tok" << 200 << QByteArray("<html>") << int(Auth::UNREACHABLE) << true;
    QTest::newRow("no network keeps it") << "tok" << 0 << QByteArray() << int(Auth::UNREACHABLE) << true;
}

void TestAuth::authenticate()
{
    QFETCH(QString, stored);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(bool, tokenKept);
    // An empty value means no entry at all, which is not the same as an entry holding an empty
    // string.
    if (!stored.isEmpty())
        secure->entries.insert("Auth/Token", stored);
    if (status == 0) {
        // The server lives only until the end of this block. Its port was really in use a moment
        // ago and is closed when the client connects, so the request fails without any reply.
        TestHttpServer gone;
        QVERIFY(gone.start());
        AccountClient::baseURL = gone.url("/api");
    } else {
        server->setReply("/api/users/me", TestHttpServer::Reply::json(body, status));
    }
    Auth &auth = makeAuth();
    QCOMPARE(auth.authToken(), stored);
    auth.authenticate([this](int c) { codes << c; });
    QTRY_COMPARE(codes.size(), 1);
    // QTRY_COMPARE stops at the first callback. The extra wait gives a second one time to arrive,
    // and the comparison after it would then fail.
    QTest::qWait(20);
    QCOMPARE(codes, QList<int>({code}));
    QCOMPARE(logouts, 0); // nobody was signed in
    QCOMPARE(secure->entries.contains("Auth/Token"), tokenKept);
    QCOMPARE(auth.authToken(), stored); // the held token stays until a sign-in replaces it
    if (status != 0) {
        const auto request = server->requestsTo("/api/users/me").value(0);
        // Without a token the header must be left out altogether rather than sent empty.
        QCOMPARE(request.hasHeader("X-AUTH-TOKEN"), !stored.isEmpty());
        if (!stored.isEmpty())
            QCOMPARE(request.header("X-AUTH-TOKEN"), stored.toUtf8());
    }
    QCOMPARE(bool(ApplicationController::user()), code == Auth::SUCCESS);
    // FAILED and UNREACHABLE share one log line, so the log tells only whether there is a session,
    // not why there is none.
    const QString expected = code == Auth::SUCCESS ? "Authenticated." : "Need authentication.";
    bool logged = false;
    for (const auto &e : Logger::Instance().entries())
        logged = logged || e.message == expected;
    QVERIFY(logged);
}

// Follows an email sign-in from the form body to the stored token. The & in the password would
// split the field if it were sent unencoded: "password=p&ss word" would be read as "password" with
// the value "p" and a stray second pair.
void TestAuth::signInEmailSendsItsFieldsAndStoresTheToken()
{
    secure->entries.insert("Auth/Token", "old-token");
    respondSignIn();
    Auth &auth = makeAuth();
    auth.signInEmail("a+b@example.com", "p&ss word", [this](int c) { codes << c; });
    QTRY_COMPARE(codes.size(), 1);
    QCOMPARE(codes[0], int(Auth::SUCCESS));
    const auto request = server->requestsTo("/api/users/authenticate").value(0);
    // The request still goes out under the old token; the new one is known only once the reply is
    // in.
    QCOMPARE(request.header("X-AUTH-TOKEN"), QByteArray("old-token"));
    const auto fields = formFields(request.body);
    QCOMPARE(fields.keys(), QList<QByteArray>({"device", "email", "password", "strategy", "token"}));
    // The email strategy sends the token field empty; the Facebook sign-in uses the same field for
    // its access token.
    QCOMPARE(fields["token"], QByteArray());
    QCOMPARE(fields["strategy"], QByteArray("email"));
    QCOMPARE(fields["email"], QByteArray("a+b@example.com"));
    QCOMPARE(fields["password"], QByteArray("p&ss word"));
    QCOMPARE(fields["device"], Configuration::Instance().deviceType().toUtf8());
    QCOMPARE(auth.authToken(), QString("new-token-77"));
    QCOMPARE(secure->entries.value("Auth/Token"), QString("new-token-77"));
    QVERIFY(ApplicationController::user());
    QCOMPARE(ApplicationController::user()->getProperty("first_name").toString(), QString("Ann"));
    // Writes the token to the log on purpose. The loop below then checks that the logger itself
    // hides the value, and not merely that Auth did not happen to log it. The password is looked
    // for as well.
    Logger::Instance().info("the token is new-token-77");
    for (const auto &e : Logger::Instance().entries())
        QVERIFY2(!e.message.contains("new-token-77") && !e.message.contains("p&ss"), qPrintable(e.message));
}

// The 401 reply contains new-token-77 all the same, so the empty token shows that the status
// decides and not the body. No LOGOUT may follow, since nobody was signed in.
void TestAuth::failedEmailSignInStoresNothing()
{
    respondSignIn(401);
    Auth &auth = makeAuth();
    auth.signInEmail("a@example.com", "wrong", [this](int c) { codes << c; });
    QTRY_COMPARE(codes.size(), 1);
    QCOMPARE(codes[0], int(Auth::FAILED));
    QVERIFY(auth.authToken().isEmpty());
    QVERIFY(!secure->entries.contains("Auth/Token"));
    QCOMPARE(logouts, 0);
}

// The screens show "Incorrect password" for a refusal and a connection
// message for a request that never got the server's answer.
void TestAuth::signInTellsARefusalFromAFailedRequest_data()
{
    QTest::addColumn<int>("status"); // 0: nobody listens at the address
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    // 401 and 422 are the server's own verdict on the form and give FAILED. In the three rows from
    // the 500 on there is no usable answer, and they give UNREACHABLE.
    QTest::newRow("wrong password") << 401 << QByteArray("{}") << int(Auth::FAILED);
    QTest::newRow("refused form") << 422 << QByteArray("{}") << int(Auth::FAILED);
    QTest::newRow("server fault") << 500 << QByteArray("{}") << int(Auth::UNREACHABLE);
    // answerUser hands back the same failure() record for this row as for the 401, so that record
    // alone cannot tell the two codes apart.
    QTest::newRow("unreadable reply") << 200 << QByteArray("<html>") << int(Auth::UNREACHABLE);
    QTest::newRow("no server") << 0 << QByteArray() << int(Auth::UNREACHABLE);
}

void TestAuth::signInTellsARefusalFromAFailedRequest()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    if (status == 0) {
        TestHttpServer gone; // its port is closed once it is gone
        QVERIFY(gone.start());
        AccountClient::baseURL = gone.url("/api");
    } else {
        server->setReply("/api/users/authenticate", TestHttpServer::Reply::json(body, status));
    }
    Auth &auth = makeAuth();
    auth.signInEmail("a@example.com", "pw", [this](int c) { codes << c; });
    QTRY_COMPARE(codes.size(), 1);
    QCOMPARE(codes[0], code);
    // Holds for every row: whichever way the attempt ended, no token is held and nobody is signed
    // in.
    QVERIFY(auth.authToken().isEmpty());
    QVERIFY(!ApplicationController::user());
}

// A session check still out when a reset link or a sign-in replaced the
// token answers about the old token: it must not make the old account the
// signed-in user, nor delete the new token on the old one's refusal.
void TestAuth::staleSessionCheckChangesNothing_data()
{
    // The late reply is a yes in one row and a no in the other, yet the test expects the same end
    // state for both.
    QTest::addColumn<int>("status");
    QTest::newRow("old token still valid") << 200;
    QTest::newRow("old token refused") << 401;
}

void TestAuth::staleSessionCheckChangesNothing()
{
    QFETCH(int, status);
    secure->entries.insert("Auth/Token", "old");
    TestHttpServer::Reply slow = TestHttpServer::Reply::json("{\"id\":1,\"first_name\":\"Old\"}", status);
    // The delay holds the reply back long enough for the token and the user to be replaced while
    // the check is still out.
    slow.delayMs = 150;
    server->setReply("/api/users/me", slow);
    Auth &auth = makeAuth();
    auth.authenticate([this](int c) { codes << c; });
    // The check must have reached the server before the token changes. Otherwise it could go out
    // with the new token and would not be stale at all.
    QVERIFY(server->waitForRequests(1));
    auth.setAuthToken("new");
    auto signedIn = std::make_shared<User>();
    signedIn->setProperty("id", 2);
    auth.setUser(Value(signedIn));
    QTRY_COMPARE(codes.size(), 1);
    // FAILED in both rows: a 200 for the old token does not count as success once that token has
    // been replaced.
    QCOMPARE(codes[0], int(Auth::FAILED));
    // The id was set as the number 2 and is read back as text. The late reply carries id 1, so a
    // "1" here would mean the old account took over.
    QCOMPARE(ApplicationController::user()->id(), QStringLiteral("2"));
    QCOMPARE(secure->entries.value("Auth/Token"), QStringLiteral("new"));
    // Nor does the old token's refusal end the new session.
    QCOMPARE(logouts, 0);
}

// The address is dead, so the sign-out request fails. The callback must still come, and the user,
// the held token and the stored token must still go.
void TestAuth::signOutWithoutServerStillForgets()
{
    secure->entries.insert("Auth/Token", "tok");
    TestHttpServer gone;
    QVERIFY(gone.start());
    AccountClient::baseURL = gone.url("/api");
    Auth &auth = makeAuth();
    ApplicationController::setUser(std::make_shared<User>());
    int called = 0;
    auth.signOut([&] { ++called; });
    QTRY_COMPARE(called, 1);
    // Leaves time for a second call, as the failed request passes through both a callback and a
    // complete function.
    QTest::qWait(20);
    QCOMPARE(called, 1);
    QVERIFY(auth.authToken().isEmpty());
    QVERIFY(!ApplicationController::user());
    QVERIFY(!secure->entries.contains("Auth/Token"));
}

void TestAuth::legacyTokenFileMovesIntoTheSecureStore_data()
{
    QTest::addColumn<QString>("inSecureStore");
    QTest::addColumn<QString>("expected");
    // An empty inSecureStore stands for no entry in the secure store.
    QTest::newRow("only the file") << "" << "file-token";
    QTest::newRow("both: the secure store wins") << "secure-token" << "secure-token";
}

void TestAuth::legacyTokenFileMovesIntoTheSecureStore()
{
    QFETCH(QString, inSecureStore);
    QFETCH(QString, expected);
    if (!inSecureStore.isEmpty())
        secure->entries.insert("Auth/Token", inSecureStore);
    // Written before makeAuth, because the move takes place when Auth is created.
    QVERIFY(StorageDirectory::instance().writeFile("Auth/Token", "file-token"));
    Auth &auth = makeAuth();
    // In the second row the file's token is not used, yet the file is deleted as well, so no plain
    // copy of either token stays on disk.
    QCOMPARE(auth.authToken(), expected);
    QCOMPARE(secure->entries.value("Auth/Token"), expected);
    QVERIFY(!StorageDirectory::instance().exists("Auth/Token"));
    // Later token changes never write the file again.
    auth.setAuthToken("later");
    QVERIFY(!StorageDirectory::instance().exists("Auth/Token"));
}

void TestAuth::operationsWaitForTheStoredToken()
{
    // The fake store now holds its answers back until flush(), so Auth is created without knowing
    // its token.
    secure->setDeferred(true);
    secure->entries.insert("Auth/Token", "slow-token");
    server->setReply("/api/users/me", TestHttpServer::Reply::json("{\"id\":1}"));
    Auth &auth = makeAuth();
    QVERIFY(!auth.isReady());
    auth.authenticate([this](int c) { codes << c; });
    // Time enough for a request to arrive if authenticate did not wait. It would have gone out
    // without the token header.
    QTest::qWait(20);
    QVERIFY(server->requests().isEmpty());
    // Lets the store answer. Only then is the waiting check sent, and it carries the token that
    // was read.
    secure->flush();
    QTRY_COMPARE(codes.size(), 1);
    QCOMPARE(server->requests().value(0).header("X-AUTH-TOKEN"), QByteArray("slow-token"));
}

// The longest route: the client is started without a token and has no session to offer, is then
// asked to log in, and its token is sent to the server, whose own token is the one that counts
// from then on.
void TestAuth::facebookThroughTheClient()
{
    respondSignIn();
    Auth &auth = makeAuth();
    auth.signInFacebook([this](int c) { codes << c; });
    // One listener waits for a redirect as long as the attempt is open, since the answer may come
    // from a browser instead of the client.
    QCOMPARE(hub->listenerCount(), 1);
    QCOMPARE(int(facebook->starts.size()), 1);
    QCOMPARE(facebook->starts[0].appId, QString("123"));
    QVERIFY(facebook->starts[0].token.isEmpty());
    QCOMPARE(facebook->starts[0].successUrls, QStringList({server->url("/api"), QString(server->url("/api")).replace("http:", "https:")}));
    QCOMPARE(opener->asked.value(0), QUrl("fbauth://authorize"));
    // Answers are handled inside answer(), so the login request can be checked at once without
    // waiting.
    facebook->starts[0].answer({false, {}});
    QCOMPARE(int(facebook->logins.size()), 1);
    QCOMPARE(facebook->logins[0].permissions, QStringList({"email", "user_friends"}));
    facebook->logins[0].answer({true, "FB-TOKEN"});
    // The listener is gone as soon as the client has answered, before the server's reply is in. A
    // redirect from here on finds nobody.
    QCOMPARE(hub->listenerCount(), 0);
    QTRY_COMPARE(codes.size(), 1);
    QCOMPARE(codes[0], int(Auth::SUCCESS));
    QCOMPARE(auth.fbAuthToken(), QString("FB-TOKEN"));
    QCOMPARE(auth.authToken(), QString("new-token-77"));
    const auto fields = formFields(server->requestsTo("/api/users/authenticate").value(0).body);
    QCOMPARE(fields["token"], QByteArray("FB-TOKEN"));
    QCOMPARE(fields["strategy"], QByteArray("facebook"));
    QVERIFY(fields.contains("device"));
    QVERIFY(!auth.isWaitingForFacebook());
}

void TestAuth::facebookWithAStoredToken_data()
{
    // Offset from the clock's present time: 3600000 puts the expiry an hour ahead, -1000 one
    // second in the past.
    QTest::addColumn<qint64>("expiresInMs");
    QTest::addColumn<bool>("used");
    QTest::newRow("still valid") << qint64(3600000) << true;
    QTest::newRow("expired") << qint64(-1000) << false;
}

void TestAuth::facebookWithAStoredToken()
{
    QFETCH(qint64, expiresInMs);
    QFETCH(bool, used);
    secure->entries.insert("Auth/FacebookToken", "STORED-FB");
    // The expiry is stored as decimal text, in milliseconds since the epoch, and is a point in
    // time rather than a lifetime.
    secure->entries.insert("Auth/FacebookExpiry", QString::number(Clock::instance().epochMs() + expiresInMs));
    Auth &auth = makeAuth();
    auth.signInFacebook([this](int c) { codes << c; });
    QCOMPARE(int(facebook->starts.size()), 1);
    // An expired token is not offered to the client; the login starts as if none were stored.
    QCOMPARE(facebook->starts[0].token, used ? QString("STORED-FB") : QString());
    bool already = false;
    for (const auto &e : Logger::Instance().entries())
        already = already || e.message == "Already have facebook token...";
    QCOMPARE(already, used);
}

void TestAuth::facebookRedirect_data()
{
    // "started" means that the client is started a second time with the redirect's token, "stored"
    // that the token and its expiry were saved. Where code is -1 the attempt goes on waiting.
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code"); // -1: still waiting
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("stored");
    // "fb1234" begins with "fb123", so comparing just the start of the scheme would accept it.
    QTest::newRow("another app's scheme") << "fb1234://authorize#access_token=x&expires_in=60" << -1 << false << false;
    QTest::newRow("merely contains ours") << "https://evil.example/fb123://authorize#access_token=x" << -1 << false << false;
    // Neither a token nor an error counts as the user having turned back.
    QTest::newRow("unreadable") << "fb123://authorize" << int(Auth::CANCELLED) << false << false;
    QTest::newRow("access denied") << "fb123://authorize?error=access_denied" << int(Auth::CANCELLED) << false << false;
    QTest::newRow("other error") << "fb123://authorize?error=server_error" << int(Auth::FAILED) << false << false;
    // A usable lifetime gets the token stored and handed to the client, whose answer is still
    // awaited; hence -1. Without one, the token goes straight to the server and is not kept.
    QTest::newRow("token with lifetime") << "fb123://authorize#access_token=RT&expires_in=3600" << -1 << true << true;
    QTest::newRow("token, lifetime 0") << "fb123://authorize#access_token=RT&expires_in=0" << int(Auth::SUCCESS) << false << false;
    QTest::newRow("token, no lifetime") << "fb123://authorize#access_token=RT" << int(Auth::SUCCESS) << false << false;
    // Lifetimes whose expiry would overflow, or that no token has, count as none given.
    QTest::newRow("token, lifetime past any clock")
        << "fb123://authorize#access_token=RT&expires_in=9223372036854775" << int(Auth::SUCCESS) << false << false;
    // A thousand years of 365 days. In milliseconds this fits a qint64 easily, so a check for
    // overflow alone would let it through.
    QTest::newRow("token, lifetime of a thousand years")
        << "fb123://authorize#access_token=RT&expires_in=31536000000" << int(Auth::SUCCESS) << false << false;
    QTest::newRow("token, negative lifetime") << "fb123://authorize#access_token=RT&expires_in=-5" << int(Auth::SUCCESS)
                                              << false << false;
}

void TestAuth::facebookRedirect()
{
    QFETCH(QString, url);
    QFETCH(int, code);
    QFETCH(bool, started);
    QFETCH(bool, stored);
    // Used by the rows that end in SUCCESS, where the redirect's token is exchanged at the server.
    respondSignIn();
    Auth &auth = makeAuth();
    int loggingIn = 0;
    auth.addEventListener(AuthEvent::LOGGING_IN, [&](Event &) { ++loggingIn; });
    auth.signInFacebook([this](int c) { codes << c; });
    QCOMPARE(int(facebook->starts.size()), 1); // the client asked, without a token
    hub->deliver(QUrl(url));
    // Success needs a round trip to the server. Cancelled and failed need none, so a short wait is
    // enough there and also shows that nothing arrives in the waiting rows.
    if (code == int(Auth::SUCCESS))
        QTRY_COMPARE(codes.size(), 1);
    else
        QTest::qWait(20);
    if (code < 0) {
        QVERIFY(codes.isEmpty());
    } else {
        QCOMPARE(codes, QList<int>({code}));
        QCOMPARE(hub->listenerCount(), 0);
        QVERIFY(!auth.isWaitingForFacebook());
    }
    QCOMPARE(int(facebook->starts.size()), started ? 2 : 1);
    if (started)
        QCOMPARE(facebook->starts[1].token, QString("RT"));
    QCOMPARE(secure->entries.value("Auth/FacebookToken"), stored ? QString("RT") : QString());
    QCOMPARE(secure->entries.contains("Auth/FacebookExpiry"), stored);
    // 3600 seconds become 3600000 ms. The sum can be compared exactly because the virtual clock
    // has not moved.
    if (stored)
        QCOMPARE(secure->entries.value("Auth/FacebookExpiry").toLongLong(), Clock::instance().epochMs() + 3600000);
    // Announced once for a token that is ours, whether it goes to the client or straight to the
    // server; the two foreign redirects carry "x" and must stay silent.
    QCOMPARE(loggingIn, url.contains("access_token=RT") ? 1 : 0);
    // Finishes the one attempt left open: the client accepts RT, the server sign-in follows, and
    // only then does the callback run.
    if (started) {
        facebook->starts[1].answer({true, "RT"});
        QTRY_COMPARE(codes, QList<int>({int(Auth::SUCCESS)}));
        QCOMPARE(hub->listenerCount(), 0);
    }
}

void TestAuth::facebookDisabledServiceOpensTheWebDialog()
{
    // Only the host is configured; the path /dialog/oauth and the query are added when the dialog
    // is opened.
    Configuration::Instance().setProperty("FacebookDialogURL", "https://dialog.example");
    Auth &auth = makeAuth();
    auth.signInFacebook([this](int c) { codes << c; });
    hub->deliver(QUrl("fb123://authorize?error=service_disabled_use_browser"));
    QCOMPARE(opener->opened.size(), 1);
    const QUrl dialog = opener->opened[0];
    QCOMPARE(dialog.host(), QString("dialog.example"));
    QCOMPARE(dialog.path(), QString("/dialog/oauth"));
    const QUrlQuery q(dialog);
    QCOMPARE(q.queryItemValue("client_id"), QString("123"));
    // Fully decoded because the address contains characters that may be percent-encoded inside a
    // query.
    QCOMPARE(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), QString("fb123://authorize"));
    QCOMPARE(q.queryItemValue("scope", QUrl::FullyDecoded), QString("email,user_friends"));
    // Opening the dialog is not an answer. The same listener stays in place, as the dialog reports
    // back through a redirect too.
    QVERIFY(codes.isEmpty());
    QCOMPARE(hub->listenerCount(), 1);
    hub->deliver(QUrl("fb123://authorize?error=access_denied"));
    QCOMPARE(codes, QList<int>({int(Auth::CANCELLED)}));
    QCOMPARE(hub->listenerCount(), 0);
}

// No waiting is needed here: a refusal involves no server, so the callback runs inside answer().
void TestAuth::facebookClientRefusesLogin()
{
    Auth &auth = makeAuth();
    auth.signInFacebook([this](int c) { codes << c; });
    facebook->starts[0].answer({false, {}});
    facebook->logins[0].answer({false, {}});
    QCOMPARE(codes, QList<int>({int(Auth::FAILED)}));
    QCOMPARE(hub->listenerCount(), 0);
    // A late answer of the finished attempt reaches nobody.
    facebook->logins[0].answer({true, "late"});
    QCOMPARE(codes.size(), 1);
    QVERIFY(server->requests().isEmpty());
}

void TestAuth::facebookAnswersOnceWhenBothPathsArrive()
{
    respondSignIn();
    Auth &auth = makeAuth();
    auth.signInFacebook([this](int c) { codes << c; });
    facebook->starts[0].answer({false, {}});
    // This answer settles the attempt, although the server has not replied yet. The redirect falls
    // into that gap and must start no second sign-in.
    facebook->logins[0].answer({true, "FB-A"});     // the client's answer
    hub->deliver(QUrl("fb123://authorize#access_token=FB-B")); // and the browser's redirect
    QTRY_COMPARE(codes.size(), 1);
    QTest::qWait(30);
    QCOMPARE(codes, QList<int>({int(Auth::SUCCESS)}));
    // One code alone would not prove it, since a second request could still have been sent and its
    // result dropped.
    QCOMPARE(server->requestsTo("/api/users/authenticate").size(), 1);
}

void TestAuth::facebookLegacySharedStoreIsMoved()
{
    // A minute ahead, so the moved token is still valid and is offered to the client in the same
    // sign-in.
    const qint64 expiry = Clock::instance().epochMs() + 60000;
    QVERIFY(StorageDirectory::instance().writeFile(
        "diskCache", "{\"token\":\"LEGACY-FB\",\"expDate\":" + QByteArray::number(expiry) + "}"));
    Auth &auth = makeAuth();
    auth.signInFacebook([this](int c) { codes << c; });
    // Checked right after signInFacebook: by the time the client is started, the old file is gone
    // and both entries are in the secure store.
    QVERIFY(!StorageDirectory::instance().exists("diskCache"));
    QCOMPARE(secure->entries.value("Auth/FacebookToken"), QString("LEGACY-FB"));
    QCOMPARE(secure->entries.value("Auth/FacebookExpiry").toLongLong(), expiry);
    QCOMPARE(facebook->starts[0].token, QString("LEGACY-FB"));
}

void TestAuth::facebookLegacyAbsurdExpiryIsNone_data()
{
    QTest::addColumn<QByteArray>("expDate");
    QTest::newRow("1e300") << QByteArray("1e300");
    QTest::newRow("-1e300") << QByteArray("-1e300");
    // This is 2 to the 63rd, one more than a qint64 can hold.
    QTest::newRow("past the largest whole number") << QByteArray("9223372036854775808");
    QTest::newRow("text of the largest whole number") << QByteArray("\"9223372036854775807\"");
    // About 1046 years of milliseconds after 1970. It fits a qint64, so it has to be turned down
    // for its size and not for overflow. The last row gives such a far date as text.
    QTest::newRow("the year 3015") << QByteArray("33000000000000");
    QTest::newRow("date in the year 9999") << QByteArray("\"9999-12-31T00:00:00.000Z\"");
}

// The token still moves; only its expiry is dropped, so it is not reused.
void TestAuth::facebookLegacyAbsurdExpiryIsNone()
{
    QFETCH(QByteArray, expDate);
    // expDate goes into the JSON as it stands, so the rows that mean text bring their own quotes.
    QVERIFY(StorageDirectory::instance().writeFile("diskCache", "{\"token\":\"LEGACY-FB\",\"expDate\":" + expDate + "}"));
    Auth &auth = makeAuth();
    auth.signInFacebook([this](int c) { codes << c; });
    QVERIFY(!StorageDirectory::instance().exists("diskCache"));
    QCOMPARE(secure->entries.value("Auth/FacebookToken"), QString("LEGACY-FB"));
    // "0" records that no expiry is known. The start below therefore gets an empty token, although
    // LEGACY-FB is in the store.
    QCOMPARE(secure->entries.value("Auth/FacebookExpiry"), QString("0"));
    QCOMPARE(int(facebook->starts.size()), 1);
    QCOMPARE(facebook->starts[0].token, QString());
}

void TestAuth::secondFacebookSignInCancelsTheFirst()
{
    // There is one attempt at a time. The first callback hears CANCELLED during the second call,
    // and the single remaining listener belongs to the second attempt.
    Auth &auth = makeAuth();
    QList<int> first;
    auth.signInFacebook([&](int c) { first << c; });
    auth.signInFacebook([this](int c) { codes << c; });
    QCOMPARE(first, QList<int>({int(Auth::CANCELLED)}));
    QCOMPARE(hub->listenerCount(), 1);
    facebook->starts[0].answer({false, {}}); // the first attempt's client answer: ignored
    // Had the old answer been taken for the new attempt, a login would have been requested here
    // already.
    QVERIFY(facebook->logins.empty());
    facebook->starts[1].answer({false, {}});
    QCOMPARE(int(facebook->logins.size()), 1);
}

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestAuth)
#include "tst_auth.moc"
