/*
 * Drives the two password dialogs through the whole app: "Account Exists", which comes up when the
 * server refuses a bare address, and "New Password", which follows a confirmed reset link. The
 * helpers bring a dialog up and return it, or null when the app did not get that far. The tests
 * then type into its native field, tap its buttons and read the requests, the alerts and the
 * field's visibility. The field is shown only some time after its dialog, so a test that types
 * waits for SHOW_FIELD_MS on the fake clock first.
 */
#include "AppFixture.h"

#include "application/views/modals/ForgotPasswordModal.h"
#include "application/views/modals/UpdatePasswordModal.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/events/FormEvent.h"
#include "platform/display/TextField.h"
#include "platform/input/KeyboardEvent.h"
#include "support/ReferenceImages.h"

using namespace kestro;

// The helpers return null on failure because QVERIFY leaves with a plain return and can't be used
// in a function that yields a value. Each caller therefore checks the pointer before using it.
class TestPasswordDialogs : public QObject {
    Q_OBJECT
    AppFixture f;

    // The sign-in box, an address typed, the server saying the account exists:
    // "Account Exists" as it has just come up.
    std::shared_ptr<ForgotPasswordModal> refuseAddress(const QString &address = QStringLiteral("ann@example.org"))
    {
        // The 422 is queued for the first request, the address sent without a password. Later
        // tries get the reply that the test sets with setReply().
        f.server->queueReply("/api/users/authenticate", TestHttpServer::Reply::json("{}", 422));
        f.start();
        if (!f.waitFor([this] { return f.signInShown(); }))
            return nullptr;
        AppFixture::type(f.emailField(), address);
        if (!f.waitFor([this] { return bool(f.modalOnRoot<ForgotPasswordModal>()); }))
            return nullptr;
        return f.modalOnRoot<ForgotPasswordModal>();
    }
    // ... and standing, with its field shown.
    std::shared_ptr<ForgotPasswordModal> openAccountExists(const QString &address = QStringLiteral("ann@example.org"))
    {
        auto modal = refuseAddress(address);
        // Ten milliseconds past the delay, so the timer that shows the field has surely fired.
        // This runs for a null result too, which is passed on unchanged.
        f.settle(ForgotPasswordModal::SHOW_FIELD_MS + 10);
        return modal;
    }
    // A confirmed reset link: the board with "New Password" over it.
    std::shared_ptr<UpdatePasswordModal> openNewPassword()
    {
        // The confirmation signs in user 7 with the token "reset". Both return in the update
        // request: the id in its path, the token in its header.
        f.server->setReply("/api/users/reset_confirm", TestHttpServer::Reply::json(AppFixture::userJson(7, "reset")));
        f.start();
        if (!f.waitFor([this] { return f.signInShown(); }))
            return nullptr;
        // Delivered once the sign-in screen is up, so the link is handled by a running app and not
        // as part of its start.
        f.hub->deliver(QUrl("kestro://reset/t1"));
        if (!f.waitFor([this] { return bool(f.modalOnRoot<UpdatePasswordModal>()); }))
            return nullptr;
        auto modal = f.modalOnRoot<UpdatePasswordModal>();
        f.settle(UpdatePasswordModal::SHOW_FIELD_MS + 10);
        return modal;
    }
    // Cuts the dialog out of the screenshot. Its bounds are rounded outward to whole pixels, so an
    // edge at 10.4 starts at 10 and one at 99.2 ends at 100, and are then limited to the 750 by
    // 1314 area.
    QImage dialogShot(const Form &modal) const
    {
        return f.shot().copy(modal.getBounds(nullptr).toAlignedRect().intersected(QRect(0, 0, 750, 1314)));
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void accountExistsShowsItsFieldLate();
    void accountExistsSignIn_data();
    void accountExistsSignIn();
    void accountExistsIgnoresASecondGo();
    void closingGivesTheScreenItsFieldBack();
    void fieldOfAQuicklyClosedDialogNeverShows();
    void forgotPasswordSendsOnlyAfterOk_data();
    void forgotPasswordSendsOnlyAfterOk();
    void resetLinkWhileAccountExistsIsOpen();
    void descriptionPerPlatform_data();
    void descriptionPerPlatform();
    void newPasswordCannotBeDismissed();
    void newPasswordUpdate_data();
    void newPasswordUpdate();
    void newPasswordIgnoresASecondGo();
    void pictures();
};

void TestPasswordDialogs::accountExistsShowsItsFieldLate()
{
    // Takes the dialog at its first moment; openAccountExists() would already have waited until
    // the field shows.
    const auto modal = refuseAddress();
    QVERIFY(modal);
    FakeTextInput *field = AppFixture::fieldOf(*modal);
    QVERIFY(field);
    QVERIFY(!field->visible());
    // The hint is ordinary text in the field, told apart by its colour and unmasked. It has to be
    // removed before typing, or it would become part of the password.
    QCOMPARE(field->text(), QStringLiteral("Password"));
    QCOMPARE(field->color(), AccountField::HINT_COLOR);
    f.settle(ForgotPasswordModal::SHOW_FIELD_MS + 10);
    QVERIFY(field->visible());
    QCOMPARE(modal->closeButton()->visible(), true);
    // The first focus empties it and masks what is typed; only once.
    field->simulateUserFocus(true);
    QCOMPARE(field->text(), QString());
    QVERIFY(field->displayAsPassword());
    QCOMPARE(field->color(), 0x000000u);
    // The typed word equals the hint on purpose. It must survive the second focus, so the emptying
    // can't be decided by comparing the text with the hint.
    field->simulateTyping("Password");
    field->simulateUserFocus(false);
    field->simulateUserFocus(true);
    QCOMPARE(field->text(), QStringLiteral("Password"));
}

void TestPasswordDialogs::accountExistsSignIn_data()
{
    // The last row has status 200 but a connection that breaks during the reply, so the status
    // alone must not count as a sign-in.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<QString>("message"); // empty: signed in
    QTest::newRow("right password") << 200 << false << QString();
    QTest::newRow("wrong password") << 401 << false << "Incorrect password";
    QTest::newRow("connection lost") << 200 << true << WelcomeController::CONNECTION_MESSAGE;
}

void TestPasswordDialogs::accountExistsSignIn()
{
    QFETCH(int, status);
    QFETCH(bool, cutShort);
    QFETCH(QString, message);
    const auto modal = openAccountExists();
    QVERIFY(modal);
    TestHttpServer::Reply reply = TestHttpServer::Reply::json(AppFixture::userJson(3, "session"), status);
    reply.closeMidReply = cutShort;
    f.server->setReply("/api/users/authenticate", reply);
    FakeTextInput *field = AppFixture::fieldOf(*modal);
    // The ampersand and the space need escaping in a form body. Unescaped, "p&ss word" would end
    // the password at "p" and begin another field.
    AppFixture::type(field, "p&ss word");
    // The first of the two requests was the bare address that brought the dialog up; the second
    // carries the password.
    QVERIFY(f.waitFor([this] { return f.requestsTo("/api/users/authenticate").size() == 2; }));
    const QByteArray body = f.requestsTo("/api/users/authenticate").back().body;
    QCOMPARE(AppFixture::formField(body, "email"), QStringLiteral("ann@example.org"));
    QCOMPARE(AppFixture::formField(body, "password"), QStringLiteral("p&ss word"));
    if (message.isEmpty()) {
        QVERIFY(f.waitFor([this] { return f.boardShown(); }));
        QVERIFY(modal->isClosing());
        // Closing takes time: isClosing() turns true at once, but the dialog leaves its parent
        // only when that is over, within 600 ms.
        f.settle(600);
        QVERIFY(!modal->parent());
        QVERIFY(f.alerts->shown().empty());
        return;
    }
    QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }));
    QCOMPARE(f.alerts->shown().front().title, QStringLiteral("Sign in"));
    QCOMPARE(f.alerts->shown().front().message, message);
    // The dialog stays with what was typed, for another try.
    QVERIFY(!modal->isClosing());
    QCOMPARE(field->text(), QStringLiteral("p&ss word"));
    QVERIFY(!f.welcome()->isDisposed());
}

