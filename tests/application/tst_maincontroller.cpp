/*
 * Runs the app against a local test server, a fake clock and fake stores, and checks how the main
 * controller opens, refuses and closes kests and how a session ends. Most tests begin with
 * signIn(), which stores a token, scripts the server's replies, starts the app and swaps the
 * drawing canvas for a fake one. A kest is then opened through a link, createNew() or loadStory(),
 * and the outcome is read from the view tree, the recorded requests, the alerts and the tips.
 * Replies a test wants changed are set after signIn(), since that sets its own for story 12. Rows
 * of data come from the _data() slots.
 */
#include "AppFixture.h"

#include "application/controllers/KestroEditorController.h"
#include "application/views/controls/HeaderLogo.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/forms/LoadingForm.h"
#include "application/views/modals/SettingsModal.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Auth.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/engine/FakeEditorView.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/Media.h"
#include "platform/display/TextField.h"

using namespace kestro;

namespace {

// The frames of a kest of one empty frame, as the server keeps them.
QByteArray framesJson()
{
    // The content is produced by the same Story model that later reads it back, so the reply
    // follows the model's own format. It is spliced in without quotes, which makes it a nested
    // JSON value and not a string.
    Story story;
    story.create(1);
    const QByteArray content = story.frames().front()->serialize(QStringLiteral("json")).toUtf8();
    return "{\"results\":[{\"id\":31,\"position\":1,\"content\":" + content + "}]}";
}

// The creator is pasted in as raw JSON, so a caller chooses its type as well as its value: 5 gives
// a number, "\"5\"" a text and null no creator at all.
QByteArray storyJson(int id, const QByteArray &creator)
{
    return "{\"id\":" + QByteArray::number(id) + ",\"creator_id\":" + creator + ",\"width\":600,\"height\":600}";
}

} // namespace

// Qt Test runs every slot and every data row on one instance of this class, so the members outlive
// a single test. init() and cleanup() therefore build and tear down the application around each
// row.
class TestMainController : public QObject {
    Q_OBJECT
    AppFixture f;
    // Holds a reference to every canvas the factory has made, in order of creation. Its size tells
    // how many editors asked for a view, and it stays empty when an opening fails before that
    // point.
    std::vector<std::shared_ptr<FakeEditorView>> editorViews;

    // A stored session the server accepts: the board of user 5.
    void signIn()
    {
        // The token and the replies have to be in place before start(), because the stored session
        // is checked while the app comes up. User 5 here matches creator 5 of story 12, which
        // makes that kest the user's own.
        f.secure->entries.insert("Auth/Token", "session");
        f.server->setReply("/api/users/me", TestHttpServer::Reply::json(AppFixture::userJson(5)));
        f.server->setReply("/api/stories/12", TestHttpServer::Reply::json(storyJson(12, "5")));
        f.server->setReply("/api/stories/12/frames", TestHttpServer::Reply::json(framesJson()));
        f.start();
        QVERIFY(f.waitFor([this] { return f.boardShown() && f.splashClosed(); }));
        // The main controller exists only once the app has started, so the factory can't be set
        // earlier. It has to be set before a kest is opened, or the editor would ask for a real
        // canvas.
        useFakeCanvas();
        // A later session check comes without the token: the server refuses it.
        f.server->setReply("/api/users/me", TestHttpServer::Reply::json("{}", 401));
    }
    void useFakeCanvas()
    {
        // The factory belongs to the current main controller. After a sign-out the tree is rebuilt
        // with a new one, and a view made there would not show up in editorViews.
        f.main()->setEditorViewFactory([this](EditorController &) {
            auto view = std::make_shared<FakeEditorView>();
            editorViews.push_back(view);
            return view;
        });
    }
    // The tip forms the main controller has put on the main view.
    QStringList tips() const
    {
        // One entry per tip and in child order, with repeated texts kept, so comparing the list
        // checks the number of tips as well as their words.
        QStringList out;
        for (const auto &child : f.mainView()->children())
            if (auto tip = std::dynamic_pointer_cast<HelperTipForm>(child))
                out << tip->textField()->text();
        return out;
    }
    // True when each child's own visible flag equals the argument. Tips are skipped because they
    // may lie over the board or the editor in either state, and so is the child passed as the
    // exception. With no other children the answer is true for both arguments.
    bool childrenShown(bool shown, const DisplayObject *except = nullptr) const
    {
        for (const auto &child : f.mainView()->children())
            if (child.get() != except && !std::dynamic_pointer_cast<HelperTipForm>(child) && child->visible() != shown)
                return false;
        return true;
    }
    // Needs signIn() first, for the replies of story 12 and its frames and for the fake canvas. It
    // returns once the editor is open. A failed check in here only leaves this helper, not the
    // calling test.
    void openStory12()
    {
        f.hub->deliver(QUrl("kestro://stories/12"));
        QVERIFY(f.waitFor([this] { return f.main()->isEditing(); }));
    }

private Q_SLOTS:
    void init()
    {
        // Views left by the previous row would otherwise be counted as this row's.
        editorViews.clear();
        f.setUp();
    }
    void cleanup() { f.tearDown(); }

