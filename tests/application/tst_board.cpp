/*
 * Drives the whole signed-in board through taps, drags and events, and checks both what is on the
 * stage and which requests reached the test server. A test first sets the server's replies, then
 * signs in and waits for the tiles, since signing in sends the first page request. Animations and
 * timeouts run on the fixture's clock, which the tests advance by hand, while replies arrive over
 * a real network connection; that is why waitFor and realWait are used beside settle and advance.
 * Most checks that something does not happen are made after such a wait.
 */
#include "BoardFixture.h"

#include "application/controllers/KestroEditorController.h"
#include "application/models/Render.h"
#include "application/views/EmptyView.h"
#include "application/views/modals/SettingsModal.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Tips.h"
#include "drawinglib/application/views/forms/ToggleSliderView.h"
#include "applib/events/FormEvent.h"
#include "drawinglib/events/EditorEvent.h"
#include "events/AppEvent.h"
#include "platform/display/TextField.h"
#include "support/ReferenceImages.h"

using namespace kestro;

// The story board against the recording test server: its pages, the cork
// board, the tiles' requests on the main controller, the render chooser and
// the hand-off to the viewer.
class TestBoard : public QObject {
    Q_OBJECT
    BoardFixture b;
    // Another name for the fixture's own member, so b and f act on the same server, clock and
    // stage. It is bound to b, which is declared before it.
    AppFixture &f = b.f;

    // Looks only at the board's direct children and returns the tip texts in child order, so an
    // empty list means that no tip is up.
    QStringList boardTips() const
    {
        QStringList out;
        for (const auto &child : b.board()->children())
            if (auto tip = std::dynamic_pointer_cast<HelperTipForm>(child))
                out << tip->textField()->text();
        return out;
    }
    // A drag up the board by the given distance, through the stage.
    void scrollBy(double distance)
    {
        // The drag goes in ten moves 16 ms apart: for a distance of 600 the pointer climbs 60
        // units a step, from y 1100 to 500. The release repeats the last point, and the 800 ms
        // after it give the list time to come to rest.
        const QPointF from(375, 1100);
        f.stage->handlePointer(Stage::Pointer::Press, 0, from);
        for (int i = 1; i <= 10; ++i) {
            f.clock->advance(16);
            f.stage->handlePointer(Stage::Pointer::Move, 0, from - QPointF(0, distance * i / 10));
        }
        f.stage->handlePointer(Stage::Pointer::Release, 0, from - QPointF(0, distance));
        f.settle(800);
    }
    // The chooser's action, tapped after the given kind's button.
    void chooseRender(const QString &kind)
    {
        ToggleSliderView *chooser = b.board()->renderChooser();
        QVERIFY(chooser && chooser->stage());
        // Gif is already chosen when the chooser opens, so only another kind needs its button
        // tapped.
        if (kind != QLatin1String("Gif"))
            f.tap(chooser->findButton(kind));
        f.tap(chooser->actionButton());
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around every data row as well as every test, so each row
    // starts with its own fixture state.
    void init() { b.setUp(); }
    void cleanup() { b.tearDown(); }

    void pagesOfEighteen();
    void emptyBoardShowsTheAddTipOnce_data();
    void emptyBoardShowsTheAddTipOnce();
    void gridAndCorkBoard_data();
    void gridAndCorkBoard();
    void tileTapOpensItsRender();
    void addAndTutorialStartANewKest();
    void editAndDuplicateWorkOnCopies();
    void deleteDropsTheTileAndReportsFailure_data();
    void deleteDropsTheTileAndReportsFailure();
    void renderHandOff_data();
    void renderHandOff();
    void handOffKeepsItsKestWhenATileIsTapped();
    void failedRenderCreationOpensNothing();
    void lateFirstPageOfAnOldLoadIsDropped();
    void looksRight();
};

// Pages of 18 as the user scrolls; the end of the kests appends the empty cell.
void TestBoard::pagesOfEighteen()
{
    QList<QByteArray> first, second;
    for (int id = 1; id <= 18; ++id)
        first << b.storyJson(id);
    for (int id = 19; id <= 21; ++id)
        second << b.storyJson(id);
    // The two queued replies answer the first two page requests in turn; the standing reply set
    // after them answers later ones with an empty page. The total of 21 is the same in all three.
    f.server->queueReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page(first, 21)));
    f.server->queueReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page(second, 21)));
    f.server->setReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page({}, 21)));
    // Marked as seen before signing in, so that the check for no tips at the end is not upset by
    // the add tip.
    Tips::Instance().seen(StoriesForm::ADD_TIP_ID);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.list()->rowCount() == 18; }));
    const auto pages = f.requestsTo("/api/users/5/stories");
    QCOMPARE(pages.size(), 1);
    QCOMPARE(BoardFixture::fields(pages[0]), (QMap<QString, QString>{{"page", "1"}, {"per", "18"}}));
    QVERIFY(b.board()->addButton());

    // Scrolling on asks for page 2, then page 3, which is empty: one empty
    // cell after the last tile.
    for (int i = 0; i < 6 && b.list()->rowCount() < 22; ++i)
        scrollBy(600);
    QVERIFY(f.waitFor([this] { return b.list()->rowCount() == 22; }));
    // Three requests for 21 kests: the empty third page is what ends the paging, and no fourth
    // request follows it.
    QCOMPARE(f.requestsTo("/api/users/5/stories").size(), 3);
    QCOMPARE(BoardFixture::fields(f.requestsTo("/api/users/5/stories")[1]).value("page"), QStringLiteral("2"));
    QCOMPARE(BoardFixture::fields(f.requestsTo("/api/users/5/stories")[2]).value("page"), QStringLiteral("3"));
    // Rows count from 0, so the 21 tiles take rows 0 to 20 and the empty cell is row 21.
    BaseItemRenderer *last = b.list()->getItemRendererAt(21);
    QVERIFY(dynamic_cast<EmptyView *>(last->view().get()));
    QVERIFY(boardTips().isEmpty());
}

