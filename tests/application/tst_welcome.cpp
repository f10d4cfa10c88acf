/*
 * Runs the welcome screen of the whole app against a recording server, with fakes for alerts, the
 * secure store, Facebook, the URL opener and the native text field. A start goes through the
 * version gate, then the check of a stored session, and ends at the board or at the sign-in box;
 * from there e-mail, Facebook or a reset link lead on. Replies and stored entries that the start
 * uses have to be set before it. Tests then wait for a visible result and compare the requests,
 * the stored token and the number of "AppBegin" events.
 */
#include "AppFixture.h"

#include "application/views/EmailRule.h"
#include "application/views/modals/ForgotPasswordModal.h"
#include "application/views/modals/UpdatePasswordModal.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/managers/Auth.h"
#include "events/AppEvent.h"
#include "platform/invocation/InvocationStartup.h"
#include "platform/invocation/SingleInstanceChannel.h"
#include "support/ReferenceImages.h"

#include <cmath>

using namespace kestro;

// Qt Test runs init and cleanup around each data row, so every row begins with a fixture set up
// anew. The test object itself lives on, which is why begins is reset by hand.
class TestWelcome : public QObject {
    Q_OBJECT
    AppFixture f;
    // Means something only after countBegins has run in the same test; until then it holds the
    // count of an earlier one.
    int begins = 0;

    // Counts "AppBegin" from the welcome controller of the tree standing now.
    void countBegins()
    {
        // Needs a started app, since the controller has to exist to be listened to. The listener
        // hangs on that one controller, so a restarted app would have to be counted anew.
        begins = 0;
        QVERIFY(f.welcome());
        f.welcome()->addEventListener(AppEvent::BEGIN, [this](Event &) { ++begins; });
    }
    // Up to the sign-in box: the server refuses the (absent) stored session.
    void startToSignIn()
    {
        f.start();
        // Listens before the first wait, while the server's answers are still to be handled, so
        // that an early "AppBegin" is counted as well.
        countBegins();
        QVERIFY(f.waitFor([this] { return f.signInShown(); }));
    }
    // E-mail and Facebook sign-ins share this address; the "strategy" field in the request body
    // tells them apart.
    void replySignIn(const TestHttpServer::Reply &reply) { f.server->setReply("/api/users/authenticate", reply); }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void versionGate_data();
    void versionGate();
    void updateOpensOnlyAWebAddress_data();
    void updateOpensOnlyAWebAddress();
    void storedSession_data();
    void storedSession();
    void offlineStartKeepsTheSession();
    void emailSignIn_data();
    void emailSignIn();
    void invalidAddressSendsNothing();
    void doubleSubmitsStartOneSignIn();
    void facebookSignIn_data();
    void facebookSignIn();
    void resetLinkThroughTheChannel_data();
    void resetLinkThroughTheChannel();
    void resetLinkThatConfirmsDuringTheSessionCheck();
    void resetLinksThatSendNothing_data();
    void resetLinksThatSendNothing();
    void refusedResetLink();
    void emailRule_data();
    void emailRule();
    void keyboardRaisesAndLowersThePage();
    void pictures();
};

// ---- the version gate

