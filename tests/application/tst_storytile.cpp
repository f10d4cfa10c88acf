/*
 * Checks StoryView tiles as the board builds them: date text, random placement, the repeated
 * asking for a missing picture, fitting, taps and the press look. Apart from the date texts, which
 * are a plain function call, a test gives the recording server its replies, signs in, waits until
 * the tile stands or is shown, and then reads the view. Replies and the random source have to be
 * in place before the step that builds the tile. Waits are measured on the fixture's clock, not
 * the machine's.
 */
#include "BoardFixture.h"

#include "applib/application/views/controls/AppButton.h"
#include "platform/display/Bitmap.h"
#include "platform/display/MouseEvent.h"

#include <QLocale>

using namespace kestro;

// One kest on the board: its date, its placement, its picture (asked again
// while the server has none), its looks under the finger and what a tap asks.
class TestStoryTile : public QObject {
    Q_OBJECT
    BoardFixture b;
    // A shorthand for the fixture inside b. It is declared after b because members are built in
    // that order and the reference binds to a part of it.
    AppFixture &f = b.f;

    // Selects by path, so the list requests to /api/users/5/stories stay out and what is left is
    // the asking for this one kest.
    QList<TestHttpServer::Request> forcedFetches(int id) const
    {
        return f.requestsTo(QByteArray("/api/stories/") + QByteArray::number(id));
    }

private Q_SLOTS:
    void init() { b.setUp(); }
    void cleanup()
    {
        // The default locale belongs to the whole process and a German row changes it. Resetting
        // it here also covers a row that fails, since a failed QCOMPARE leaves the test function
        // at once.
        QLocale::setDefault(QLocale::c());
        b.tearDown();
    }

    void dates_data();
    void dates();
    void placement_data();
    void placement();
    void missingPictureIsAskedForEachSecond();
    void refetchEndsWithTheTileOrTheKest_data();
    void refetchEndsWithTheTileOrTheKest();
    void pictureFromMemoryShowsAtOnce();
    void tapsOnlyOnceShown();
    void pictureIsLetterboxed_data();
    void pictureIsLetterboxed();
    void pressLook();
};

void TestStoryTile::dates_data()
{
    QTest::addColumn<QDateTime>("updated");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("german");
    // Now is Friday 14 June 2024, 12:00 local time.
    const QDateTime now(QDate(2024, 6, 14), QTime(12, 0));
    QTest::newRow("an hour ago") << now.addSecs(-3600) << "Friday" << false;
    // One hour inside the limit: 167 hours back is Friday 7 June, 13:00, which still reads as a
    // weekday. The next two rows show that exactly seven days already gives the date, so the
    // weekday range ends just before that.
    QTest::newRow("six days 23 hours") << now.addSecs(-(6 * 24 + 23) * 3600) << "Friday" << false;
    QTest::newRow("seven days and a minute") << now.addSecs(-7 * 24 * 3600 - 60) << "June 7th" << false;
    QTest::newRow("seven days") << now.addDays(-7) << "June 7th" << false;
    // Three days back, so the weekday wins over the ordinal. The 11th has to come from an older
    // year, as in the next row, to show its "th"; the year itself is not part of the text.
    QTest::newRow("11th") << QDateTime(QDate(2024, 6, 1).addDays(10), QTime(9, 0)) << "Tuesday" << false;
    QTest::newRow("June 11th last year") << QDateTime(QDate(2023, 6, 11), QTime(9, 0)) << "June 11th" << false;
    QTest::newRow("21st") << QDateTime(QDate(2024, 5, 21), QTime(9, 0)) << "May 21st" << false;
    QTest::newRow("2nd") << QDateTime(QDate(2024, 6, 2), QTime(9, 0)) << "June 2nd" << false;
    QTest::newRow("23rd") << QDateTime(QDate(2024, 4, 23), QTime(9, 0)) << "April 23rd" << false;
    // 12 and 13 take "th" although 2 and 3 take "nd" and "rd"; the rows for the 2nd, 22nd and 23rd
    // hold the other side of that rule.
    QTest::newRow("12th") << QDateTime(QDate(2024, 1, 12), QTime(9, 0)) << "January 12th" << false;
    QTest::newRow("13th") << QDateTime(QDate(2023, 12, 13), QTime(9, 0)) << "December 13th" << false;
    QTest::newRow("31st") << QDateTime(QDate(2024, 5, 31), QTime(9, 0)) << "May 31st" << false;
    QTest::newRow("22nd, German locale") << QDateTime(QDate(2024, 3, 22), QTime(9, 0)) << "March 22nd" << true;
    QTest::newRow("weekday, German locale") << now.addDays(-2) << "Wednesday" << true;
    QTest::newRow("invalid") << QDateTime() << "" << false;
}