    void boardReplacesTheHeader();
    void appLinks_data();
    void appLinks();
    void linksBeforeSignInOpenNothing();
    void linkWhileEditingIsRefused();
    void remixRule_data();
    void remixRule();
    void newKestHasOneFrame();
    void failedOpeningShowsATip_data();
    void failedOpeningShowsATip();
    void publishAndCancelCloseTheEditor_data();
    void publishAndCancelCloseTheEditor();
    void deleteRunsItsCallbackWhateverTheAnswer_data();
    void deleteRunsItsCallbackWhateverTheAnswer();
    void twoRefusalsEndTheSessionOnce();
    void signOutFromTheSettingsShowsNoAlert();
    void signOutWhileAKestIsOpen();
    void signOutWhileAKestIsLoading();
};

// The main view's header shows only until the board is pushed; the board
// draws its own, with the same logo.
void TestMainController::boardReplacesTheHeader()
{
    // No token is stored here, so the app stops at the welcome screen and the main view still
    // shows its own header.
    f.start();
    QVERIFY(f.waitFor([this] { return bool(f.mainView()) && f.mainView()->header(); }));
    const auto view = f.mainView();
    QVERIFY(view->header()->visible());
    QVERIFY(view->headerImage());
    QCOMPARE(view->headerImage()->componentWidth(), 126.0);
    QCOMPARE(view->headerImage()->componentHeight(), 47.0);
    // 63 is half of the logo's width of 126, so this compares the logo's middle with the middle of
    // the view.
    QCOMPARE(view->headerImage()->x() + 63, view->viewWidth() / 2);
    // The welcome screen lies above the main view on the root view.
    const auto &root = f.root()->view();
    // A higher child index is drawn later and thus in front.
    QVERIFY(root->getChildIndex(f.welcomeView().get()) > root->getChildIndex(view.get()));

    // The second half needs an app that starts with a stored session, so the one init() built is
    // replaced by hand. cleanup() then tears down the second one.
    f.tearDown();
    f.setUp();
    signIn();
    QVERIFY(!f.mainView()->header()->visible());
    QCOMPARE(f.mainView()->viewStack().size(), std::size_t(1));
    QVERIFY(f.mainView()->storiesForm()->header());
}