void TestWelcome::versionGate_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("announced"); // null: the key is missing
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("gated");
    // The gate closes only for an announced version above the app's own; an equal one passes.
    QTest::newRow("equal") << "1.3.5" << "1.3.5" << 200 << false;
    QTest::newRow("older patch") << "1.3.5" << "1.3.4" << 200 << false;
    QTest::newRow("older minor") << "1.3.5" << "1.2.9" << 200 << false;
    QTest::newRow("newer patch") << "1.3.5" << "1.3.6" << 200 << true;
    QTest::newRow("newer minor") << "1.3.5" << "1.4.0" << 200 << true;
    QTest::newRow("newer major, two pieces") << "1.3.5" << "2.0" << 200 << true;
    // Pieces are compared from the left and the first difference decides: minor 3 beats 2, so the
    // 15 behind it no longer counts.
    QTest::newRow("a ten in the patch") << "1.3.4" << "1.2.15" << 200 << false;
    QTest::newRow("a ten in the minor") << "1.10.0" << "2.0.0" << 200 << true;
    // Pieces compare as numbers: 10 is more than 9, while as text "10" would sort before "9".
    QTest::newRow("1.10.0 against 1.9.9") << "1.9.9" << "1.10.0" << 200 << true;
    QTest::newRow("1.10.0 against 1.3.5") << "1.3.5" << "1.10.0" << 200 << true;
    QTest::newRow("a fourth piece is ignored") << "1.3.5" << "1.3.5.9" << 200 << false;
    // Of "6-beta" the 6 counts, which is above 5. The next row reads "5-rc" as 5 in the same way,
    // so a version with letters does not rank below the plain one.
    QTest::newRow("leading digits of a piece") << "1.3.5" << "1.3.6-beta" << 200 << true;
    QTest::newRow("own piece with letters") << "1.3.5-rc" << "1.3.5" << 200 << false;
    QTest::newRow("empty version") << "1.3.5" << "" << 200 << false;
    // A null string leaves the key out of the record, whereas the row before sends the key with an
    // empty value. Neither closes the gate.
    QTest::newRow("missing key") << "1.3.5" << QString() << 200 << false;
    // The body announces a much newer version, but a failed call is not believed and the start
    // goes on.
    QTest::newRow("failed call") << "1.3.5" << "9.0.0" << 500 << false;
}

void TestWelcome::versionGate()
{
    QFETCH(QString, own);
    QFETCH(QString, announced);
    QFETCH(int, status);
    QFETCH(bool, gated);
    const QByteArray device = Configuration::Instance().deviceType().toUtf8();
    // The entry for another device is far above every own version used here, so a gate that read
    // the wrong key would close in the rows that expect it open.
    QByteArray record = "{\"other_version\":\"99.0.0\"";
    if (!announced.isNull())
        record += ",\"" + device + "_version\":\"" + announced.toUtf8() + "\",\"" + device
                  + "_store_url\":\"https://store.example/kestro\"";
    f.server->setReply("/api", TestHttpServer::Reply::json(record + "}", status));
    f.start();
    // Set after the start but before the first wait, so it is in place when the server's answer is
    // compared with it.
    Configuration::Instance().setProperty("Version", own);
    QVERIFY(f.waitFor([this] { return !f.requestsTo("/api").isEmpty(); }));
    if (!gated) {
        QVERIFY(f.waitFor([this] { return f.signInShown(); }));
        QVERIFY(f.alerts->shown().empty());
        QVERIFY(!f.welcome()->isGated());
        return;
    }
    QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }));
    // Time for a second alert or a next start step to turn up before the checks that there is
    // none.
    f.settle(1500);
    QCOMPARE(int(f.alerts->shown().size()), 1);
    const auto &alert = f.alerts->shown().front();
    QCOMPARE(alert.title, QStringLiteral("New version available!"));
    QCOMPARE(alert.message, QStringLiteral("Please update the app to continue."));
    QCOMPARE(alert.firstLabel, QStringLiteral("Update"));
    // One button only: the alert offers no way to go on without the update.
    QVERIFY(alert.secondLabel.isEmpty());
    QCOMPARE(Configuration::Instance().getProperty("StoreURL").toString(), QStringLiteral("https://store.example/kestro"));
    // Nothing follows the gate: no session check, no sign-in box, the splash stays.
    QVERIFY(f.requestsTo("/api/users/me").isEmpty());
    QVERIFY(!f.welcomeView()->textArea());
    QVERIFY(!f.splashClosed());
    QVERIFY(f.welcome()->isGated());
}

void TestWelcome::updateOpensOnlyAWebAddress_data()
{
    QTest::addColumn<QByteArray>("store"); // null: no store key
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << QByteArray("https://store.example/app") << true;
    QTest::newRow("http") << QByteArray("http://store.example/app") << true;
    QTest::newRow("no store address") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("script") << QByteArray("javascript:alert(1)") << false;
    QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
    QTest::newRow("app link") << QByteArray("kestro://stories/1") << false;
    // The scheme is right but there is no host, so a check of the scheme alone would let this one
    // through.
    QTest::newRow("no host") << QByteArray("https:///x") << false;
}