void TestStoryTile::dates()
{
    QFETCH(QDateTime, updated);
    QFETCH(QString, text);
    QFETCH(bool, german);
    // Month and weekday names stay English whatever the default locale is, so the German rows
    // expect the same kind of text.
    if (german)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Has to be the same moment as in dates_data, because the rows are computed from it. Passing
    // it in keeps the result independent of the day the test runs.
    const QDateTime now(QDate(2024, 6, 14), QTime(12, 0));
    QCOMPARE(StoryView::dateText(updated, now), text);
}

void TestStoryTile::placement_data()
{
    QTest::addColumn<double>("random");
    QTest::addColumn<double>("tilt");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("tack");
    // The offset is a whole number of units from a tenth of the tile, less a twentieth of it. For
    // 313 that is floor(random * 31.3) - 15.65: -15.65 at 0, 15 - 15.65 = -0.65 at 0.5, and 31 -
    // 15.65 = 15.35 at 0.99999. The tilt at that top value is 5, not 6.
    const double tile = 313;
    QTest::newRow("lowest") << 0.0 << -6.0 << -0.05 * tile << "Tack1";
    QTest::newRow("middle") << 0.5 << 0.0 << std::floor(0.05 * tile) - 0.05 * tile << "Tack2";
    QTest::newRow("highest") << 0.99999 << 5.0 << std::floor(0.99999 * 0.1 * tile) - 0.05 * tile << "Tack3";
}

void TestStoryTile::placement()
{
    QFETCH(double, random);
    QFETCH(double, tilt);
    QFETCH(double, offset);
    QFETCH(QString, tack);
    // Set before signing in, because the placement is drawn while the tile is built. The source
    // gives the same number at every draw, so one value settles the tilt, both offsets and the
    // tack, and x and y share one expected offset.
    StoryView::setRandomSource([random] { return random; });
    b.serveStories(1);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(1); }));
    StoryView *view = b.tile(0);
    QCOMPARE(view->tile()->rotation(), tilt);
    QCOMPARE(view->tile()->x(), 37.5 + offset);
    QCOMPARE(view->tile()->y(), 75 + offset);
    QCOMPARE(view->tackName(), tack);
    QCOMPARE(view->tack()->name(), tack);
    // The tack stands centred across the top, a third of it above the edge.
    QCOMPARE(view->tack()->x() + view->tack()->componentWidth() / 2, 313 / 2.0);
    QCOMPARE(view->tack()->y(), -view->tack()->componentHeight() / 3);
}

void TestStoryTile::missingPictureIsAskedForEachSecond()
{
    // The list starts empty so that the tile appears only with the refresh below, which gives the
    // waiting time a known beginning.
    f.server->setReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page({})));
    f.server->setReply("/api/stories/7", TestHttpServer::Reply::json(b.storyJson(7, 5, true)));
    f.server->setReply("/pics/7.png", BoardFixture::bytesReply(BoardFixture::png(Qt::red)));
    b.signIn();
    f.server->setReply("/api/users/5/stories",
                       TestHttpServer::Reply::json(BoardFixture::page({b.storyJson(7, 5, true)})));
    b.board()->refresh();
    QVERIFY(f.waitFor([this] { return b.tile(0) != nullptr; }));
    const qint64 built = f.clock->now();
    StoryView *view = b.tile(0);
    QVERIFY(!view->isShown());
    QVERIFY(f.waitFor([this] { return forcedFetches(7).size() == 1; }));
    // A lower bound only: it shows that the tile does not ask early, not that it is punctual to
    // the millisecond.
    QVERIFY(f.clock->now() - built >= StoryView::REFETCH_MS);
    QCOMPARE(BoardFixture::fields(forcedFetches(7)[0]), (QMap<QString, QString>{}));
    QVERIFY(f.waitFor([this] { return forcedFetches(7).size() == 2; }));
    QVERIFY(f.clock->now() - built >= 2 * StoryView::REFETCH_MS);
    // The picture comes once the server has it, and the asking ends.
    f.server->setReply("/api/stories/7", TestHttpServer::Reply::json(b.storyJson(7)));
    QVERIFY(f.waitFor([view] { return view->isShown(); }));
    const int fetches = int(forcedFetches(7).size());
    // Two requests were already seen without a picture, so a third is needed to learn of it. One
    // more is allowed because another second may pass before the picture itself has loaded.
    QVERIFY(fetches >= 3 && fetches <= 4);
    f.settle(3000);
    QCOMPARE(int(forcedFetches(7).size()), fetches);
}

