/*
 * Drives the settings dialog with simulated taps and typing against a scripted HTTP server, then
 * checks the recorded requests, the alerts and the state of the views. Every test signs in first;
 * nearly all then call open(), which returns once the delay before the text fields show has
 * passed. init() scripts the server's good answers before each test, so a test that needs a
 * refusal replaces one for itself. Since answers come later than the tap, tests wait for a
 * condition where something must happen and let a fixed time pass where nothing may.
 */
#include "BoardFixture.h"

#include "application/controllers/KestroEditorController.h"
#include "application/views/controls/AccountField.h"
#include "application/views/modals/SettingsModal.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/events/AuthEvent.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Tips.h"
#include "drawinglib/events/EditorEvent.h"
#include "events/AppEvent.h"
#include "platform/display/TextField.h"
#include "platform/textentry/FakeTextInput.h"
#include "support/ReferenceImages.h"

#include <QUrlQuery>

using namespace kestro;

// The settings dialog: what its Update sends (and refuses to send), when its
// native fields show, and its tutorial, feedback and sign-out buttons.
class TestSettingsDialog : public QObject {
    Q_OBJECT
    BoardFixture b;
    // Bound to a member of b, so b must stay declared first: members are initialised in
    // declaration order.
    AppFixture &f = b.f;

    // Returns null when the dialog does not reach the stage in time. QVERIFY cannot be used here,
    // as it returns without a value, so each caller checks the pointer itself.
    SettingsModal *open()
    {
        f.tap(b.board()->settingsButton());
        if (!f.waitFor([this] { return b.board()->settingsModal() && b.board()->settingsModal()->stage(); }))
            return nullptr;
        // Ten milliseconds past the delay, so the fields are due by the time the caller looks at
        // them.
        f.settle(SettingsModal::SHOW_FIELDS_MS + 10);
        return b.board()->settingsModal();
    }
    // The cast holds only while the field is backed by the fake input; for another kind it gives
    // null.
    static FakeTextInput *input(AccountField *field) { return dynamic_cast<FakeTextInput *>(field->input()); }
    // The user focuses the field and types its new text.
    static void type(AccountField *field, const QString &text)
    {
        // Focus comes before the text, as with a real user: on the password field the first focus
        // is what removes the hint.
        input(field)->simulateUserFocus(true);
        input(field)->simulateTyping(text);
        input(field)->simulateUserFocus(false);
    }
    // The method is not filtered, so an empty list means that nothing at all was sent to this
    // path.
    QList<TestHttpServer::Request> updates() const { return f.requestsTo("/api/users/5"); }

private Q_SLOTS:
    void init()
    {
        // Must come first: the replies below are set on the server that the fixture holds.
        b.setUp();
        f.server->setReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page({})));
        // The answer's username, "annb", differs from the signed-in "ann", so a test can tell
        // whether the account was replaced.
        f.server->setReply("/api/users/5", TestHttpServer::Reply::json(
                                               "{\"id\":5,\"first_name\":\"Ann\",\"username\":\"annb\",\"email\":\"new@example.org\"}"));
        Tips::Instance().seen(StoriesForm::ADD_TIP_ID);
    }
    void cleanup() { b.tearDown(); }

    void fieldsShowTheAccount();
    // A slot ending in _data fills the table for the slot it is named after. init() and cleanup()
    // run around each row, so no row sees what another typed or sent.
    void requestFields_data();
    void requestFields();
    void emailRule_data();
    void emailRule();
    void shortPasswordIsRefused_data();
    void shortPasswordIsRefused();
    void updatedClosesRefusedStays();
    void fieldsShowOnlyWhileOpen();
    void feedbackAndTutorial();
    void signOutShowsNoAlert();
    void looksRight();
};