void TestWelcome::updateOpensOnlyAWebAddress()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, opened);
    const QByteArray device = Configuration::Instance().deviceType().toUtf8();
    QByteArray record = "{\"" + device + "_version\":\"9.0.0\"";
    // Tests for null and not for empty, because the "empty" row has to send the key with an empty
    // value.
    if (!store.isNull())
        record += ",\"" + device + "_store_url\":\"" + store + "\"";
    f.server->setReply("/api", TestHttpServer::Reply::json(record + "}"));
    f.start();
    QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }));
    QVERIFY(f.alerts->press(1));
    // The address comes from the server, so it is handed to the system only as http or https with
    // a host. In the other rows the press opens nothing.
    QCOMPARE(f.opener->opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(f.opener->opened.front(), QUrl(QString::fromUtf8(store)));
    // Either way the app stays at the gate.
    f.settle(500);
    QVERIFY(f.requestsTo("/api/users/me").isEmpty());
    QVERIFY(f.welcome()->isGated());
}

// ---- the stored session

void TestWelcome::storedSession_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("tokenKept");
    QTest::newRow("valid") << 200 << true << true;
    // A 401 is a verdict on the token, so the token is dropped. A 500 says nothing about it: the
    // user sees the sign-in box, but the token stays for the next start.
    QTest::newRow("rejected") << 401 << false << false;
    QTest::newRow("server fault") << 500 << false << true;
}

void TestWelcome::storedSession()
{
    QFETCH(int, status);
    QFETCH(bool, signedIn);
    QFETCH(bool, tokenKept);
    // Has to be in the store before the start, which reads it for the session check.
    f.secure->entries.insert("Auth/Token", "stored-token");
    // The body is a valid user in every row, so the status alone decides the outcome.
    f.server->setReply("/api/users/me", TestHttpServer::Reply::json(AppFixture::userJson(5), status));
    f.start();
    countBegins();
    if (signedIn) {
        QVERIFY(f.waitFor([this] { return f.boardShown(); }));
        QCOMPARE(begins, 1);
        // The sign-in box is never built, and the splash goes.
        QVERIFY(!f.welcomeView()->textArea());
        QVERIFY(f.waitFor([this] { return f.splashClosed(); }));
        QCOMPARE(ApplicationController::user()->id(), QStringLiteral("5"));
    } else {
        QVERIFY(f.waitFor([this] { return f.signInShown(); }));
        QVERIFY(f.splashClosed());
        QCOMPARE(begins, 0);
    }
    // value(0) gives an empty request when none was made, so a missing check fails at the header
    // comparison and does not read past the list.
    const auto check = f.requestsTo("/api/users/me").value(0);
    QCOMPARE(check.header("X-AUTH-TOKEN"), QByteArray("stored-token"));
    QCOMPARE(f.secure->entries.contains("Auth/Token"), tokenKept);
}

// A start without the server leaves the user signed in on the device: the
// next start with the server back goes straight to the board.
void TestWelcome::offlineStartKeepsTheSession()
{
    QString deadAddress;
    {
        // The server is started only to obtain an address and is destroyed at the end of the
        // block, so nothing answers there afterwards.
        TestHttpServer gone;
        QVERIFY(gone.start());
        deadAddress = gone.url("/api");
    }
    // init has already set the app up with the live server, so it is taken down and set up again
    // with the dead address. The token is stored after that, in the new fixture's store.
    f.tearDown();
    f.setUp(deadAddress);
    f.secure->entries.insert("Auth/Token", "stored-token");
    f.start();
    QVERIFY(f.waitFor([this] { return f.signInShown(); }));
    QVERIFY(f.alerts->shown().empty());
    QCOMPARE(f.secure->entries.value("Auth/Token"), QStringLiteral("stored-token"));

    f.server->setReply("/api/users/me", TestHttpServer::Reply::json(AppFixture::userJson(5)));
    // The token is not inserted again: the restart has to find the one that the offline start left
    // in the store.
    f.restart(f.server->url("/api"));
    QVERIFY(f.waitFor([this] { return f.boardShown(); }));
    QCOMPARE(f.requestsTo("/api/users/me").value(0).header("X-AUTH-TOKEN"), QByteArray("stored-token"));
}

// ---- e-mail sign-in