void TestBoard::emptyBoardShowsTheAddTipOnce_data()
{
    QTest::addColumn<bool>("seenBefore");
    QTest::newRow("first run") << false;
    QTest::newRow("seen before") << true;
}

void TestBoard::emptyBoardShowsTheAddTipOnce()
{
    QFETCH(bool, seenBefore);
    f.server->setReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page({})));
    if (seenBefore)
        Tips::Instance().seen(StoriesForm::ADD_TIP_ID);
    b.signIn();
    // Without kests the one row is the empty cell itself.
    QVERIFY(f.waitFor([this] { return b.list()->rowCount() == 1; }));
    QVERIFY(dynamic_cast<EmptyView *>(b.list()->getItemRendererAt(0)->view().get()));
    QVERIFY(b.board()->addButton() && b.board()->addButton()->visible());
    QVERIFY(!b.board()->loadingForm());
    // Holds in both rows of the data: on a first run the tip is marked while it is still on show,
    // not when it goes away.
    QVERIFY(Tips::Instance().hasSeen(StoriesForm::ADD_TIP_ID));
    QCOMPARE(boardTips(), seenBefore ? QStringList() : QStringList{StoriesForm::ADD_TIP});
    if (!seenBefore) {
        // Not blocking: the board stays shown under it, for 15 seconds.
        QVERIFY(b.board()->list()->visible());
        // The first wait stops a second before the tip's time is up, the next goes 1.5 seconds
        // past it, so the tip is caught both still standing and gone.
        f.settle(StoriesForm::ADD_TIP_MS - 1000);
        QCOMPARE(boardTips().size(), 1);
        f.settle(2500);
        QVERIFY(boardTips().isEmpty());
    }
    // A reload of the empty board shows it no more.
    b.board()->refresh();
    // The row count is 1 before the reload too, so the second request has to be awaited as well.
    // The short settle after it gives a wrongly shown tip time to appear.
    QVERIFY(f.waitFor([this] { return f.requestsTo("/api/users/5/stories").size() == 2 && b.list()->rowCount() == 1; }));
    f.settle(50);
    QVERIFY(boardTips().isEmpty());
}