void TestMainController::appLinks_data()
{
    // Each row says what a link must lead to: a viewer, the editor, or nothing when the render is
    // empty and the last column is false. No row has both outcomes.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("render"); // "story/uid" of the viewer opened, or empty
    QTest::addColumn<bool>("edits");     // story 12 is fetched and goes to the editor
    QTest::newRow("render") << "kestro://stories/12/renders/ab" << "12/ab" << false;
    QTest::newRow("story") << "kestro://stories/12" << "" << true;
    QTest::newRow("story, trailing slash") << "kestro://stories/12/" << "" << true;
    // The uid is percent-decoded before it reaches the viewer: a%20b in the link arrives as "a b".
    QTest::newRow("encoded render uid") << "kestro://stories/12/renders/a%20b" << "12/a b" << false;
    QTest::newRow("stories alone") << "kestro://stories" << "" << false;
    QTest::newRow("stories and a slash") << "kestro://stories/" << "" << false;
    QTest::newRow("renders alone") << "kestro://x/renders" << "" << false;
    QTest::newRow("render without uid") << "kestro://stories/12/renders/" << "" << false;
    QTest::newRow("render without story") << "kestro://stories//renders/ab" << "" << false;
    QTest::newRow("other scheme") << "https://kestro.example/stories/12" << "" << false;
    QTest::newRow("reset after sign-in") << "kestro://reset/abc" << "" << false;
    QTest::newRow("neither") << "kestro://profile/5" << "" << false;
}

void TestMainController::appLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, render);
    QFETCH(bool, edits);
    signIn();
    // Drops what the sign-in itself asked for, so the counts below concern the link alone.
    f.server->clearRequests();
    f.hub->deliver(QUrl(link));
    if (edits) {
        QVERIFY(f.waitFor([this] { return f.main()->isEditing(); }));
        // The frames are fetched from a longer path and don't count here: the kest itself is asked
        // for exactly once.
        QCOMPARE(f.requestsTo("/api/stories/12").size(), 1);
        QCOMPARE(f.main()->editorController()->story()->id(), QStringLiteral("12"));
        QVERIFY(!f.mainView()->loadingForm());
    } else {
        // Nothing signals that a link was ignored, so the test gives a wrong reaction 300 ms to
        // appear before looking.
        f.settle(300);
        QVERIFY(!f.main()->isEditing());
        // Besides the board's own pages, only a render viewer asks about the kest.
        for (const auto &request : f.server->requests())
            QVERIFY2(request.path() == "/api/users/5/stories"
                         || (!render.isEmpty() && request.path().startsWith("/api/stories/12")),
                     request.target.constData());
        QVERIFY(f.requestsTo("/api/stories/12/frames").isEmpty());
    }
    // Checked for the editor rows too: their render is empty, so opening story 12 for editing must
    // not open a viewer besides.
    const auto &opened = f.mainView()->renderRequests();
    QCOMPARE(int(opened.size()), render.isEmpty() ? 0 : 1);
    if (!render.isEmpty()) {
        QCOMPARE(opened.front().storyID + "/" + opened.front().renderUid, render);
        QCOMPARE(opened.front().label, QStringLiteral("Loading..."));
    }
    QVERIFY(f.alerts->shown().empty());
}

void TestMainController::linksBeforeSignInOpenNothing()
{
    // Without a stored token the app stays at sign-in, yet the main view already exists behind it
    // and could take a link.
    f.start();
    QVERIFY(f.waitFor([this] { return f.signInShown(); }));
    f.hub->deliver(QUrl("kestro://stories/12"));
    f.hub->deliver(QUrl("kestro://stories/12/renders/ab"));
    f.settle(300);
    QVERIFY(f.requestsTo("/api/stories/12").isEmpty());
    QVERIFY(f.mainView()->renderRequests().empty());
}