void TestWelcome::emailSignIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cutShort"); // the connection drops mid-reply
    QTest::addColumn<QString>("outcome"); // board, dialog or alert
    QTest::newRow("new address") << 200 << false << "board";
    // 422 and 401 both lead to the dialog that asks for the account's password. The alert is for
    // cases in which the server gave no verdict.
    QTest::newRow("known address, no password") << 422 << false << "dialog";
    QTest::newRow("refused") << 401 << false << "dialog";
    // The status line says 200, but the reply breaks off, so it must not count as a sign-in.
    QTest::newRow("connection lost") << 200 << true << "alert";
    QTest::newRow("server fault") << 503 << false << "alert";
}

void TestWelcome::emailSignIn()
{
    QFETCH(int, status);
    QFETCH(bool, cutShort);
    QFETCH(QString, outcome);
    TestHttpServer::Reply reply = TestHttpServer::Reply::json(AppFixture::userJson(9, "new-token"), status);
    reply.closeMidReply = cutShort;
    replySignIn(reply);
    startToSignIn();
    FakeTextInput *field = f.emailField();
    // The hint is real text in the field until the first focus, so a test that types without
    // focusing would start from it.
    QCOMPARE(field->text(), QStringLiteral("Your email"));
    field->simulateUserFocus(true);
    // The untouched hint goes at the first focus; the text turns black, left aligned.
    QCOMPARE(field->text(), QString());
    QCOMPARE(field->color(), 0x000000u);
    QCOMPARE(field->align(), NativeTextInput::Align::Left);
    field->simulateTyping("New.User+kest@Example.org");
    field->simulateEnter();
    QVERIFY(f.waitFor([this] { return !f.requestsTo("/api/users/authenticate").isEmpty(); }));
    const QByteArray body = f.requestsTo("/api/users/authenticate").front().body;
    QCOMPARE(AppFixture::formField(body, "strategy"), QStringLiteral("email"));
    // The address goes out as typed, capitals included, and its plus sign survives the form
    // encoding, where a bare plus would be read as a space.
    QCOMPARE(AppFixture::formField(body, "email"), QStringLiteral("New.User+kest@Example.org"));
    // Qt treats a null and an empty string as equal here, so this holds for a password field that
    // is absent as well as for an empty one.
    QCOMPARE(AppFixture::formField(body, "password"), QString());
    QVERIFY(body.contains("token="));
    QCOMPARE(AppFixture::formField(body, "device"), Configuration::Instance().deviceType());

    if (outcome == "board") {
        QVERIFY(f.waitFor([this] { return f.boardShown(); }));
        QCOMPARE(begins, 1);
        QCOMPARE(f.secure->entries.value("Auth/Token"), QStringLiteral("new-token"));
        QVERIFY(f.alerts->shown().empty());
        return;
    }
    if (outcome == "dialog") {
        QVERIFY(f.waitFor([this] { return bool(f.modalOnRoot<ForgotPasswordModal>()); }));
        const auto dialog = f.modalOnRoot<ForgotPasswordModal>();
        QCOMPARE(dialog->name(), QStringLiteral("Account Exists"));
        QCOMPARE(dialog->email(), QStringLiteral("New.User+kest@Example.org"));
        // The view and the root have to know the same dialog, not two of them.
        QCOMPARE(f.welcomeView()->passwordModal(), dialog);
        // The screen comes back behind it, without its field.
        f.settle(100);
        QVERIFY(!field->visible());
        QVERIFY(f.welcomeView()->loginBox()->alpha() >= 1);
        QVERIFY(f.alerts->shown().empty());
        QCOMPARE(begins, 0);
        return;
    }
    QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }));
    QCOMPARE(f.alerts->shown().front().title, QStringLiteral("Sign in"));
    // A broken connection and a server fault give the user the same message.
    QCOMPARE(f.alerts->shown().front().message, WelcomeController::CONNECTION_MESSAGE);
    QVERIFY(!f.modalOnRoot<ForgotPasswordModal>());
    // The user can try again at once.
    QVERIFY(f.waitFor([this] { return f.signInShown(); }));
    QCOMPARE(field->text(), QStringLiteral("New.User+kest@Example.org"));
    QCOMPARE(begins, 0);
}