void TestStoryTile::refetchEndsWithTheTileOrTheKest_data()
{
    QTest::addColumn<bool>("kestGone");
    QTest::newRow("the board reloads") << false;
    QTest::newRow("the kest is gone") << true;
}

void TestStoryTile::refetchEndsWithTheTileOrTheKest()
{
    QFETCH(bool, kestGone);
    f.server->setReply("/api/users/5/stories",
                       TestHttpServer::Reply::json(BoardFixture::page({b.storyJson(7, 5, true)})));
    // In the reload row the kest still has no picture, so the tile would go on asking if nothing
    // ended it. In the other row the 404 is what ends it.
    f.server->setReply("/api/stories/7", kestGone ? TestHttpServer::Reply::json("{}", 404)
                                                  : TestHttpServer::Reply::json(b.storyJson(7, 5, true)));
    b.signIn();
    QVERIFY(f.waitFor([this] { return forcedFetches(7).size() == 1; }));
    // Held weakly so that the test does not keep the old tile alive; at the end it may be
    // destroyed or merely disposed.
    std::weak_ptr<DisplayObject> old = b.tile(0)->shared_from_this();
    if (!kestGone) {
        // The reload replaces the tile; the old one asks nothing more.
        f.server->setReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page({})));
        b.board()->refresh();
        // An empty list still has one row, but that row is no tile, so both conditions together
        // tell that the reload has come through.
        QVERIFY(f.waitFor([this] { return b.list()->rowCount() == 1 && !b.tile(0); }));
    }
    const int fetches = int(forcedFetches(7).size());
    // Answers travel in real time. They get a moment to arrive before the clock moves on by five
    // periods, so that the tile knows of the 404 before its next request would be due.
    b.realWait(300);
    f.settle(5 * StoryView::REFETCH_MS);
    QCOMPARE(int(forcedFetches(7).size()), fetches);
    if (!kestGone)
        QVERIFY(old.expired() || static_cast<StoryView *>(old.lock().get())->isDisposed());
}

// The board reloaded after a publish: pictures come from memory and the tiles
// stand whole at once.
void TestStoryTile::pictureFromMemoryShowsAtOnce()
{
    b.serveStories(2);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(2); }));
    f.server->clearRequests();
    b.board()->refresh();
    QVERIFY(f.waitFor([this] { return b.list()->rowCount() == 2 && b.tile(0); }));
    // A fixed span and not a waitFor: tiles that are whole only later than this fail the check.
    f.settle(StoryView::LATE_PICTURE_MS);
    QVERIFY(b.tilesShown(2));
    QVERIFY(b.tile(0)->tack()->visible());
    QVERIFY(b.tile(0)->labelBox()->visible());
    QVERIFY(f.requestsTo("/pics/1.png").isEmpty());
}