void TestBoard::gridAndCorkBoard_data()
{
    QTest::addColumn<int>("kests");
    QTest::addColumn<int>("copies");
    QTest::newRow("one kest") << 1 << 2;
    QTest::newRow("five kests") << 5 << 3;
    QTest::newRow("nine kests") << 9 << 5;
}

void TestBoard::gridAndCorkBoard()
{
    QFETCH(int, kests);
    QFETCH(int, copies);
    b.serveStories(kests);
    b.signIn();
    QVERIFY(f.waitFor([&] { return b.tilesShown(kests); }));
    // The expected numbers in this test are for a board 750 wide; another width needs new ones.
    const StoriesForm::Grid grid = StoriesForm::gridFor(750);
    QCOMPARE(grid.columnWidth, 299.0);
    QCOMPARE(grid.rowHeight, 299.0);
    // The tile's picture area sits at the margins, two to a row; its own box is 5 % larger.
    for (int i = 0; i < kests; ++i) {
        StoryView *tile = b.tile(i);
        const QPointF origin = tile->tile()->localToGlobal(QPointF(0, 0)) - b.list()->localToGlobal(QPointF(0, 0));
        // The fixture's random numbers are 0.5: no tilt, an offset of less than a unit.
        const double offset = std::floor(0.05 * 313) - 0.05 * 313;
        QCOMPARE(tile->tile()->rotation(), 0.0);
        // The remainder picks the column and the whole division the row. For i = 3 that is column
        // 1 and row 1: x is 37.5 + 374 - 0.65 = 410.85 and y is 75 + 416.5 - 0.65 = 490.85.
        QCOMPARE(origin.x(), 37.5 + (i % 2) * (299 + 75) + offset);
        QCOMPARE(origin.y(), 75 + (i / 2) * (299 + 117.5) + offset);
        QCOMPARE(tile->tile()->componentWidth(), 313.0);
        QCOMPARE(tile->name(), QString::number(i + 1));
    }
    // Copies of the cork board under every row, edge to edge from half a board above the first.
    UIComponent *cork = b.board()->corkBoard();
    QVERIFY(cork);
    QCOMPARE(cork->numChildren(), copies);
    // Child 0 is drawn first, so the cork stays behind the tiles in the same content.
    QCOMPARE(b.list()->content()->getChildIndex(cork), 0);
    // 1920 * 750 / 1280 is exactly 1125, so each copy is square here. It runs from x -225 to 900
    // and so reaches past both sides of the 750 wide board, and copy 1 starts 1125 below copy 0.
    const double height = std::floor(1920 * 750 / 1280.0);
    for (int i = 0; i < copies; ++i) {
        const DisplayObject *copy = cork->getChildByName(QStringLiteral("image.%1").arg(i));
        QVERIFY(copy);
        QCOMPARE(copy->x(), -0.3 * 750);
        QCOMPARE(copy->y(), i * height - std::floor(b.board()->viewHeight() / 2));
        QCOMPARE(copy->width(), 1125.0);
        QCOMPARE(copy->height(), height);
    }
    // The last row's labels scroll fully into view.
    const double lastLabel = b.tile(kests - 1)->labelBox()->getBounds(b.list()->content()).bottom();
    QVERIFY(b.list()->contentHeight() >= lastLabel);
}

void TestBoard::tileTapOpensItsRender()
{
    b.serveStories(3);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(3); }));
    // Tiles count from 0 while the served ids start at 1, so tile 1 is kest 2.
    f.tap(b.tile(1)->border());
    QVERIFY(b.viewer());
    QCOMPARE(b.viewer()->storyID(), QStringLiteral("2"));
    // A tap names only the kest, so the viewer opens without a render uid and says "Loading...";
    // after the chooser it opens with a uid and says "Generating...", as renderHandOff checks.
    QCOMPARE(b.viewer()->renderUid(), QString());
    QCOMPARE(b.viewer()->label(), QStringLiteral("Loading..."));
    QCOMPARE(b.board()->currentStoryID(), QStringLiteral("2"));
    // The viewer slides up over everything, on the root view.
    QCOMPARE(b.viewer()->parent(), static_cast<DisplayObjectContainer *>(f.root()->view().get()));
}