void TestWelcome::invalidAddressSendsNothing()
{
    startToSignIn();
    // The leading space is what makes the address invalid: it is refused and not trimmed. type
    // also submits, as the alert on the next line shows without a wait.
    f.type(f.emailField(), " ann@example.org");
    QCOMPARE(int(f.alerts->shown().size()), 1);
    QCOMPARE(f.alerts->shown().front().title, QStringLiteral("Sign in"));
    QCOMPARE(f.alerts->shown().front().message, QStringLiteral("Invalid email"));
    f.settle(500);
    QVERIFY(f.requestsTo("/api/users/authenticate").isEmpty());
    QVERIFY(f.signInShown());
}

// A second Go, or a Facebook tap, while a sign-in is out starts nothing:
// one request, one "AppBegin", one board.
void TestWelcome::doubleSubmitsStartOneSignIn()
{
    TestHttpServer::Reply slow = TestHttpServer::Reply::json(AppFixture::userJson(9, "t"));
    // Keeps the first sign-in unanswered while the further attempts below are made.
    slow.delayMs = 300;
    replySignIn(slow);
    startToSignIn();
    FakeTextInput *field = f.emailField();
    f.type(field, "ann@example.org");
    // type has already submitted once, so this is the second Go, followed by the Facebook tap and
    // a third Go.
    field->simulateEnter();
    f.tap(f.welcomeView()->facebookButton());
    field->simulateEnter();
    QVERIFY(f.waitFor([this] { return f.boardShown(); }));
    // Gives a second board or a late request time to show before the counts are taken.
    f.settle(500);
    QCOMPARE(f.requestsTo("/api/users/authenticate").size(), 1);
    QVERIFY(f.facebook->starts.empty());
    QCOMPARE(begins, 1);
    QCOMPARE(int(f.mainView()->viewStack().size()), 1);
}

void TestWelcome::facebookSignIn_data()
{
    QTest::addColumn<QString>("answer"); // what the Facebook step does
    QTest::addColumn<int>("status");     // the server's answer to the exchange
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in") << "token" << 200 << true;
    QTest::newRow("server refuses") << "token" << 422 << false;
    // The status has no part in this row or the next, since without a Facebook token the server is
    // never asked.
    QTest::newRow("user cancels") << "refuse" << 200 << false;
    QTest::newRow("never answers") << "nothing" << 200 << false;
}

void TestWelcome::facebookSignIn()
{
    QFETCH(QString, answer);
    QFETCH(int, status);
    QFETCH(bool, signedIn);
    replySignIn(TestHttpServer::Reply::json(AppFixture::userJson(4, "fb-session"), status));
    startToSignIn();
    f.tap(f.welcomeView()->facebookButton());
    // Set by the tap itself, before Facebook is asked, so that another attempt is held off from
    // the first moment.
    QVERIFY(f.welcome()->isSigningIn());
    QVERIFY(f.waitFor([this] { return !f.facebook->starts.empty(); }));
    f.settle(100);
    // The screen fades out, its field away, while Facebook is asked.
    QVERIFY(!f.emailField()->visible());
    QVERIFY(f.welcomeView()->loginBox()->alpha() <= 0);
    if (answer == "token") {
        // The first answer says that Facebook has no session to offer. That is no failure: it
        // leads on to the login, whose token is then sent to the server.
        f.facebook->starts.front().answer({false, {}});
        QCOMPARE(int(f.facebook->logins.size()), 1);
        f.facebook->logins.front().answer({true, "fb-access"});
    } else if (answer == "refuse") {
        f.facebook->starts.front().answer({false, {}});
        f.facebook->logins.front().answer({false, {}});
    } else {
        f.settle(100);
        QVERIFY(f.alerts->shown().empty());
        // No answer has come and no alert is up, so it is the controller's own time limit that
        // ends the attempt.
        f.clock->advance(WelcomeController::FACEBOOK_TIMEOUT_MS);
    }
    if (signedIn) {
        QVERIFY(f.waitFor([this] { return f.boardShown(); }));
        QCOMPARE(AppFixture::formField(f.requestsTo("/api/users/authenticate").front().body, "strategy"),
                 QStringLiteral("facebook"));
        return;
    }
    QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }));
    QCOMPARE(f.alerts->shown().front().title, QStringLiteral("Sign in"));
    // A refusal by the server, a cancelled login and the time limit all end in the same alert.
    QCOMPARE(f.alerts->shown().front().message, QStringLiteral("Facebook has encountered an error."));
    // Back to the sign-in box, field and all, for another try.
    QVERIFY(f.waitFor([this] { return f.signInShown(); }));
    QVERIFY(!f.welcome()->isSigningIn());
    if (answer == "nothing") {
        // The late answer of the abandoned attempt changes nothing.
        f.facebook->starts.front().answer({true, "late"});
        f.settle(200);
        QCOMPARE(int(f.alerts->shown().size()), 1);
        QCOMPARE(begins, 0);
    }
}