void TestSettingsDialog::fieldsShowTheAccount()
{
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    QCOMPARE(dialog->name(), QStringLiteral("Settings"));
    QCOMPARE(dialog->usernameField()->text(), QStringLiteral("ann"));
    QCOMPARE(dialog->emailField()->text(), QStringLiteral("ann@example.org"));
    QCOMPARE(input(dialog->usernameField())->color(), 0x000000u);
    QCOMPARE(input(dialog->usernameField())->align(), NativeTextInput::Align::Left);
    // The untouched field holds the word itself as ordinary text; only the colour marks it as a
    // hint.
    QCOMPARE(dialog->passwordField()->text(), QStringLiteral("Password"));
    QCOMPARE(input(dialog->passwordField())->color(), AccountField::HINT_COLOR);
    QCOMPARE(input(dialog->passwordField())->returnKeyLabel(), QStringLiteral("Go"));
    // Three rows 75 high and 40 apart from 150 down, 90 % of the width.
    const double rows[] = {150, 265, 380};
    // Steps through rows in time with the loop, so the fields must be listed from top to bottom:
    // 150 + 75 + 40 = 265, and 265 + 75 + 40 = 380.
    int i = 0;
    for (AccountField *field : {dialog->usernameField(), dialog->emailField(), dialog->passwordField()}) {
        const QRectF box = field->getRect(dialog);
        QCOMPARE(box.top(), rows[i++]);
        // 90 % of a view 750 wide.
        QCOMPARE(field->componentWidth(), 675.0);
        QVERIFY(field->isShown());
    }
    // The face of "Log out" (drawn inset by the border) starts 125 above the bottom.
    ActionButton *logout = dialog->logoutButton();
    QCOMPARE(logout->y() + logout->borderSize - 1.0, dialog->viewHeight() - 125);
    // The buttons stack upwards in steps of 110. The border of "Log out" is used for all three, so
    // these sums hold only while they share one border size.
    QCOMPARE(dialog->feedbackButton()->y() + logout->borderSize - 1.0, dialog->viewHeight() - 125 - 110);
    QCOMPARE(dialog->tutorialButton()->y() + logout->borderSize - 1.0, dialog->viewHeight() - 125 - 220);
}

void TestSettingsDialog::requestFields_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password"); // typed, or "-" for an untouched field
    QTest::addColumn<QMap<QString, QString>>("sent");
    const QString email = QStringLiteral("Ann@Example.org");
    // Only the username is lowered; the email keeps its capitals. With the password untouched, its
    // key must be absent, not empty.
    QTest::newRow("capitals in the username") << "AnnB" << "-"
                                              << QMap<QString, QString>{{"user[email]", email}, {"user[username]", "annb"}};
    QTest::newRow("a new password") << "ann" << "secret1"
                                    << QMap<QString, QString>{{"user[email]", email}, {"user[username]", "ann"},
                                                              {"user[password]", "secret1"}};
    // The typed text equals the hint, so the dialog cannot decide whether a password was entered
    // by comparing the text alone.
    QTest::newRow("a password that reads Password") << "ann" << "Password"
                                                    << QMap<QString, QString>{{"user[email]", email}, {"user[username]", "ann"},
                                                                              {"user[password]", "Password"}};
    // Focusing removes the hint and leaves an empty text, which counts as no change: no password
    // is sent and the length rule does not refuse it.
    QTest::newRow("focused, left empty") << "ann" << ""
                                         << QMap<QString, QString>{{"user[email]", email}, {"user[username]", "ann"}};
}

void TestSettingsDialog::requestFields()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    using Fields = QMap<QString, QString>;
    // The alias is needed because the comma in QMap<QString, QString> would split the macro's
    // arguments.
    QFETCH(Fields, sent);
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    type(dialog->usernameField(), username);
    type(dialog->emailField(), QStringLiteral("Ann@Example.org"));
    // An untouched field must not even be focused, since focus alone empties the hint.
    if (password != QLatin1String("-")) {
        input(dialog->passwordField())->simulateUserFocus(true);
        // The first focus empties the hint.
        QCOMPARE(dialog->passwordField()->text(), QString());
        QVERIFY(input(dialog->passwordField())->displayAsPassword());
        input(dialog->passwordField())->simulateTyping(password);
    }
    f.tap(dialog->updateButton());
    QVERIFY(f.waitFor([this] { return updates().size() == 1; }));
    QCOMPARE(updates().front().method, QByteArray("PUT"));
    // Compares the whole map, so an extra field fails the test just as a missing one does.
    QCOMPARE(BoardFixture::fields(updates().front()), sent);
}