void TestBoard::addAndTutorialStartANewKest()
{
    b.serveStories(1);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(1); }));
    f.tap(b.board()->addButton());
    QVERIFY(f.main()->isEditing());
    // An empty id marks a kest that the server does not know yet.
    QCOMPARE(f.main()->editorController()->story()->id(), QString());
    EditorEvent cancel(EditorEvent::CANCEL);
    f.main()->editorController()->dispatchEvent(cancel);
    f.settle(10);
    QVERIFY(!f.main()->isEditing());

    // Set beforehand so that the walk-through running below proves that the button cleared the
    // mark, and not merely that it was never set.
    Tips::Instance().seen(SettingsModal::TUTORIAL_TIP_ID);
    f.tap(b.board()->settingsButton());
    QVERIFY(f.waitFor([this] { return b.board()->settingsModal() && b.board()->settingsModal()->stage(); }));
    // Being on the stage is not enough for the tap: the modal's fields come later, so their delay
    // is run off first.
    f.settle(SettingsModal::SHOW_FIELDS_MS + 10);
    f.tap(b.board()->settingsModal()->tutorialButton());
    // The mark was taken away, so the new kest it opens runs the walk-through, which marks it again.
    QVERIFY(f.main()->isEditing());
    auto editor = std::dynamic_pointer_cast<KestroEditorController>(f.main()->editorController());
    QVERIFY(editor && editor->tutorialRunning());
    QVERIFY(Tips::Instance().hasSeen(SettingsModal::TUTORIAL_TIP_ID));
}

// A duplicate and an edit hand the editor copies: the cached kest keeps its
// id and creator, so a later edit still opens kest 12 itself.
void TestBoard::editAndDuplicateWorkOnCopies()
{
    // One kest, with ids starting at 12.
    b.serveStories(1, 12);
    f.server->setReply("/api/stories/12", TestHttpServer::Reply::json(b.storyJson(12)));
    f.server->setReply("/api/stories/12/frames", TestHttpServer::Reply::json(BoardFixture::framesJson()));
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(1); }));
    const Value cached = Cache::Instance().getItem("Story", "12");
    const auto story = cached.objectAs<Story>();
    QVERIFY(story);

    AppEvent duplicate(AppEvent::DUPLICATE_STORY);
    duplicate.story = story;
    f.main()->dispatchEvent(duplicate);
    QVERIFY(f.waitFor([this] { return f.main()->isEditing(); }));
    const auto copy = f.main()->editorController()->story();
    QCOMPARE(copy->id(), QString());
    // The link back to kest 12 is kept as the parent, while the empty id makes the copy a new
    // kest.
    QCOMPARE(copy->parentID(), QStringLiteral("12"));
    QVERIFY(copy.get() != story.get());
    QCOMPARE(story->id(), QStringLiteral("12"));
    QCOMPARE(story->userID(), QStringLiteral("5"));
    // The first editor has to be closed here, or the wait after the edit event would be met at
    // once by the duplicate's editor.
    EditorEvent cancel(EditorEvent::CANCEL);
    f.main()->editorController()->dispatchEvent(cancel);
    f.settle(10);

    FormEvent edit(FormEvent::SELECT);
    edit.name = QStringLiteral("Edit");
    edit.value = QStringLiteral("12");
    f.main()->dispatchEvent(edit);
    QVERIFY(f.waitFor([this] { return f.main()->isEditing(); }));
    const auto edited = f.main()->editorController()->story();
    QCOMPARE(edited->id(), QStringLiteral("12"));
    // An edit keeps the id and sets no parent, the reverse of a duplicate, yet it too gets an
    // object of its own.
    QCOMPARE(edited->parentID(), QString());
    QVERIFY(edited.get() != story.get());
    // The edit took the memory copy: no second fetch of the kest.
    QCOMPARE(f.requestsTo("/api/stories/12").size(), 0);
}