// ---- reset links

void TestWelcome::resetLinkThroughTheChannel_data()
{
    QTest::addColumn<bool>("atStartUp");
    QTest::newRow("at start-up") << true;
    QTest::newRow("while the app runs") << false;
}

void TestWelcome::resetLinkThroughTheChannel()
{
    QFETCH(bool, atStartUp);
    // The process number keeps runs at the same time from reaching each other's channel.
    const QString name = QStringLiteral("kestro-test-reset-%1").arg(QCoreApplication::applicationPid());
    const QString link = QStringLiteral("kestro://reset/tok-Ab_9");
    f.server->setReply("/api/users/reset_confirm", TestHttpServer::Reply::json(AppFixture::userJson(7, "reset-session")));
    InvocationStartup running;
    // The first argument stands for the program's name and the link follows it, as on a command
    // line. At start-up the link is taken in before the app exists and has to wait for it.
    QVERIFY(running.begin(*QCoreApplication::instance(), name, atStartUp ? QStringList{"kestro", link} : QStringList{"kestro"}));
    if (atStartUp) {
        f.start();
        countBegins();
    } else {
        startToSignIn();
        bool sent = false;
        // Sent from inside the event loop that waitFor keeps turning, because sender and receiver
        // live in the same process here. The flag is captured by reference and outlives the timer,
        // since the test waits for it.
        QTimer::singleShot(0, [&] { sent = SingleInstanceChannel::sendToRunning(name, {QUrl(link)}); });
        QVERIFY(f.waitFor([&] { return sent; }));
    }
    QVERIFY(f.waitFor([this] { return f.boardShown(); }));
    QCOMPARE(begins, 1);
    const auto confirms = f.requestsTo("/api/users/reset_confirm");
    QCOMPARE(confirms.size(), 1);
    // Capitals, hyphen, underscore and digit of the token arrive unchanged.
    QCOMPARE(AppFixture::formField(confirms.front().body, "token"), QStringLiteral("tok-Ab_9"));
    // Signed in as the account of the link, the token kept for later starts.
    QCOMPARE(Auth::Instance().authToken(), QStringLiteral("reset-session"));
    QCOMPARE(f.secure->entries.value("Auth/Token"), QStringLiteral("reset-session"));
    QCOMPARE(ApplicationController::user()->id(), QStringLiteral("7"));
    // "New Password" over the board, on the root view; the splash gone.
    const auto dialog = f.modalOnRoot<UpdatePasswordModal>();
    QVERIFY(dialog);
    QCOMPARE(dialog->name(), QStringLiteral("New Password"));
    QVERIFY(f.waitFor([this] { return f.splashClosed(); }));
    // The dialog was opened while the board was coming in, so it is looked at again after a while:
    // it has to be still attached and its field shown.
    f.settle(600);
    QVERIFY(dialog->parent());
    QVERIFY(dialog->textArea()->isShown());
    // The welcome controller went with "AppBegin", after its last call.
    QVERIFY(f.welcome()->isDisposed());
    QVERIFY(!f.welcomeView()->parent());
}