void TestStoryTile::tapsOnlyOnceShown()
{
    b.serveStories(1);
    TestHttpServer::Reply slow = BoardFixture::bytesReply(BoardFixture::png(Qt::blue));
    slow.delayMs = 300;
    // The delay leaves a span in which the tile is built but its picture is not there yet, and the
    // first tap falls into it.
    f.server->setReply("/pics/1.png", slow);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tile(0) != nullptr; }));
    StoryView *view = b.tile(0);
    QVERIFY(!view->border()->visible());
    // About the middle of the 313 wide tile. Converting from the tile's own coordinates takes in
    // its random tilt and offset.
    const QPointF centre = view->tile()->localToGlobal(QPointF(156, 156));
    f.stage->handlePointer(Stage::Pointer::Press, 0, centre);
    f.stage->handlePointer(Stage::Pointer::Release, 0, centre);
    QVERIFY(b.viewers().empty());
    QVERIFY(f.waitFor([view] { return view->isShown(); }));
    f.settle(500);
    // A tap where the tack stands over the picture reaches the frame.
    const QPointF onTack = view->tack()->localToGlobal(QPointF(view->tack()->componentWidth() / 2,
                                                               view->tack()->componentHeight() * 0.6));
    // The tack starts a third of its height above the edge, so a point at 0.6 of it lies about
    // 0.27 of its height below the edge, over the picture.
    f.stage->handlePointer(Stage::Pointer::Press, 0, onTack);
    f.stage->handlePointer(Stage::Pointer::Release, 0, onTack);
    QCOMPARE(int(b.viewers().size()), 1);
    QCOMPARE(b.viewer()->storyID(), QStringLiteral("1"));
}

void TestStoryTile::pictureIsLetterboxed_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSizeF>("fitted");
    QTest::newRow("square") << QSize(60, 60) << QSizeF(313, 313);
    // The longer side fills the tile and the other follows: 60 * 313 / 120 = 156.5. Small pictures
    // are enlarged too.
    QTest::newRow("wide") << QSize(120, 60) << QSizeF(313, 156.5);
    QTest::newRow("tall") << QSize(60, 120) << QSizeF(156.5, 313);
}

void TestStoryTile::pictureIsLetterboxed()
{
    QFETCH(QSize, picture);
    QFETCH(QSizeF, fitted);
    b.serveStories(1);
    f.server->setReply("/pics/1.png", BoardFixture::bytesReply(BoardFixture::png(Qt::green, picture.width(), picture.height())));
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(1); }));
    StoryView *view = b.tile(0);
    QCOMPARE(view->border()->componentWidth(), fitted.width());
    QCOMPARE(view->border()->componentHeight(), fitted.height());
    QCOMPARE(view->border()->x(), (313 - fitted.width()) / 2);
    // A wide picture leaves (313 - 156.5) / 2 = 78.25 above it, and its label box starts at 78.25
    // + 156.5 = 234.75, at the picture's lower edge and not the tile's.
    QCOMPARE(view->border()->y(), (313 - fitted.height()) / 2);
    QCOMPARE(view->picture()->width(), fitted.width());
    QCOMPARE(view->labelBox()->componentWidth(), fitted.width());
    QCOMPARE(view->labelBox()->x(), view->border()->x());
    QCOMPARE(view->labelBox()->y(), view->border()->y() + fitted.height());
}

void TestStoryTile::pressLook()
{
    b.serveStories(1);
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(1); }));
    StoryView *view = b.tile(0);
    const QPointF centre = view->tile()->localToGlobal(QPointF(156, 156));
    f.stage->handlePointer(Stage::Pointer::Press, 0, centre);
    QVERIFY(view->isPressed());
    // The finger stays down throughout: the look holds until 10 ms before PRESS_MS and is over 10
    // ms after it, so it ends by time and not by the release.
    f.settle(StoryView::PRESS_MS - 10);
    QVERIFY(view->isPressed());
    f.settle(20);
    QVERIFY(!view->isPressed());
    f.stage->handlePointer(Stage::Pointer::Release, 0, centre);
    // The finger leaving the frame ends the look at once.
    f.stage->handlePointer(Stage::Pointer::Press, 0, centre);
    QVERIFY(view->isPressed());
    f.stage->handlePointer(Stage::Pointer::Move, 0, QPointF(740, 1250));
    QVERIFY(!view->isPressed());
    f.stage->handlePointer(Stage::Pointer::Release, 0, QPointF(740, 1250));
}

QTEST_MAIN(TestStoryTile)
#include "tst_storytile.moc"