void TestBoard::deleteDropsTheTileAndReportsFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted") << 200 << true;
    QTest::newRow("refused") << 403 << false;
    QTest::newRow("not found") << 404 << false;
    QTest::newRow("server error") << 500 << false;
}

void TestBoard::deleteDropsTheTileAndReportsFailure()
{
    QFETCH(int, status);
    QFETCH(bool, deleted);
    b.serveStories(3);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(3); }));
    TestHttpServer::Reply answer = TestHttpServer::Reply::json("{}", status);
    // Holds the answer back for a while, so that the drop can be seen to start without it.
    answer.delayMs = 50;
    f.server->setReply("/api/stories/2", answer);
    StoryView *tile = b.tile(1);
    const double restingY = tile->tile()->y();
    AppEvent remove(AppEvent::DELETE_STORY);
    remove.id = QStringLiteral("2");
    f.main()->dispatchEvent(remove);
    // The tile drops at once, before the server answers: down, turned, then hidden.
    f.clock->advance(1);
    // The request crosses the network on its own time, so at this point it may or may not have
    // arrived; if it has, it must be the DELETE.
    QVERIFY(f.requestsTo("/api/stories/2").isEmpty() || f.requestsTo("/api/stories/2").front().method == "DELETE");
    f.clock->advance(StoryView::DROP_MS + 50);
    // The drop ends four tile heights down, at 4 * 313 = 1252.
    QCOMPARE(tile->tile()->y(), 4 * 313.0);
    QVERIFY(tile->tile()->y() > restingY);
    QVERIFY(f.waitFor([this] { return f.requestsTo("/api/stories/2").size() == 1; }));
    QCOMPARE(f.requestsTo("/api/stories/2").front().method, QByteArray("DELETE"));
    // A refused delete makes the board load again, which shows as a second request for the first
    // page.
    if (!deleted)
        QVERIFY(f.waitFor([this] { return f.requestsTo("/api/users/5/stories").size() == 2; }));
    // Real time, because a reload that should not happen would come over the network. Counting
    // afterwards catches one after a success, and a second one after a failure.
    b.realWait(300);
    const int pages = int(f.requestsTo("/api/users/5/stories").size());
    QCOMPARE(pages, deleted ? 1 : 2);
    QCOMPARE(boardTips().contains(StoriesForm::DELETE_FAILED), !deleted);
    if (deleted) {
        f.settle(StoryView::DROP_HIDE_MS);
        // The cell keeps its place until the next reload.
        QCOMPARE(b.list()->rowCount(), 3);
        QVERIFY(!tile->tile()->visible());
    } else {
        // The server still lists all three kests, so the reload brings the dropped tile back.
        QVERIFY(f.waitFor([this] { return b.tilesShown(3); }));
    }
}

// createdStatus is the status in the reply that creates the render. With 0 an update to the server
// has to follow once the uploader waits; with 3 the render is already done and none may be sent.
void TestBoard::renderHandOff_data()
{
    QTest::addColumn<int>("createdStatus");
    QTest::addColumn<bool>("uploading");
    QTest::addColumn<QString>("kind");
    QTest::newRow("uploader waiting") << 0 << false << "Gif";
    QTest::newRow("uploader working, then waiting") << 0 << true << "Gif";
    QTest::newRow("poster") << 0 << false << "Poster";
    QTest::newRow("done at once") << 3 << false << "Gif";
}