void TestSettingsDialog::emailRule_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "ann@example.org" << true;
    QTest::newRow("plus and dots") << "ann.b+kest@mail.example.co" << true;
    QTest::newRow("capitals") << "ANN@EXAMPLE.ORG" << true;
    QTest::newRow("no at") << "ann.example.org" << false;
    QTest::newRow("one-letter ending") << "ann@example.o" << false;
    QTest::newRow("digits ending") << "ann@example.12" << false;
    QTest::newRow("blank inside") << "ann b@example.org" << false;
    // In many regular expressions a plain $ also matches just before a final line break; this row
    // catches a rule that relies on it.
    QTest::newRow("trailing line break") << "a@bc.com\n" << false;
    QTest::newRow("empty") << "" << false;
}

// An address the rule refuses blocks the whole update, the username too.
void TestSettingsDialog::emailRule()
{
    QFETCH(QString, email);
    QFETCH(bool, accepted);
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    // A valid new username, so an empty request list shows that it was held back along with the
    // address.
    type(dialog->usernameField(), QStringLiteral("Other"));
    type(dialog->emailField(), email);
    f.tap(dialog->updateButton());
    if (accepted) {
        QVERIFY(f.waitFor([this] { return updates().size() == 1; }));
        QCOMPARE(f.alertsTitled("Update Error"), 0);
        return;
    }
    // There is no event to wait for when nothing should be sent, so a wrong request gets time to
    // arrive before the count is read.
    f.settle(300);
    QVERIFY(updates().isEmpty());
    QCOMPARE(f.alertsTitled("Update Error"), 1);
    QCOMPARE(f.alerts->shown().back().message, QStringLiteral("Invalid email"));
    QVERIFY(!dialog->isClosing());
}

void TestSettingsDialog::shortPasswordIsRefused_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("refused");
    QTest::newRow("one character") << "a" << true;
    // Five and six characters sit on either side of the limit.
    QTest::newRow("five characters") << "abcde" << true;
    QTest::newRow("six characters") << "abcdef" << false;
}

void TestSettingsDialog::shortPasswordIsRefused()
{
    QFETCH(QString, password);
    QFETCH(bool, refused);
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    // Username and email stay as the account has them, so the password alone decides the outcome.
    type(dialog->passwordField(), password);
    f.tap(dialog->updateButton());
    if (!refused) {
        QVERIFY(f.waitFor([this] { return updates().size() == 1; }));
        return;
    }
    f.settle(300);
    QVERIFY(updates().isEmpty());
    QCOMPARE(f.alerts->shown().back().title, QStringLiteral("Update Error"));
    QCOMPARE(f.alerts->shown().back().message, QStringLiteral("Password must be at least six characters long"));
}

void TestSettingsDialog::updatedClosesRefusedStays()
{
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    // Replaces the good answer from init() before the tap; the dialog turns this 422 into the
    // message about the username.
    f.server->setReply("/api/users/5", TestHttpServer::Reply::json("{}", 422));
    type(dialog->usernameField(), QStringLiteral("taken"));
    f.tap(dialog->updateButton());
    QVERIFY(f.waitFor([this] { return f.alertsTitled("Update Error") == 1; }));
    QCOMPARE(f.alerts->shown().back().message, QStringLiteral("Username already taken"));
    QVERIFY(!dialog->isClosing());
    // The refused text stays in the field for the user to correct.
    QCOMPARE(dialog->usernameField()->text(), QStringLiteral("taken"));

    f.server->setReply("/api/users/5", TestHttpServer::Reply::json(
                                           "{\"id\":5,\"first_name\":\"Ann\",\"username\":\"annb\",\"email\":\"new@example.org\"}"));
    bool closed = false, status = false;
    // Added before the second tap so the event cannot be missed. The handler writes to locals by
    // reference, which is why the test waits for it before reading them.
    dialog->addEventListener(FormEvent::CLOSED, [&](Event &e) {
        closed = true;
        status = e.as<FormEvent>()->status;
    });
    f.tap(dialog->updateButton());
    QVERIFY(f.waitFor([&] { return closed; }));
    QVERIFY(status);
    QVERIFY(!dialog->usernameField()->isShown());
    // "Updated" on the main view, not dimming it, for a second; the account read anew.
    bool tipped = false;
    // Children of other types fail the cast and are skipped. The text, the non-modal state and the
    // delay must all hold for the same tip.
    for (const auto &child : f.mainView()->children())
        if (auto tip = std::dynamic_pointer_cast<HelperTipForm>(child))
            tipped |= tip->textField()->text() == QLatin1String("Updated") && !tip->isModalTip()
                      && tip->delay() == SettingsModal::UPDATED_MS;
    QVERIFY(tipped);
    // Neither the old "ann" nor the typed "taken": the name comes from the server's answer.
    QCOMPARE(ApplicationController::current_user()->getProperty("username").toString(), QStringLiteral("annb"));
}