// A cold start through a reset link while a stale session check is out: the
// check's late refusal neither ends the new session nor sends a second
// "AppBegin".
void TestWelcome::resetLinkThatConfirmsDuringTheSessionCheck()
{
    f.secure->entries.insert("Auth/Token", "expired-token");
    TestHttpServer::Reply slowRefusal = TestHttpServer::Reply::json("{}", 401);
    // The delays set the order: the confirmation comes after 100 ms and the refusal of the old
    // token after 400 ms, when the app already holds the new session.
    slowRefusal.delayMs = 400;
    f.server->setReply("/api/users/me", slowRefusal);
    TestHttpServer::Reply confirm = TestHttpServer::Reply::json(AppFixture::userJson(7, "reset-session"));
    confirm.delayMs = 100;
    f.server->setReply("/api/users/reset_confirm", confirm);
    f.start();
    countBegins();
    f.hub->deliver(QUrl("kestro://reset/abc"));
    QVERIFY(f.waitFor([this] { return !f.requestsTo("/api/users/me").isEmpty(); }));
    QVERIFY(f.waitFor([this] { return f.boardShown(); }));
    f.settle(800);
    QCOMPARE(begins, 1);
    // A refusal normally clears the session. This one belongs to the old token, so it must cause
    // no sign-out and leave the new token in the store.
    QVERIFY(f.requestsTo("/api/users/sign_out").isEmpty());
    QVERIFY(f.alerts->shown().empty());
    QCOMPARE(f.secure->entries.value("Auth/Token"), QStringLiteral("reset-session"));
    QCOMPARE(ApplicationController::user()->id(), QStringLiteral("7"));
    QVERIFY(f.modalOnRoot<UpdatePasswordModal>());
}

void TestWelcome::resetLinksThatSendNothing_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("no token") << "kestro://reset";
    QTest::newRow("empty token") << "kestro://reset/";
    // The host is another word and the token stands in the query; only a token in the path after
    // "reset" counts.
    QTest::newRow("query, no path") << "kestro://reset_password?token=abc";
    // The path looks right, but the scheme is not the app's.
    QTest::newRow("other scheme") << "https://example.org/reset/abc";
    QTest::newRow("story link") << "kestro://stories/12";
}

void TestWelcome::resetLinksThatSendNothing()
{
    QFETCH(QString, link);
    // Waits for the sign-in box first, so that the links meet an app at rest and any request or
    // alert afterwards would be due to them.
    startToSignIn();
    f.hub->deliver(QUrl(link));
    f.settle(300);
    QVERIFY(f.requestsTo("/api/users/reset_confirm").isEmpty());
    QVERIFY(f.alerts->shown().empty());
    QVERIFY(f.signInShown());
}

void TestWelcome::refusedResetLink()
{
    f.server->setReply("/api/users/reset_confirm", TestHttpServer::Reply::json("{}", 422));
    startToSignIn();
    f.hub->deliver(QUrl("kestro://reset/used-token"));
    QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }));
    QCOMPARE(f.alerts->shown().front().title, QStringLiteral("Reset Password"));
    QCOMPARE(f.alerts->shown().front().message, QStringLiteral("Invalid reset password link"));
    // After a refusal no reset stays marked, and the user is left at the sign-in box with no
    // session begun.
    QVERIFY(!f.welcome()->hasReset());
    QVERIFY(f.signInShown());
    QCOMPARE(begins, 0);
}

// ---- the screen

void TestWelcome::emailRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "ann@example.org" << true;
    QTest::newRow("capitals") << "Ann@Example.ORG" << true;
    QTest::newRow("plus before @") << "ann+kests@example.org" << true;
    QTest::newRow("hyphen and underscore in the domain") << "ann@my-mail_box.example.org" << true;
    QTest::newRow("several dots") << "a.b.c@mail.example.co.uk" << true;
    QTest::newRow("leading space") << " ann@example.org" << false;
    QTest::newRow("trailing space") << "ann@example.org " << false;
    // In common regular expressions a dollar sign also matches before a final line break, so a
    // rule that ends that way would accept this address.
    QTest::newRow("trailing line break") << "ann@example.org\n" << false;
    QTest::newRow("ends in a digit") << "ann@example.o1" << false;
    // With a single dot the part before it needs more than one character.
    QTest::newRow("one character before the only dot") << "ann@e.org" << false;
    QTest::newRow("domain starts with a hyphen") << "ann@-example.org" << false;
    QTest::newRow("domain starts with a dot") << "ann@.example.org" << false;
    QTest::newRow("no @") << "ann.example.org" << false;
    // Letters are limited to ASCII. The escape keeps the character independent of the encoding the
    // source is read in.
    QTest::newRow("non-ASCII letter") << "\u00e4nn@example.org" << false;
}

void TestWelcome::emailRule()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QCOMPARE(EmailRule::accepts(address), accepted);
}