// After a publish: the chooser over the reloading board; its answer creates
// the render, marks it ready once the uploader waits (never one already
// done), and opens the viewer at once.
void TestBoard::renderHandOff()
{
    QFETCH(int, createdStatus);
    QFETCH(bool, uploading);
    QFETCH(QString, kind);
    b.serveStories(2, 12);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(2); }));
    const QString type = kind == QLatin1String("Gif") ? QStringLiteral("gif") : QStringLiteral("poster");
    // The path with the closing slash creates a render, while the one ending in the uid serves
    // both the viewer's polls and the status update.
    f.server->setReply("/api/stories/12/renders/",
                       TestHttpServer::Reply::json(b.renderJson("ab12", 12, createdStatus, type)));
    f.server->setReply("/api/stories/12/renders/ab12", TestHttpServer::Reply::json(b.renderJson("ab12", 12, 1, type)));
    f.server->setReply("/api/stories/12", TestHttpServer::Reply::json(b.storyJson(12)));
    // Set before the chooser is answered, as the uploader's state decides whether the update may
    // go out.
    b.uploader->value = uploading ? IFrameUploadStatus::WORKING : IFrameUploadStatus::WAITING;

    b.board()->refresh("12");
    QVERIFY(b.board()->renderChooser());
    QCOMPARE(b.board()->renderChooser()->chosenKind(), QStringLiteral("Gif"));
    // The delay offered first is "20", and the untouched slider sends that same value in the gif
    // request below.
    QCOMPARE(b.board()->renderChooser()->sliderValueId().toString(), QStringLiteral("20"));
    chooseRender(kind);
    QVERIFY(f.waitFor([this] { return !b.viewers().empty(); }));
    const auto created = f.requestsTo("/api/stories/12/renders/");
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0].method, QByteArray("POST"));
    // The two kinds send different second fields: a gif its delay, a poster its number of columns.
    // Comparing the whole map also rules out extra fields.
    QMap<QString, QString> expected{{"render[render_type]", type}};
    if (type == QLatin1String("gif"))
        expected.insert("render[delay]", "20");
    else
        expected.insert("render[num_columns]", "1");
    QCOMPARE(BoardFixture::fields(created[0]), expected);
    QCOMPARE(b.viewer()->storyID(), QStringLiteral("12"));
    QCOMPARE(b.viewer()->renderUid(), QStringLiteral("ab12"));
    QCOMPARE(b.viewer()->label(), QStringLiteral("Generating..."));

    // Polls and updates go to the same path, so only the method tells them apart.
    const auto puts = [this] {
        QList<TestHttpServer::Request> out;
        for (const auto &r : f.requestsTo("/api/stories/12/renders/ab12"))
            if (r.method == "PUT")
                out << r;
        return out;
    };
    // Gives a wrongly sent update time to show up before its absence is checked for a render that
    // is done.
    f.settle(300);
    if (createdStatus == 3) {
        QVERIFY(puts().isEmpty());
        return;
    }
    if (uploading) {
        // Still sending frames: the update waits, the viewer is already polling.
        f.settle(500);
        QVERIFY(puts().isEmpty());
        // The poll's request is on its way over the network, not on the clock.
        QVERIFY(f.waitFor([&] { return !f.requestsTo("/api/stories/12/renders/ab12").isEmpty(); }));
        QVERIFY(puts().isEmpty());
        // Only this change lets the update out; the test alters nothing else between the check for
        // no PUT and the wait for one.
        b.uploader->value = IFrameUploadStatus::WAITING;
    }
    QVERIFY(f.waitFor([&] { return puts().size() == 1; }));
    QCOMPARE(BoardFixture::fields(puts()[0]), (QMap<QString, QString>{{"render[status]", "1"}}));
    // The uploader goes on waiting, so this makes sure that the update is sent once and not again
    // at each look.
    f.settle(300);
    QCOMPARE(puts().size(), 1);
}