// While a kest is edited a link or a render changes nothing but a tip; the
// same link after publishing is handled.
void TestMainController::linkWhileEditingIsRefused()
{
    // createNew() needs no server, so the editor is open as soon as it returns and the requests
    // can be cleared right after.
    signIn();
    f.main()->createNew();
    QVERIFY(f.main()->isEditing());
    const auto editor = f.main()->editorController();
    f.server->clearRequests();
    f.hub->deliver(QUrl("kestro://stories/12"));
    f.hub->deliver(QUrl("kestro://stories/12/renders/ab"));
    f.main()->openRender("12");
    // Three attempts, two by link and one by openRender(), each leave their own tip: a new one
    // neither replaces nor merges with those still showing.
    QCOMPARE(tips(), QStringList(3, MainController::SAVE_FIRST));
    QVERIFY(f.server->requests().isEmpty());
    QVERIFY(f.mainView()->renderRequests().empty());
    QCOMPARE(f.main()->editorController(), editor);
    // Not modal, over the editor, without hiding it; gone after three seconds.
    for (const auto &child : f.mainView()->children())
        if (auto tip = std::dynamic_pointer_cast<HelperTipForm>(child)) {
            QVERIFY(!tip->isModalTip());
            QCOMPARE(tip->delay(), MainController::TIP_MS);
        }
    // The extra second leaves the tips time to disappear once their delay has run out.
    f.settle(MainController::TIP_MS + 1000);
    QVERIFY(tips().isEmpty());

    // The event is sent from the editor itself, as it would be on publishing. The local pointer
    // taken above keeps the editor alive through the dispatch.
    EditorEvent publish(EditorEvent::PUBLISH, nullptr, QString(), Value("77"));
    editor->dispatchEvent(publish);
    QVERIFY(!f.main()->isEditing());
    f.hub->deliver(QUrl("kestro://stories/12/renders/ab"));
    // One request in all shows that the link refused earlier was dropped and not kept for later; a
    // queued one would make it two.
    QCOMPARE(int(f.mainView()->renderRequests().size()), 1);
}

void TestMainController::remixRule_data()
{
    // A kest is edited in place only when its creator is the signed-in user 5, as number or text.
    // In the other rows, a missing creator included, it is opened as a remix.
    QTest::addColumn<QByteArray>("creator");
    QTest::addColumn<bool>("clearCreator"); // the board's duplicate
    QTest::addColumn<bool>("remix");
    QTest::newRow("own kest, edited in place") << QByteArray("5") << false << false;
    QTest::newRow("own kest, id as text") << QByteArray("\"5\"") << false << false;
    QTest::newRow("someone else's") << QByteArray("8") << false << true;
    QTest::newRow("no creator") << QByteArray("null") << false << true;
    QTest::newRow("own kest duplicated") << QByteArray("5") << true << true;
}

void TestMainController::remixRule()
{
    QFETCH(QByteArray, creator);
    QFETCH(bool, clearCreator);
    QFETCH(bool, remix);
    signIn();
    // Set after signIn(), which has already scripted story 12 with creator 5.
    f.server->setReply("/api/stories/12", TestHttpServer::Reply::json(storyJson(12, creator)));
    std::shared_ptr<Story> story;
    // The answer comes later and the callback writes to a local by reference, so the test waits
    // for it before going on.
    f.main()->getStory("12", [&](std::shared_ptr<Story> s) { story = std::move(s); });
    QVERIFY(f.waitFor([&] { return bool(story); }));
    // Clearing the creator after the fetch shows that the rule goes by the Story handed over, not
    // by what the server said: creator 5 turns into a remix.
    if (clearCreator)
        story->setUserID(Value::null());
    f.main()->loadStory(story);
    // The loading form is up as soon as loadStory() returns, while the frames are still on their
    // way.
    QVERIFY(f.mainView()->loadingForm());
    QVERIFY(f.waitFor([this] { return f.main()->isEditing(); }));
    QVERIFY(!f.mainView()->loadingForm());
    const auto edited = f.main()->editorController()->story();
    QVERIFY(std::dynamic_pointer_cast<KestroEditorController>(f.main()->editorController()));
    // The server keeps one frame, and exactly one must arrive: no default frame is added to those
    // loaded.
    QCOMPARE(edited->numFrames(), 1);
    // A remix gives up its own id and names kest 12 as its parent; a kest edited in place keeps
    // its id and has no parent.
    if (remix) {
        QCOMPARE(edited->id(), QString());
        QCOMPARE(edited->parentID(), QStringLiteral("12"));
        QVERIFY(edited->getProperty("creator_id").isNull());
    } else {
        QCOMPARE(edited->id(), QStringLiteral("12"));
        QCOMPARE(edited->parentID(), QString());
    }
    // The editor is handed the main view and everything else there hides.
    QCOMPARE(editorViews.size(), std::size_t(1));
    // "begin" among the recorded calls shows that the canvas was started and not merely created.
    QVERIFY(editorViews.front()->calls.contains("begin"));
    QCOMPARE(f.main()->editorController()->parentView(), std::static_pointer_cast<View>(f.mainView()));
    QVERIFY(childrenShown(false));
}