// The on-screen keyboard slides the screen up by a quarter less 50 and back;
// a second close within a second of one is not a second lowering.
void TestWelcome::keyboardRaisesAndLowersThePage()
{
    startToSignIn();
    const auto view = f.welcomeView();
    FakeTextInput *field = f.emailField();
    // Up is negative. The distance depends on the page's height and not on the keyboard's: a page
    // of 1000 would go to -250 + 50 = -200.
    const double raised = -(AppFixture::HEIGHT / 4) + 50;
    field->simulateUserFocus(true);
    field->simulateSoftKeyboard(400);
    // The field is hidden while the page slides and comes back at its new place, so it is never
    // seen beside its box.
    QVERIFY(!field->visible());
    // Slightly longer than the slide, so the positions below are final ones.
    f.settle(310);
    QCOMPARE(view->y(), raised);
    QVERIFY(field->visible());
    // The field follows its box up.
    QCOMPARE(field->viewPort().y(), int(std::round(view->textArea()->getRect(nullptr).y())));
    field->simulateSoftKeyboard(0);
    f.settle(310);
    QCOMPARE(view->y(), 0.0);
    field->simulateSoftKeyboard(400);
    f.settle(310);
    QCOMPARE(view->y(), raised);
    // The last lowering began about 620 ms ago, two settles of 310, so this close is ignored and
    // the page stays up.
    field->simulateSoftKeyboard(0); // within the quiet second
    f.settle(310);
    QCOMPARE(view->y(), raised);
    f.clock->advance(1000);
    // The quiet second is over. Opening and closing follow each other without a pause, and the
    // last of them decides: the page ends at 0.
    field->simulateSoftKeyboard(400);
    field->simulateSoftKeyboard(0);
    f.settle(310);
    QCOMPARE(view->y(), 0.0);
}

void TestWelcome::pictures()
{
    f.start();
    QVERIFY(f.waitFor([this] { return f.signInShown(); }));
    f.settle(1000); // the splash picture's slide has ended
    const QImage screen = f.shot();
    const QImage screenReference = ReferenceImages::load(screen, QStringLiteral(KESTRO_TEST_DATA "/application/data/welcome.png"));
    QVERIFY(!screenReference.isNull());
    // A few differing pixels are allowed for small differences in drawing; 200 is little against a
    // whole screen.
    QVERIFY2(ReferenceImages::differingPixels(screen, screenReference) < 200, "the welcome screen");

    // Bounds may be fractional and reach past the screen. They are widened to whole pixels and cut
    // to the picture, because QImage::copy would fill the area outside with blank pixels.
    const QRect boxArea = f.welcomeView()->loginBox()->getBounds(nullptr).toAlignedRect().intersected(screen.rect());
    const QImage box = screen.copy(boxArea);
    const QImage boxReference = ReferenceImages::load(box, QStringLiteral(KESTRO_TEST_DATA "/application/data/signinbox.png"));
    QVERIFY(!boxReference.isNull());
    // The box is compared on its own with a lower limit, so a change in it cannot hide in the
    // allowance for the whole screen.
    QVERIFY2(ReferenceImages::differingPixels(box, boxReference) < 100, "the sign-in box");
    // The field lies over its white box, in the hint's grey.
    FakeTextInput *field = f.emailField();
    const QRectF white = f.welcomeView()->textArea()->getRect(nullptr);
    QCOMPARE(field->viewPort(), f.welcomeView()->textArea()->fieldRect());
    QVERIFY(white.contains(QRectF(field->viewPort())));
    QCOMPARE(double(field->viewPort().height()), white.height());
    // The text keeps at least 10 from the left edge of the white box, while the height is the same
    // as the box's.
    QVERIFY(field->viewPort().left() - white.left() >= 10);
    QCOMPARE(field->color(), AccountField::HINT_COLOR);
    // Centred only while the hint stands; the first focus turns it to the left, as emailSignIn
    // checks.
    QCOMPARE(field->align(), NativeTextInput::Align::Center);
    QCOMPARE(field->keyboard(), NativeTextInput::Keyboard::Email);
    QCOMPARE(field->returnKeyLabel(), QStringLiteral("Go"));
    QVERIFY(!field->autoCapitalize() && !field->autoCorrect());
}

QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