void TestPasswordDialogs::accountExistsIgnoresASecondGo()
{
    const auto modal = openAccountExists();
    QVERIFY(modal);
    TestHttpServer::Reply slow = TestHttpServer::Reply::json(AppFixture::userJson(3, "session"));
    // The delay keeps the request open while Enter is pressed twice more.
    slow.delayMs = 300;
    f.server->setReply("/api/users/authenticate", slow);
    FakeTextInput *field = AppFixture::fieldOf(*modal);
    AppFixture::type(field, "secret");
    // Already true when type() returns. The flag has to be set before the answer comes, since it
    // is what holds off the next Enter.
    QVERIFY(modal->isSubmitting());
    field->simulateEnter();
    field->simulateEnter();
    QVERIFY(f.waitFor([this] { return f.boardShown(); }));
    f.settle(300);
    QCOMPARE(f.requestsTo("/api/users/authenticate").size(), 2); // the empty-password try and one Go
    // A second success would push the board again, so the stack must hold exactly one view.
    QCOMPARE(int(f.mainView()->viewStack().size()), 1);
}

// Closed with its Close button, the dialog gives the screen back its field
// with the address that was tried; the next focus restyles without emptying it.
void TestPasswordDialogs::closingGivesTheScreenItsFieldBack()
{
    const auto modal = openAccountExists("kim@example.org");
    QVERIFY(modal);
    // Collecting the values checks two things at once: CLOSED comes exactly once, and with the
    // status false.
    QList<bool> statuses;
    modal->addEventListener(FormEvent::CLOSED, [&](Event &e) { statuses << static_cast<FormEvent &>(e).status; });
    FakeTextInput *email = f.emailField();
    // The screen's own field is hidden while the dialog is open. The tap swaps the two, and both
    // are checked without letting time pass.
    QVERIFY(!email->visible());
    f.tap(modal->closeButton());
    QCOMPARE(statuses, QList<bool>({false}));
    QVERIFY(!AppFixture::fieldOf(*modal)->visible());
    QVERIFY(email->visible());
    QCOMPARE(email->text(), QStringLiteral("kim@example.org"));
    QVERIFY(f.welcomeView()->textArea()->isFocusArmed());
    // The focus is taken away first so that the next one counts as newly gained, which is what the
    // armed styling waits for.
    email->simulateUserFocus(false);
    email->simulateUserFocus(true);
    QCOMPARE(email->text(), QStringLiteral("kim@example.org"));
    f.settle(600);
    QVERIFY(!modal->parent());
    QVERIFY(AppFixture::fieldOf(*modal) == nullptr || AppFixture::fieldOf(*modal)->disposed());
}