void TestMainController::newKestHasOneFrame()
{
    signIn();
    f.main()->createNew();
    // Read without waiting: a new kest has nothing to fetch, so its story is complete when
    // createNew() returns. It has no id yet.
    const auto story = f.main()->editorController()->story();
    QCOMPARE(story->numFrames(), 1);
    QCOMPARE(story->width(), 600u);
    QCOMPARE(story->id(), QString());
    // The new frame already holds one component before anything is drawn, and the next check makes
    // sure that this doesn't count as new media.
    QVERIFY(story->frames().front()->components().size() == 1);
    QCOMPARE(Media::Instance().newMediaCount(), 0);
    // A second hand-off while editing starts nothing.
    const auto editor = f.main()->editorController();
    f.main()->createNew();
    QCOMPARE(f.main()->editorController(), editor);
}

void TestMainController::failedOpeningShowsATip_data()
{
    // One path is spoiled per row while the other keeps its good reply, so the opening fails at
    // different stages: at the kest, at its frames, or with a successful answer that holds no
    // frame.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("story not found") << QByteArray("/api/stories/12") << 404 << QByteArray("{}");
    QTest::newRow("frames fail") << QByteArray("/api/stories/12/frames") << 500 << QByteArray("{}");
    QTest::newRow("no frames") << QByteArray("/api/stories/12/frames") << 200 << QByteArray("{\"results\":[]}");
}

void TestMainController::failedOpeningShowsATip()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    signIn();
    f.server->setReply(path, TestHttpServer::Reply::json(body, status));
    f.hub->deliver(QUrl("kestro://stories/12"));
    QVERIFY(f.waitFor([this] { return !tips().isEmpty(); }));
    // Comparing the whole list demands one tip, not one for each request that was part of the
    // opening.
    QCOMPARE(tips(), QStringList{MainController::OPEN_FAILED});
    QVERIFY(!f.mainView()->loadingForm());
    QVERIFY(!f.main()->isEditing());
    // No canvas was ever made, so the failure is noticed before an editor is built, and the board
    // behind was not left hidden.
    QVERIFY(editorViews.empty());
    QVERIFY(f.mainView()->storiesForm()->visible());
}

void TestMainController::publishAndCancelCloseTheEditor_data()
{
    QTest::addColumn<bool>("publish");
    QTest::newRow("publish") << true;
    QTest::newRow("cancel") << false;
}

void TestMainController::publishAndCancelCloseTheEditor()
{
    QFETCH(bool, publish);
    signIn();
    openStory12();
    int cancels = 0;
    // Listens at the root to see what leaves the main controller: a cancel must arrive there once,
    // a publish must not arrive as a cancel.
    f.root()->addEventListener(EditorEvent::CANCEL, [&](Event &) { ++cancels; });
    std::weak_ptr<EditorController> editor = f.main()->editorController();
    {
        // The strong pointer lives only in this block. Held any longer, it would keep the editor
        // alive and the expiry check below would fail.
        const auto sender = editor.lock();
        EditorEvent done(publish ? EditorEvent::PUBLISH : EditorEvent::CANCEL, nullptr, QString(), Value(12));
        sender->dispatchEvent(done);
    }
    // The editor that sent the event is let go only afterwards.
    QVERIFY(!editor.expired());
    QVERIFY(!f.main()->isEditing());
    QVERIFY(!f.main()->editorController());
    // The release waits for the next turn of the fake clock. If the editor were freed inside its
    // own dispatch, the event would return into a destroyed object.
    f.clock->advance(1);
    QVERIFY(editor.expired());
    QVERIFY(childrenShown(true));
    const auto &children = f.mainView()->children();
    // The last child is drawn in front, so the board is not only visible again but on top.
    QCOMPARE(children.back(), std::static_pointer_cast<DisplayObject>(f.mainView()->storiesForm()));
    // Both events carry 12, but only a publish hands it to the board for a refresh; after a cancel
    // the id stays empty.
    QCOMPARE(f.mainView()->storiesForm()->refreshedStoryID(), publish ? QStringLiteral("12") : QString());
    QCOMPARE(cancels, publish ? 0 : 1);
    // The next kest goes to a new editor.
    f.main()->createNew();
    QVERIFY(f.main()->isEditing());
}