void TestSettingsDialog::fieldsShowOnlyWhileOpen()
{
    b.signIn();
    // Does not use open(), which would wait until the fields are already showing.
    f.tap(b.board()->settingsButton());
    QVERIFY(f.waitFor([this] { return b.board()->settingsModal() && b.board()->settingsModal()->stage(); }));
    SettingsModal *dialog = b.board()->settingsModal();
    QVERIFY(!dialog->usernameField()->isShown());
    f.settle(SettingsModal::SHOW_FIELDS_MS - 100);
    QVERIFY(!dialog->passwordField()->isShown());
    // Closed before the fields were due: they never show.
    f.tap(dialog->closeButton());
    // Together with the wait above this passes the moment the fields were due, so a timer left
    // running would have shown them.
    f.settle(SettingsModal::SHOW_FIELDS_MS);
    // A closed dialog may already have dropped its fields, so null counts as not shown.
    QVERIFY(!dialog->usernameField() || !dialog->usernameField()->isShown());
    QVERIFY(!dialog->passwordField() || !dialog->passwordField()->isShown());
}

void TestSettingsDialog::feedbackAndTutorial()
{
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    f.tap(dialog->feedbackButton());
    // The opener records the address, so the test can take the mail link apart.
    QCOMPARE(f.opener->opened.size(), 1);
    const QUrl mail = f.opener->opened.front();
    QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
    QCOMPARE(mail.path(), SettingsModal::FEEDBACK_ADDRESS);
    QCOMPARE(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Kestro Feedback"));
    QVERIFY(!dialog->isClosing());

    // Set beforehand so that the tutorial button has a mark to take away.
    Tips::Instance().seen(SettingsModal::TUTORIAL_TIP_ID);
    int tutorials = 0;
    dialog->addEventListener(AppEvent::SHOW_TUTORIAL, [&](Event &) { ++tutorials; });
    f.tap(dialog->tutorialButton());
    QCOMPARE(tutorials, 1);
    QVERIFY(dialog->isClosing());
    // The mark was taken away, so the new kest it opens runs the walk-through, which marks it again.
    QVERIFY(f.main()->isEditing());
    auto editor = std::dynamic_pointer_cast<KestroEditorController>(f.main()->editorController());
    QVERIFY(editor && editor->tutorialRunning());
    QVERIFY(Tips::Instance().hasSeen(SettingsModal::TUTORIAL_TIP_ID));
}

void TestSettingsDialog::signOutShowsNoAlert()
{
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    // Keeps the flag of each event, so the comparison proves both that there was exactly one and
    // that it did not ask for a new sign-in.
    std::vector<bool> logouts;
    f.root()->addEventListener(AuthEvent::LOGOUT, [&](Event &e) { logouts.push_back(e.as<AuthEvent>()->resignin); });
    // Signing out puts a new root in place; the old pointer is kept only to notice the change.
    AppController *before = f.root();
    f.tap(dialog->logoutButton());
    QCOMPARE(logouts, std::vector<bool>{false});
    QVERIFY(f.waitFor([&] { return f.root() != before && f.signInShown(); }));
    // Read after the sign-in view has come, when an alert raised on the way would already be
    // counted.
    QCOMPARE(f.alertsTitled("Logged Out"), 0);
}

void TestSettingsDialog::looksRight()
{
    b.signIn();
    SettingsModal *dialog = open();
    QVERIFY(dialog);
    const QImage shot = b.settledShot();
    const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/application/data/settings.png"));
    // Checked apart from the pixels, so a reference that did not load is not mistaken for a
    // changed look.
    QVERIFY(!reference.isNull());
    // Tolerates small drawing differences: up to 799 pixels may differ.
    QVERIFY(ReferenceImages::differingPixels(shot, reference) < 800);
}

// Supplies main(). The include after it is needed because a Q_OBJECT class declared in a .cpp file
// has its generated code compiled in there.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