void TestPasswordDialogs::fieldOfAQuicklyClosedDialogNeverShows()
{
    const auto modal = refuseAddress();
    QVERIFY(modal);
    // Closed before SHOW_FIELD_MS has passed, so the timer that would show the field is still
    // pending.
    modal->close();
    // Until the dialog is gone (its field released with it) the field never shows.
    for (int ms = 0; ms < 600; ++ms) {
        // Steps of one millisecond catch a field that appears only briefly; a single jump of 600
        // ms would see just the end state. The field is fetched anew each time because it becomes
        // null when released.
        f.clock->advance(1);
        if (const FakeTextInput *field = AppFixture::fieldOf(*modal))
            QVERIFY(!field->visible());
    }
    QVERIFY(!modal->parent());
    QVERIFY(!AppFixture::fieldOf(*modal));
}

void TestPasswordDialogs::forgotPasswordSendsOnlyAfterOk_data()
{
    QTest::addColumn<bool>("inboxOpens");
    QTest::newRow("mail app present") << true;
    QTest::newRow("no mail app") << false;
}

void TestPasswordDialogs::forgotPasswordSendsOnlyAfterOk()
{
    QFETCH(bool, inboxOpens);
    if (inboxOpens)
        f.opener->openableSchemes << "message";
    // The reset request is made to fail, to show that the flow after OK doesn't depend on its
    // answer.
    f.server->setReply("/api/users/reset_password", TestHttpServer::Reply::json("{}", 404));
    const auto modal = openAccountExists();
    QVERIFY(modal);
    f.tap(modal->forgotButton());
    QCOMPARE(int(f.alerts->shown().size()), 1);
    const auto &alert = f.alerts->shown().front();
    QCOMPARE(alert.title, QStringLiteral("Reset Password"));
    QCOMPARE(alert.message, QStringLiteral("You have been emailed a link to reset your passord. This may take a couple minutes."));
    QCOMPARE(alert.firstLabel, QStringLiteral("OK"));
    // With the alert unanswered, time alone must neither send the request nor close the dialog.
    f.settle(300);
    QVERIFY(f.requestsTo("/api/users/reset_password").isEmpty());
    QVERIFY(!modal->isClosing());
    // Button 1 is the OK. The dialog starts to close within the press itself, before the request
    // is answered.
    QVERIFY(f.alerts->press(1));
    QVERIFY(modal->isClosing());
    QVERIFY(f.waitFor([this] { return !f.requestsTo("/api/users/reset_password").isEmpty(); }));
    QCOMPARE(AppFixture::formField(f.requestsTo("/api/users/reset_password").front().body, "email"), QStringLiteral("ann@example.org"));
    // A failed request is not reported; the inbox opens where a mail app takes it.
    QVERIFY(f.waitFor([this] { return !f.opener->asked.isEmpty(); }));
    // The opener is asked in both rows, and only a known scheme leads to an opening: without a
    // mail app the list of opened addresses stays empty and no further alert appears.
    QCOMPARE(f.opener->asked.front(), QUrl("message:inbox"));
    QCOMPARE(f.opener->opened.size(), inboxOpens ? 1 : 0);
    QCOMPARE(int(f.alerts->shown().size()), 1);
    QVERIFY(f.emailField()->visible());
}