void TestMainController::deleteRunsItsCallbackWhateverTheAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("deleted") << 200;
    QTest::newRow("refused") << 404;
}

void TestMainController::deleteRunsItsCallbackWhateverTheAnswer()
{
    QFETCH(int, status);
    signIn();
    // Set after signIn() and for the path as a whole, so the DELETE receives this status.
    f.server->setReply("/api/stories/12", TestHttpServer::Reply::json("{}", status));
    int called = 0;
    f.main()->deleteStory("12", [&] { ++called; });
    QVERIFY(f.waitFor([&] { return called == 1; }));
    QCOMPARE(f.requestsTo("/api/stories/12").front().method, QByteArray("DELETE"));
    QVERIFY(Logger::Instance().getLogs().contains("Story deleted."));
}

// Two requests refused together: one alert, one sign-out request, one
// rebuild, ending on the sign-in screen with the stored token gone; the new
// tree hears the next sign-out request again.
void TestMainController::twoRefusalsEndTheSessionOnce()
{
    signIn();
    AppController *firstRoot = f.root();
    // The sign-out is answered late, so the second refusal can fall into the time when the first
    // is still being handled. Its own 401 must not start another round.
    TestHttpServer::Reply slowSignOut = TestHttpServer::Reply::json("{}", 401);
    slowSignOut.delayMs = 100;
    f.server->setReply("/api/users/sign_out", slowSignOut);
    f.server->setReply("/api/stories/1", TestHttpServer::Reply::json("{}", 401));
    f.server->setReply("/api/stories/2", TestHttpServer::Reply::json("{}", 401));
    int answered = 0;
    // A story counts 100 and a null counts 1, so the final 2 can only mean two failures. One story
    // and one failure would give 101.
    const auto count = [&](std::shared_ptr<Story> story) { answered += story ? 100 : 1; };
    f.main()->getStory("1", count);
    f.main()->getStory("2", count);
    QVERIFY(f.waitFor([this] { return f.root() != nullptr && f.welcome() && f.signInShown(); }));
    // Leaves time for a second alert, request or rebuild to turn up before they are counted.
    f.settle(500);
    QVERIFY(f.root() != firstRoot);
    QCOMPARE(f.alertsTitled("Logged Out"), 1);
    QCOMPARE(f.alerts->shown().front().message, QStringLiteral("Please sign in to continue."));
    QCOMPARE(f.requestsTo("/api/users/sign_out").size(), 1);
    QVERIFY(!f.secure->entries.contains("Auth/Token"));
    QVERIFY(Auth::Instance().authToken().isEmpty());
    QVERIFY(!ApplicationController::user());
    QCOMPARE(answered, 2); // each caller heard its failure, once

    // Signed in again, the new main controller ends the next session.
    f.server->setReply("/api/users/authenticate", TestHttpServer::Reply::json(AppFixture::userJson(5, "again")));
    f.server->setReply("/api/users/sign_out", TestHttpServer::Reply::json("{}"));
    // The address alone is enough here, because the server accepts it straight away and no
    // password dialog comes up.
    AppFixture::type(f.emailField(), "ann@example.org");
    QVERIFY(f.waitFor([this] { return f.boardShown(); }));
    AppController *secondRoot = f.root();
    AuthEvent logout(AuthEvent::LOGOUT);
    // With this flag set the sign-out brings the "Logged Out" alert, which raises the count from
    // one to two. The tests below that send the event without it leave it unset.
    logout.resignin = true;
    secondRoot->dispatchEvent(logout);
    QVERIFY(f.waitFor([&] { return f.root() != secondRoot && f.signInShown(); }));
    QCOMPARE(f.alertsTitled("Logged Out"), 2);
}