// The chooser answered for kest 12; a tile tapped before the render is
// created (and while the uploader works) changes nothing of the hand-off.
void TestBoard::handOffKeepsItsKestWhenATileIsTapped()
{
    b.serveStories(2, 12);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(2); }));
    TestHttpServer::Reply slow = TestHttpServer::Reply::json(b.renderJson("ab12", 12, 0));
    // Leaves time to tap another tile between the request for the render and its reply.
    slow.delayMs = 300;
    f.server->setReply("/api/stories/12/renders/", slow);
    b.uploader->value = IFrameUploadStatus::WORKING;
    b.board()->refresh("12");
    chooseRender("Gif");
    // The chooser must be off the board and the reload finished before the tap, so that it lands
    // on a tile.
    QVERIFY(f.waitFor([this] { return b.board()->renderChooser()->parent() == nullptr && b.tilesShown(2); }));
    f.tap(b.tile(1)->border());
    QCOMPARE(b.board()->currentStoryID(), QStringLiteral("13"));
    QVERIFY(f.waitFor([this] { return b.viewers().size() == 2; }));
    // The viewers come in the order they were opened: kest 13 at the tap, then kest 12 when the
    // slow reply arrives.
    QCOMPARE(b.viewers()[0]->storyID(), QStringLiteral("13"));
    QCOMPARE(b.viewers()[1]->storyID(), QStringLiteral("12"));
    QCOMPARE(b.viewers()[1]->renderUid(), QStringLiteral("ab12"));
    b.uploader->value = IFrameUploadStatus::WAITING;
    QVERIFY(f.waitFor([this] {
        for (const auto &r : f.requestsTo("/api/stories/12/renders/ab12"))
            if (r.method == "PUT")
                return true;
        return false;
    }));
    // Goes through every request the server got, so an update sent to the tapped kest 13 is found
    // whatever its render uid.
    for (const auto &r : f.server->requests())
        QVERIFY2(!(r.method == "PUT" && r.path().startsWith("/api/stories/13")), r.target.constData());
}

void TestBoard::failedRenderCreationOpensNothing()
{
    b.serveStories(1, 12);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(1); }));
    f.server->setReply("/api/stories/12/renders/", TestHttpServer::Reply::json("{}", 422));
    b.board()->refresh("12");
    chooseRender("Gif");
    QVERIFY(f.waitFor([this] { return f.requestsTo("/api/stories/12/renders/").size() == 1; }));
    // The request has been counted by now but its reply may still be under way; the pause gives a
    // viewer the chance to open by mistake.
    f.settle(300);
    QVERIFY(b.viewers().empty());
    // The chooser goes away even though no render was made.
    QVERIFY(!b.board()->renderChooser()->parent());
}

// A reload while a page is on its way: the old page is not appended.
void TestBoard::lateFirstPageOfAnOldLoadIsDropped()
{
    b.serveStories(2);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(2); }));
    TestHttpServer::Reply slow = TestHttpServer::Reply::json(BoardFixture::page({b.storyJson(1), b.storyJson(2)}));
    slow.delayMs = 200;
    // Only the first of the two reloads gets this late page; the second takes the standing reply
    // at once and is finished before it.
    f.server->queueReply("/api/users/5/stories", slow);
    b.board()->refresh();
    b.board()->refresh();
    QVERIFY(f.waitFor([this] { return f.requestsTo("/api/users/5/stories").size() == 3 && b.list()->rowCount() == 2; }));
    // Longer than the 200 ms delay, so the late page has come in by then. Appending it would make
    // 4 rows of the 2.
    b.realWait(500);
    QCOMPARE(b.list()->rowCount(), 2);
}

void TestBoard::looksRight()
{
    b.serveStories(4);
    Tips::Instance().seen(StoriesForm::ADD_TIP_ID);
    // Tilted and shifted as a real board is, the same on every run.
    double seed = 0.13;
    // Takes the place of the fixture's fixed 0.5 and has to be set before signing in, as the tiles
    // use it when they are laid out. The first value is 0.13 * 7.31 + 0.17 = 1.1203, of which
    // 0.1203 is kept, so the numbers stay from 0 to below 1.
    StoryView::setRandomSource([&seed] {
        seed = std::fmod(seed * 7.31 + 0.17, 1.0);
        return seed;
    });
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(4); }));
    const QImage shot = b.settledShot();
    const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/application/data/board.png"));
    QVERIFY(!reference.isNull());
    // Fewer than 800 differing pixels are let through, so small drawing differences do not fail
    // the test.
    QVERIFY(ReferenceImages::differingPixels(shot, reference) < 800);
}

// Unlike the model tests this one needs a GUI application object, as it draws the board and
// compares images.
QTEST_MAIN(TestBoard)
#include "tst_board.moc"