// A reset link confirmed while "Account Exists" is open signs in: the dialog
// of the sign-in stage goes with the welcome screen, and "New Password"
// stands over the board.
void TestPasswordDialogs::resetLinkWhileAccountExistsIsOpen()
{
    // The dialog stands with its field shown, the harder case: a native field left behind would
    // lie over the board.
    const auto modal = openAccountExists();
    QVERIFY(modal);
    f.server->setReply("/api/users/reset_confirm", TestHttpServer::Reply::json(AppFixture::userJson(7, "reset")));
    f.hub->deliver(QUrl("kestro://reset/t2"));
    QVERIFY(f.waitFor([this] { return bool(f.modalOnRoot<UpdatePasswordModal>()); }));
    QVERIFY(f.boardShown());
    QVERIFY(modal->isClosing());
    QVERIFY(!AppFixture::fieldOf(*modal) || !AppFixture::fieldOf(*modal)->visible());
    f.settle(600);
    QVERIFY(!modal->parent());
    // The new dialog's field is shown although the old one was closing at the same time, so the
    // closing must not hide a field that isn't its own.
    QVERIFY(f.modalOnRoot<UpdatePasswordModal>()->textArea()->isShown());
    QVERIFY(f.alerts->shown().empty());
}

void TestPasswordDialogs::descriptionPerPlatform_data()
{
    // Only the iOS row has a text of its own. The desktop row expects the same words as Android.
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("text");
    QTest::newRow("iOS") << "Adobe iOS"
                         << "The button above will take you to your inbox where you will find a link to reset your password";
    QTest::newRow("Android") << "Android Linux" << "The button above will send you an email to reset your password.";
    QTest::newRow("desktop") << "Qt Linux" << "The button above will send you an email to reset your password.";
}

void TestPasswordDialogs::descriptionPerPlatform()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, text);
    // The platform has to be known before the app starts, so the fixture from init() is replaced
    // by one with this manufacturer.
    f.tearDown();
    f.setUp(QString(), manufacturer);
    const auto modal = openAccountExists();
    QVERIFY(modal);
    QCOMPARE(modal->description()->text(), text);
    // The text must not take taps meant for what lies around or beneath it.
    QVERIFY(!modal->description()->mouseEnabled());
}

// No Close button, Back and Escape do nothing: it leaves only once the new
// password is stored.
void TestPasswordDialogs::newPasswordCannotBeDismissed()
{
    const auto modal = openNewPassword();
    QVERIFY(modal);
    QVERIFY(!modal->closeButton()->visible());
    // The keys go to the stage, where the app listens for them, each in a fresh event so that the
    // handling of one can't affect the next.
    for (int key : {int(Qt::Key_Back), int(Qt::Key_Escape)}) {
        KeyboardEvent event(QLatin1String(KeyboardEvent::KEY_DOWN), key, QString(), false, false, false);
        f.stage->dispatchEvent(event);
    }
    // The other tests find a closed dialog gone after 600 ms, so a close started by one of the
    // keys would show by now.
    f.settle(600);
    QVERIFY(modal->parent());
    QVERIFY(!modal->isClosing());
    QVERIFY(AppFixture::fieldOf(*modal)->visible());
}

void TestPasswordDialogs::newPasswordUpdate_data()
{
    // Both failing rows expect the same message and an open dialog, whatever the error status was.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored") << 200 << true;
    QTest::newRow("refused") << 422 << false;
    QTest::newRow("server fault") << 500 << false;
}