// The settings dialog's sign-out comes without the "Logged Out" alert;
// closing the dialog keeps the session.
void TestMainController::signOutFromTheSettingsShowsNoAlert()
{
    signIn();
    AppController *firstRoot = f.root();
    const auto board = f.mainView()->storiesForm();
    // The button must lie within the screen's width, or the tap below would miss it.
    QVERIFY(board->settingsButton()->x() + board->settingsButton()->componentWidth() <= AppFixture::WIDTH);
    f.tap(board->settingsButton());
    QVERIFY(f.waitFor([&] { return board->settingsModal() && board->settingsModal()->stage(); }));
    f.settle(500);
    f.tap(board->settingsModal()->closeButton());
    f.settle(600);
    // The same root object means that the tree was not rebuilt. A changed pointer is how these
    // tests recognize the end of a session.
    QCOMPARE(f.root(), firstRoot);
    QVERIFY(f.requestsTo("/api/users/sign_out").isEmpty());
    f.tap(board->settingsButton());
    f.settle(500);
    // The dialog is asked for again after the second tap, not kept from the first, because the
    // first one has been closed.
    f.tap(board->settingsModal()->logoutButton());
    QVERIFY(f.waitFor([&] { return f.root() != firstRoot && f.signInShown(); }));
    QCOMPARE(f.alertsTitled("Logged Out"), 0);
    QCOMPARE(f.requestsTo("/api/users/sign_out").size(), 1);
    // The request still carries the stored token, so it must be made before the token is
    // forgotten.
    QCOMPARE(f.requestsTo("/api/users/sign_out").front().header("X-AUTH-TOKEN"), QByteArray("session"));
}

// The session ends with a kest open: the editor is disposed with the old
// tree and nothing of it reaches the new one.
void TestMainController::signOutWhileAKestIsOpen()
{
    signIn();
    openStory12();
    // Weak pointers observe the old tree without keeping it alive, so their expiry proves that
    // nothing else still holds the editor or its controller.
    std::weak_ptr<EditorController> editor = f.main()->editorController();
    std::weak_ptr<MainController> oldMain = f.root()->mainController;
    AppController *firstRoot = f.root();
    firstRoot->dispatchEvent(AuthEvent(AuthEvent::LOGOUT));
    QVERIFY(f.waitFor([&] { return f.root() != firstRoot && f.signInShown(); }));
    f.settle(10);
    QVERIFY(editor.expired());
    QVERIFY(oldMain.expired());
    QVERIFY(!f.main()->isEditing());
}

// A kest still loading when the session ends never opens: its late frames
// find no controller to hand it to.
void TestMainController::signOutWhileAKestIsLoading()
{
    signIn();
    TestHttpServer::Reply slowFrames = TestHttpServer::Reply::json(framesJson());
    slowFrames.delayMs = 300;
    f.server->setReply("/api/stories/12/frames", slowFrames);
    f.hub->deliver(QUrl("kestro://stories/12"));
    // Waits until the frames request has reached the server, so that its answer is truly pending
    // when the session ends.
    QVERIFY(f.waitFor([this] { return !f.requestsTo("/api/stories/12/frames").isEmpty(); }));
    AppController *firstRoot = f.root();
    firstRoot->dispatchEvent(AuthEvent(AuthEvent::LOGOUT));
    QVERIFY(f.waitFor([&] { return f.root() != firstRoot && f.signInShown(); }));
    // 600 ms outlasts the 300 ms delay, so the late frames have come in by now and had their
    // chance to open something.
    f.settle(600);
    QVERIFY(!f.main()->isEditing());
    // The fake factory was set on the old main controller, so this covers an editor opened there,
    // while the check before it covers the new one.
    QVERIFY(editorViews.empty());
    QVERIFY(tips().isEmpty());
}

// The class is declared in a source file, so the code moc generates for Q_OBJECT has to be
// included below, after the full declaration.
QTEST_MAIN(TestMainController)
#include "tst_maincontroller.moc"