void TestPasswordDialogs::newPasswordUpdate()
{
    QFETCH(int, status);
    QFETCH(bool, stored);
    const auto modal = openNewPassword();
    QVERIFY(modal);
    f.server->setReply("/api/users/7", TestHttpServer::Reply::json(AppFixture::userJson(7), status));
    AppFixture::type(AppFixture::fieldOf(*modal), "new secret");
    QVERIFY(f.waitFor([this] { return !f.requestsTo("/api/users/7").isEmpty(); }));
    const auto request = f.requestsTo("/api/users/7").front();
    QCOMPARE(request.method, QByteArray("PUT"));
    // The password is sent under the nested name user[password], unlike the plain "password" of a
    // sign-in.
    QCOMPARE(AppFixture::formField(request.body, "user[password]"), QStringLiteral("new secret"));

    // This is the token from the confirmed link. No session was stored before, so it can come from
    // nowhere else.
    QCOMPARE(request.header("X-AUTH-TOKEN"), QByteArray("reset"));
    if (stored) {
        QVERIFY(f.waitFor([&] { return modal->isClosing(); }));
        // The tip on the root view, not dimming, for two seconds.
        std::shared_ptr<HelperTipForm> tip;
        // The tip is a child of the root view, not of the dialog, so it can stay when the dialog
        // goes. Should there be several, the last one found is taken.
        for (const auto &child : f.root()->view()->children())
            if (auto t = std::dynamic_pointer_cast<HelperTipForm>(child))
                tip = t;
        QVERIFY(tip);
        QCOMPARE(tip->textField()->text(), QStringLiteral("Your password has been\nsuccessfully updated."));
        QVERIFY(!tip->isModalTip());
        QCOMPARE(tip->delay(), 2000);
        QVERIFY(f.alerts->shown().empty());
        f.settle(600);
        QVERIFY(!modal->parent());
        return;
    }
    QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }));
    QCOMPARE(f.alerts->shown().front().title, QStringLiteral("New Password"));
    QCOMPARE(f.alerts->shown().front().message, QStringLiteral("Password must be at least six characters long"));
    QVERIFY(!modal->isClosing());
    // A refusal of the update is not a refused session: still signed in.
    QVERIFY(f.requestsTo("/api/users/sign_out").isEmpty());
}

void TestPasswordDialogs::newPasswordIgnoresASecondGo()
{
    const auto modal = openNewPassword();
    QVERIFY(modal);
    TestHttpServer::Reply slow = TestHttpServer::Reply::json(AppFixture::userJson(7));
    // The answer is held back so that the second Enter falls while the first update is still under
    // way.
    slow.delayMs = 300;
    f.server->setReply("/api/users/7", slow);
    FakeTextInput *field = AppFixture::fieldOf(*modal);
    AppFixture::type(field, "new secret");
    field->simulateEnter();
    QVERIFY(f.waitFor([&] { return modal->isClosing(); }));
    f.settle(300);
    // Counted after another 300 ms, when a second update would have reached the server as well.
    QCOMPARE(f.requestsTo("/api/users/7").size(), 1);
}

void TestPasswordDialogs::pictures()
{
    const auto accountExists = openAccountExists();
    QVERIFY(accountExists);
    const QImage first = dialogShot(*accountExists);
    const QImage firstReference =
        ReferenceImages::load(first, QStringLiteral(KESTRO_TEST_DATA "/application/data/accountexists.png"));
    QVERIFY(!firstReference.isNull());
    // Up to 149 pixels may differ, which leaves room for small drawing differences but not for a
    // moved or missing part.
    QVERIFY2(ReferenceImages::differingPixels(first, firstReference) < 150, "Account Exists");
    // Its field lies over the white box.
    const QRectF box = accountExists->textArea()->getRect(nullptr);
    // The native field is placed in screen coordinates, apart from the drawn dialog, so its
    // position has to be compared with the box by hand: same height, fully inside and at least 10
    // pixels from either side.
    const QRect field = AppFixture::fieldOf(*accountExists)->viewPort();
    QCOMPARE(field, accountExists->textArea()->fieldRect());
    QVERIFY(box.contains(QRectF(field)));
    QCOMPARE(double(field.height()), box.height());
    QVERIFY(field.left() - box.left() >= 10 && box.right() - field.right() >= 10);

    // The two dialogs belong to different stages of the app, so the second picture needs a fresh
    // start.
    f.tearDown();
    f.setUp();
    const auto newPassword = openNewPassword();
    QVERIFY(newPassword);
    f.settle(2500); // the board's tips have gone
    const QImage second = dialogShot(*newPassword);
    const QImage secondReference =
        ReferenceImages::load(second, QStringLiteral(KESTRO_TEST_DATA "/application/data/newpassword.png"));
    // A null image means that the reference could not be loaded. Checking it first keeps a missing
    // file from being reported as a difference in pixels.
    QVERIFY(!secondReference.isNull());
    QVERIFY2(ReferenceImages::differingPixels(second, secondReference) < 150, "New Password");
}

QTEST_MAIN(TestPasswordDialogs)
#include "tst_passworddialogs.moc"
