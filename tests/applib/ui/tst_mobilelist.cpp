/*
 * Checks the scrolling list from its row holders up to whole pictures: paging, pull to refresh,
 * index arithmetic, dragging, the loading strip, layouts, caching and clipping. Rows are plain
 * records whose "view" field names a registered view type; the list gives each row a holder, and
 * the holder makes and attaches the view. The test views count their builds and disposals in
 * static or own fields, which the tests read back. Loaders are lambdas that either answer at once
 * or only note the call, which leaves the list waiting. Time passes only when a test moves the
 * fixture's clock.
 */
#include "UiFixture.h"

#include "applib/application/views/controls/LoadingTip.h"
#include "applib/application/views/controls/Spinner.h"
#include "applib/application/views/itemrenderers/BaseItemRenderer.h"
#include "applib/application/views/itemrenderers/RowViewRegistry.h"
#include "applib/application/views/lists/MobileList.h"
#include "applib/common/ICacheable.h"
#include "applib/common/IDisposable.h"
#include "applib/managers/Cache.h"
#include "platform/display/Bitmap.h"
#include "applib/events/MobileListEvent.h"
#include "applib/application/views/skins/InitialFadeScrollerSkin.h"
#include "applib/application/views/skins/InitialFadeVScrollBar.h"
#include "platform/display/TextField.h"
#include "support/ReferenceImages.h"

using namespace kestro;

namespace {

// A row view that counts how it was made and built; its height comes from the row.
class CountingRowView : public UIComponent, public IViewable, public IDisposable {
public:
    // Takes the height from the row at construction, before anything is drawn, so a view that is
    // not yet built already has one.
    explicit CountingRowView(const Value &row) : row(row)
    {
        ++made;
        const double h = row.get(QStringLiteral("height")).toNumber();
        // A row without a usable number falls back to 100, since the conversion may give NaN.
        setHeight(std::isfinite(h) ? h : 100);
    }
    void buildView() override
    {
        ++builds;
        // Cleared first, so that a second build replaces the drawing and does not add to it.
        graphics().clear();
        graphics().beginFill(quint32(row.get(QStringLiteral("colour")).toNumber()), 1);
        // Leaves 4 free on each side: a 750 x 100 row is filled over 742 x 92, which keeps
        // neighbouring rows apart in the pictures.
        graphics().drawRect(4, 4, componentWidth() - 8, componentHeight() - 8);
        graphics().endFill();
    }
    void dispose() override { ++disposals; }

    Value row;
    int builds = 0;
    // Shared by all instances, so init() sets both counts back to zero before each test.
    static inline int made = 0;
    static inline int disposals = 0;
};

// A row view that may be shown as its picture while the list pans.
class CachingRowView : public CountingRowView, public ICacheable {
public:
    explicit CachingRowView(const Value &row) : CountingRowView(row) {}
    // Agreeing to be cached is what sets this view apart; a plain CountingRowView has no such
    // interface and stays visible while the list pans.
    bool canCache() const override { return true; }
    bool refreshCache() const override { return false; }
    void refreshedCache() override { ++refreshed; }
    // Called by the list as autoHide moves its window; autoHideWindow reads the two counts.
    void showing() override { ++shown; }
    void hiding() override { ++hidden; }
    int refreshed = 0;
    int shown = 0;
    int hidden = 0;
};

// Makes count records with ids from first upwards. The colour follows the id, so makeRows(5, 5)
// gives ids 5 to 9 with the same five colours as ids 0 to 4. The "view" text must match the name
// registered in initTestCase(), or the holders stay empty.
Value makeRows(int count, int first = 0, double height = 100)
{
    static const quint32 colours[] = {0x3D7EAA, 0xE0A458, 0x7BB661, 0xC0504D, 0x8064A2};
    Value rows = Value::list();
    for (int i = 0; i < count; ++i)
        rows.push(Value::record({{QStringLiteral("view"), QStringLiteral("app.views.CountingRowView")},
                                 {QStringLiteral("id"), first + i},
                                 {QStringLiteral("height"), height},
                                 {QStringLiteral("colour"), double(colours[(first + i) % 5])}}));
    return rows;
}

} // namespace

class TestMobileList : public QObject {
    Q_OBJECT
    UiFixture f;

    // Puts a list 750 wide at y 100, so a touch at screen y 350 falls 250 down the list. It comes
    // back with no rows and with its content already showing.
    std::shared_ptr<MobileList> makeList(double height = 400, bool infinite = false, int perLoad = 5)
    {
        auto list = std::make_shared<MobileList>();
        list->setSize(750, height);
        list->setY(100);
        list->setIsInfinite(infinite);
        list->perLoad = perLoad;
        f.root->addChild(list);
        // Until this time has passed the content is invisible, which would spoil the picture
        // tests.
        f.clock->advance(MobileList::SHOW_SCROLLER_MS);
        return list;
    }
    // Null when there is no holder, no view, or a view of another type; a dynamic_cast of a null
    // pointer gives null again.
    static CountingRowView *rowView(MobileList &list, int index)
    {
        BaseItemRenderer *holder = list.getItemRendererAt(index);
        return holder ? dynamic_cast<CountingRowView *>(holder->view().get()) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Fonts::load());
        // The names are what makeRows() writes into the rows, so they must be registered before a
        // list is filled.
        RowViewRegistry::registerType<CountingRowView>(QStringLiteral("app.views.CountingRowView"));
        RowViewRegistry::registerType<CachingRowView>(QStringLiteral("app.views.CachingRowView"));
    }
    void init()
    {
        f.setUp();
        // Static counts would otherwise carry over from the test before.
        CountingRowView::made = CountingRowView::disposals = 0;
    }
    void cleanup() { f.tearDown(); }

    // The next page is asked for once (top index + 1) + per page reaches the
    // pages loaded times per page less half a page, a real division.
    void prefetchThreshold_data()
    {
        QTest::addColumn<int>("perLoad");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("topIndex");
        QTest::addColumn<bool>("loads");
        // Worked out: (1 + 1) + 5 = 7 on the left, 2 x 5 - 2.5 = 7.5 on the right.
        QTest::newRow("5 a page, 2 pages, top 1: 7 < 7.5") << 5 << 2 << 1 << false;
        QTest::newRow("5 a page, 2 pages, top 2: 8 >= 7.5") << 5 << 2 << 2 << true;
        QTest::newRow("5 a page, 3 pages, top 6: 12 < 12.5") << 5 << 3 << 6 << false;
        QTest::newRow("5 a page, 3 pages, top 7") << 5 << 3 << 7 << true;
        // A single page asks for the next one at once: (0 + 1) + 18 = 19 against 18 - 9 = 9.
        QTest::newRow("18 a page, 1 page, top 0") << 18 << 1 << 0 << true;
        QTest::newRow("18 a page, 2 pages, top 7: 26 < 27") << 18 << 2 << 7 << false;
        // (8 + 1) + 18 = 27 meets 2 x 18 - 9 = 27 exactly, so reaching the limit is enough.
        QTest::newRow("18 a page, 2 pages, top 8") << 18 << 2 << 8 << true;
    }
    void prefetchThreshold()
    {
        QFETCH(int, perLoad);
        QFETCH(int, pages);
        QFETCH(int, topIndex);
        QFETCH(bool, loads);
        auto list = makeList(400, true, perLoad);
        QList<bool> calls;
        // Only notes the call and appends nothing, so the list stays in its loading state for the
        // checks below.
        list->loadMethod = [&](bool force) { calls << force; };
        for (int p = 0; p < pages; ++p)
            list->appendData(makeRows(perLoad, p * perLoad));
        // Pages are counted per appendData() call, whether or not the list asked for them.
        QCOMPARE(list->loadCount, pages);
        // Half a row past the top of the wanted row, well away from the border between two
        // indexes.
        list->setVerticalScrollPosition(topIndex * 100 + 50);
        QCOMPARE(list->getVerticalIndex(), topIndex);
        QCOMPARE(calls.size(), loads ? 1 : 0);
        if (loads) {
            // False marks a background page; a refresh passes true.
            QCOMPARE(calls.first(), false);
            QVERIFY(list->isPreloading());
            // One background load at a time.
            list->setVerticalScrollPosition(topIndex * 100 + 60);
            QCOMPARE(calls.size(), 1);
        }
    }

    // An empty page still counts, and then the list asks for nothing more.
    void emptyPageEndsPaging()
    {
        auto list = makeList(400, true, 5);
        int calls = 0;
        // The loader hands out this page once and then empty ones. It appends from inside the
        // call, so the list must cope with rows arriving before loadMethod returns.
        Value next = makeRows(5, 5);
        list->loadMethod = [&](bool) {
            ++calls;
            list->appendData(next);
            next = Value::list();
        };
        list->appendData(makeRows(5));
        // With one page loaded, 1 + 5 = 6 is past 5 - 2.5, so even this short scroll asks for the
        // second page.
        list->setVerticalScrollPosition(10);
        QCOMPARE(calls, 1);
        QCOMPARE(list->loadCount, 2);
        // Top index 2 gives 3 + 5 = 8 against 7.5, which asks for the third page. That one is
        // empty: loadCount goes to 3 while the rows stay at 10.
        list->setVerticalScrollPosition(250);
        QCOMPARE(calls, 2);
        QCOMPARE(list->loadCount, 3);
        QCOMPARE(list->rowCount(), 10);
        for (double y : {300.0, 400.0, 500.0, 20.0})
            list->setVerticalScrollPosition(y);
        QCOMPARE(calls, 2);
        QVERIFY(!list->isPreloading());
    }

    // Later pages wait; near the end the strip shows and 400 ms later they are attached.
    void pendingRowsAttachNearTheEnd()
    {
        auto list = makeList(400, true, 5);
        int calls = 0;
        list->loadMethod = [&](bool) {
            // Only the first call is answered, so no more than one page can be waiting.
            if (++calls == 1)
                list->appendData(makeRows(5, 5));
        };
        list->appendData(makeRows(5));
        QVERIFY(list->getItemRendererAt(0)->isAttached());
        list->setVerticalScrollPosition(50);
        QCOMPARE(list->rowCount(), 10);
        QCOMPARE(list->pendingCount(), 5);
        // The waiting rows have holders and views already, but the views are not attached and do
        // not count in the content height, which stays at 5 x 100.
        QVERIFY(!list->getItemRendererAt(5)->isAttached());
        QVERIFY(list->getItemRendererAt(5)->view());
        QCOMPARE(list->contentHeight(), 500.0);
        // Within a tenth of a screen of the end: 500 - 1.1 x 400 = 60.
        list->setVerticalScrollPosition(61);
        BaseItemRenderer *strip = list->loadingHolder();
        // The strip hangs in the last attached row, index 4, not in the last row known to the
        // list.
        QCOMPARE(strip, list->getItemRendererAt(4));
        QCOMPARE(list->loadingTip()->labelField()->text(), QStringLiteral("Loading..."));
        // One millisecond short of the delay nothing may have moved yet.
        f.clock->advance(MobileList::PENDING_MS - 1);
        QCOMPARE(list->pendingCount(), 5);
        f.clock->advance(1);
        QCOMPARE(list->pendingCount(), 0);
        for (int i = 5; i < 10; ++i) {
            QVERIFY(list->getItemRendererAt(i)->isAttached());
            // The view made while the row was waiting is the one attached, built a single time.
            QCOMPARE(rowView(*list, i)->builds, 1);
        }
        QVERIFY(!list->loadingHolder());
        QCOMPARE(list->contentHeight(), 1000.0);
        // The holder had grown to make room for the strip and is back to its row's height.
        QCOMPARE(list->getItemRendererAt(4)->componentHeight(), 100.0);
    }

    // Without the strip (the story board) the pending rows still come 400 ms later.
    void pendingRowsWithoutStrip()
    {
        auto list = makeList(400, true, 5);
        list->displayLoading = false;
        list->loadMethod = [&](bool) { list->appendData(makeRows(5, 5)); };
        list->appendData(makeRows(5));
        // The first scroll fetches the page. The second, past 60, comes near enough to the end to
        // start the delay.
        list->setVerticalScrollPosition(50);
        list->setVerticalScrollPosition(90);
        QVERIFY(!list->loadingHolder());
        f.clock->advance(MobileList::PENDING_MS);
        QCOMPARE(list->pendingCount(), 0);
    }

    void pullToRefresh()
    {
        auto list = makeList(400, true, 5);
        QList<bool> calls;
        list->loadMethod = [&](bool force) { calls << force; };
        list->appendData(makeRows(5));
        // Exactly 100 past the top is not enough; the refresh needs more than that.
        list->setVerticalScrollPosition(-100);
        QVERIFY(calls.isEmpty());
        list->setVerticalScrollPosition(-101);
        QCOMPARE(calls, QList<bool>{true});
        QVERIFY(list->isRefresh());
        // A refresh starts the page count again from nothing.
        QCOMPARE(list->loadCount, 0);
        // While refreshing, the strip sits at the top of the first row and pushes that row's view
        // down by its own 100.
        QCOMPARE(list->loadingHolder(), list->getItemRendererAt(0));
        QCOMPARE(list->loadingTip()->labelField()->text(), QStringLiteral("Refreshing..."));
        QCOMPARE(list->loadingTip()->y(), 0.0);
        QCOMPARE(list->getItemRendererAt(0)->view()->y(), 100.0);
        // The same pull goes on: no second refresh within 2000 ms.
        for (double y : {-120.0, -150.0, -101.0}) {
            f.clock->advance(500);
            list->setVerticalScrollPosition(y);
        }
        QCOMPARE(calls.size(), 1);
        // The loop took 1500 ms, so this brings the time since the first refresh to 2000 and the
        // next pull counts again.
        f.clock->advance(500);
        list->setVerticalScrollPosition(-130);
        QCOMPARE(calls.size(), 2);
    }

    // The old rows stay until the page comes; then they go and the new ones come 1 ms later.
    void refreshReplacesRows()
    {
        auto list = makeList(400, true, 5);
        const Value fresh = makeRows(3, 100);
        // Answers only a forced load and does so at once, inside refresh().
        list->loadMethod = [&](bool force) {
            if (force)
                list->appendData(fresh);
        };
        list->appendData(makeRows(5));
        // Set to zero here so that the 5 below can only come from the refresh.
        CountingRowView::disposals = 0;
        list->refresh();
        QCOMPARE(CountingRowView::disposals, 5);
        // The old rows are gone but the new ones wait for the clock, so for a moment the list is
        // empty.
        QCOMPARE(list->rowCount(), 0);
        f.clock->advance(MobileList::REFRESH_APPEND_MS);
        QCOMPARE(list->rowCount(), 3);
        // Identity compares the row object itself, not fields that merely look alike.
        QCOMPARE(list->getItemRendererAt(0)->data().identity(), fresh.at(0).identity());
        QVERIFY(list->getItemRendererAt(2)->isAttached());
        // Zero from the refresh plus the one page that came.
        QCOMPARE(list->loadCount, 1);
        QVERIFY(!list->isRefresh());
    }

    // A loader that fails tells the list, which then asks again on a later scroll.
    void loadFailedLetsTheNextPageLoad()
    {
        auto list = makeList(400, true, 5);
        int calls = 0;
        list->loadMethod = [&](bool) { ++calls; };
        list->appendData(makeRows(5));
        list->setVerticalScrollPosition(30);
        QCOMPARE(calls, 1);
        // Still waiting for the first call, so this scroll asks for nothing.
        list->setVerticalScrollPosition(40);
        QCOMPARE(calls, 1);
        list->loadFailed();
        QVERIFY(!list->isPreloading());
        QVERIFY(!list->loadingHolder());
        // No page was added, so the threshold is as before and top index 0 still passes it: 6
        // against 2.5.
        list->setVerticalScrollPosition(45);
        QCOMPARE(calls, 2);
    }

    void indexArithmetic()
    {
        auto list = makeList(400);
        list->setGap(10);
        Value rows = Value::list();
        // Each row is taken from a list of its own, because makeRows() gives one height to all its
        // rows.
        for (double h : {100.0, 200.0, 50.0, 150.0, 100.0, 300.0})
            rows.push(makeRows(1, 0, h).at(0));
        list->appendData(rows);
        // Tops: 0, 110, 320, 380, 540, 650.
        struct Case {
            double position;
            int index;
            int preIndex;
        };
        for (const Case &c : {Case{0, 0, -1}, Case{40, 0, -1}, Case{41, 0, 0}, Case{71, 0, 1}, Case{114, 0, 1},
                              Case{116, 1, 1}, Case{326, 2, 2}, Case{499, 3, 3}, Case{500, 3, 4}, Case{501, 3, 4}, Case{700, 5, 5}}) {
            // Both indexes depend on the position alone. Row 1 starts at 110, yet 114 still counts
            // as row 0 and 116 as row 1. The second index can run ahead: at 71 the current row is
            // 0 while the other already says 1, and close to the top it is -1.
            list->setVerticalScrollPosition(c.position);
            QCOMPARE(list->getVerticalIndex(), c.index);
            QCOMPARE(list->getPreVerticalIndex(), c.preIndex);
        }
        QCOMPARE(list->getPositionOfIndex(0), 25.0);
        // The tops of the first three rows with their gaps, 110 + 210 + 60 = 380, plus 25.
        QCOMPARE(list->getPositionOfIndex(3), 110 + 210 + 60 + 25.0);
        list->setVerticalScrollPosition(0);
        list->scrollToIndex(3);
        f.clock->advance(250);
        // Part of the way there, so the scroll is animated and has not jumped.
        QVERIFY(list->verticalScrollPosition() > 0 && list->verticalScrollPosition() < 420);
        f.clock->advance(300);
        // The resting place is 420, not the 405 that getPositionOfIndex(3) returns; the two
        // figures are not interchangeable.
        QCOMPARE(list->verticalScrollPosition(), 420.0);
        list->scrollToIndex(-1);
        // A second argument of 0 moves the list at once, with no time passing on the clock.
        list->scrollToIndex(0, 0);
        QCOMPARE(list->verticalScrollPosition(), 0.0);
    }

    // Index events as the user drags the list through the stage.
    void rowLabels()
    {
        MobileList list;
        QCOMPARE(list.itemToLabel(Value::record({{"label", "Star"}})), QStringLiteral("Star"));
        QCOMPARE(list.itemToLabel(Value("Heart")), QStringLiteral("Heart"));
        // A function given by the owner goes before the "label" field, so the "x" in the last row
        // is not used.
        list.labelFunction = [](const Value &row) { return row.get(QStringLiteral("name")).toString().toUpper(); };
        QCOMPARE(list.itemToLabel(Value::record({{"name", "arrow"}, {"label", "x"}})), QStringLiteral("ARROW"));
    }

    void indexEventsWhileDragging()
    {
        auto list = makeList(400);
        list->appendData(makeRows(10));
        QList<QPair<int, int>> changing, changed;
        list->addEventListener(MobileListEvent::CHANGING_INDEX, [&](Event &e) {
            auto &m = static_cast<MobileListEvent &>(e);
            changing << qMakePair(m.oldIndex, m.newIndex);
        });
        list->addEventListener(MobileListEvent::CHANGE_INDEX, [&](Event &e) {
            auto &m = static_cast<MobileListEvent &>(e);
            changed << qMakePair(m.oldIndex, m.newIndex);
        });
        f.press({375, 450});
        f.clock->advance(16);
        f.move({375, 430}); // past the slop: 20 up
        f.clock->advance(16);
        f.move({375, 200});
        // From 450 to 200 is 250, so the 20 spent on passing the slop are not lost.
        QCOMPARE(list->verticalScrollPosition(), 250.0);
        // The new index in this event can be -1, so a listener must not take it for a row number
        // unchecked.
        QVERIFY(changing.contains(qMakePair(0, -1)));
        QCOMPARE(changed.last(), qMakePair(0, 2));
        // A finger held still for 200 ms leaves no speed, so the release starts no glide.
        f.clock->advance(200);
        f.release({375, 200});
        QVERIFY(!list->isGliding());
        QCOMPARE(list->verticalScrollPosition(), 250.0);
    }

    // A tap on a row selects it and tells once; a drag selects nothing, code
    // selects silently and removing the rows clears the selection.
    void tapSelectsARow()
    {
        auto list = makeList(400);
        list->appendData(makeRows(10));
        QList<QPair<int, int>> changes;
        list->addEventListener(MobileList::INDEX_CHANGE, [&](Event &e) {
            auto &m = static_cast<MobileListEvent &>(e);
            changes << qMakePair(m.oldIndex, m.newIndex);
        });
        QCOMPARE(list->selectedIndex(), -1);
        // With no row selected the item is undefined.
        QVERIFY(list->selectedItem().isUndefined());
        // 250 down the list lies within 200 to 300, which is index 2.
        f.tap({375, 100 + 250}); // the third row
        QCOMPARE(changes, (QList<QPair<int, int>>{{-1, 2}}));
        QCOMPARE(list->selectedIndex(), 2);
        QCOMPARE(list->selectedItem().identity(), list->dataProvider().at(2).identity());
        f.clock->advance(500);
        f.tap({375, 100 + 50});
        QCOMPARE(changes.last(), qMakePair(2, 0));

        f.press({375, 450});
        // The first 20 up already make this a drag, so the release is not taken for a tap.
        f.move({375, 430});
        f.move({375, 300});
        f.release({375, 300});
        QCOMPARE(changes.size(), 2);

        list->setSelectedIndex(4);
        QCOMPARE(list->selectedIndex(), 4);
        // Past the end of the ten rows, the call clears the selection; it does not keep index 4.
        list->setSelectedIndex(99);
        QCOMPARE(list->selectedIndex(), -1);
        QCOMPARE(changes.size(), 2);
        list->setSelectedIndex(1);
        list->removeAllRows();
        QCOMPARE(list->selectedIndex(), -1);
    }

    // A quick flick glides on, slowing down, and a pull past the top springs back.
    void flingAndSpringBack()
    {
        auto list = makeList(400);
        // Keeps the pull at the end of this test from starting a refresh.
        list->setCanRefresh(false);
        list->appendData(makeRows(30));
        f.press({375, 450});
        // Five moves of 30 in 16 ms each, then a release without a pause: the finger still has
        // speed, which is what makes the list glide.
        for (int i = 1; i <= 5; ++i) {
            f.clock->advance(16);
            f.move({375, 450.0 - 30 * i});
        }
        f.release({375, 300});
        const double released = list->verticalScrollPosition();
        QVERIFY(list->isGliding());
        f.clock->advance(100);
        const double early = list->verticalScrollPosition() - released;
        f.clock->advance(100);
        const double later = list->verticalScrollPosition() - released - early;
        // Two equal spans of 100 ms: less distance in the second shows the glide slowing, more
        // than zero that it has not stopped.
        QVERIFY(early > later && later > 0);
        f.clock->advance(1000);
        QVERIFY(!list->isGliding());
        list->scrollToTop();
        f.press({375, 200});
        f.move({375, 230});
        // The finger goes 200 down but the list only 100, since a pull past the top counts half.
        f.move({375, 400});
        QCOMPARE(list->verticalScrollPosition(), -100.0);
        f.release({375, 400});
        f.clock->advance(ScrollContainer::SPRING_BACK_MS + 20);
        QCOMPARE(list->verticalScrollPosition(), 0.0);
        // Dragging switched off: code still scrolls, the finger does not.
        list->setDragEnabled(false);
        f.press({375, 400});
        f.move({375, 200});
        f.release({375, 200});
        QCOMPARE(list->verticalScrollPosition(), 0.0);
        // Only the finger is held back; code may even place the list past its top.
        list->setVerticalScrollPosition(-30);
        QCOMPARE(list->verticalScrollPosition(), -30.0);
    }

    void stripPlaceAndTexts()
    {
        auto list = makeList(400);
        // With no rows there is no holder to carry the strip, so none is made.
        list->showLoading();
        QVERIFY(!list->loadingTip());
        list->hideLoading();
        list->appendData(makeRows(3));
        list->showLoading();
        LoadingTip *strip = list->loadingTip();
        QVERIFY(strip);
        QCOMPARE(strip->name(), QStringLiteral("Loading"));
        QCOMPARE(list->loadingHolder(), list->getItemRendererAt(2));
        // The strip goes below the last row's own 100, and the holder doubles to 200.
        QCOMPARE(strip->y(), 100.0);
        QCOMPARE(strip->componentHeight(), 100.0);
        QCOMPARE(strip->componentWidth(), 750.0);
        QCOMPARE(list->getItemRendererAt(2)->componentHeight(), 200.0);
        QCOMPARE(strip->labelField()->text(), QStringLiteral("Loading..."));
        QVERIFY(strip->spinner()->isPlaying());
        // Brought into view at the bottom: 200 + 200 - 400 + 100 / 3.
        QVERIFY(qAbs(list->verticalScrollPosition() - (200 + 200 - 400 + 100.0 / 3)) < 1e-9);
        // Scrolling is locked while the strip settles, so a finger cannot move the list away from
        // it.
        QVERIFY(!list->verticalScrollEnabled());
        f.clock->advance(MobileList::STRIP_SETTLE_MS);
        QVERIFY(list->verticalScrollEnabled());
        list->hideLoading();
        QVERIFY(!list->loadingHolder());
        QCOMPARE(list->getItemRendererAt(2)->componentHeight(), 100.0);
        // The strip's row removed under it: it is let go.
        list->showLoading();
        // The strip hangs in a holder that goes away here, so the list must not keep pointing to
        // it.
        list->removeAllRows();
        QVERIFY(!list->loadingHolder());
    }

    // A "#" in the label sets the rest of it in bold.
    void stripLabelBoldPart()
    {
        // Built without a list, so size and label have to be set before buildView() places the
        // parts.
        LoadingTip tip;
        tip.setSize(750, 100);
        tip.label = QStringLiteral("Saving #3");
        tip.buildView();
        // The "#" stays in the text; it only marks where the bold part begins.
        QCOMPARE(tip.labelField()->text(), QStringLiteral("Saving #3"));
        // The spinner 40 square at twice its size, left of the text.
        const double spinnerX = 375 - 80 - tip.labelField()->textWidth() / 2 - 20;
        QVERIFY(qAbs(tip.spinner()->x() - spinnerX) < 1e-9);
        QCOMPARE(tip.spinner()->y(), 50 - 40 - 10.0);
        QCOMPARE(tip.labelField()->x(), tip.spinner()->x() + 80 + 25);
        QCOMPARE(tip.labelField()->y(), tip.spinner()->y() + 5);
        QCOMPARE(tip.spinner()->scaleX(), 2.0);
        // The bold part is larger, so its label box grows to hold it.
        QCOMPARE(tip.labelField()->boxWidth(), 800.0);
        LoadingTip plain;
        plain.setSize(750, 100);
        plain.label = QStringLiteral("Saving 3");
        plain.buildView();
        QCOMPARE(plain.labelField()->boxWidth(), 750.0);
        QVERIFY(tip.labelField()->textWidth() > plain.labelField()->textWidth() + 10);
    }

    void holdersBuildEachViewOnce()
    {
        BaseItemRenderer holder;
        // Set before the data, as the view takes over the holder's width.
        holder.setWidth(600);
        const Value row = makeRows(1).at(0);
        holder.setData(row);
        // This reference keeps the first view alive to the end, so the second view cannot get the
        // same address and the pointer comparison below means something.
        const std::shared_ptr<UIComponent> first = holder.view();
        auto *view = dynamic_cast<CountingRowView *>(first.get());
        QVERIFY(view);
        QCOMPARE(view->row.identity(), row.identity());
        QCOMPARE(view->builds, 1);
        QCOMPARE(view->componentWidth(), 600.0);
        // The same row again, an undefined row and a repeated attach: none of them makes or builds
        // a view.
        holder.setData(row);
        holder.setData(Value());
        holder.attachView();
        QCOMPARE(holder.viewsMade(), 1);
        QCOMPARE(view->builds, 1);
        const Value other = makeRows(1, 7).at(0);
        holder.setData(other);
        QCOMPARE(holder.viewsMade(), 2);
        QVERIFY(holder.view().get() != view);
        // The second view has taken the first one's place; they do not pile up in the holder.
        QCOMPARE(holder.numChildren(), 1);
    }

    // A holder of the owner's making takes the rows over, and the list reads them back through it.
    void ownHoldersTakeTheRows()
    {
        // Overrides both setData() and data() and does not call the base, so no view is made and
        // the list can reach the row only through data().
        struct OwnHolder : BaseItemRenderer {
            void setData(const Value &row) override { held = row; }
            const Value &data() const override { return held; }
            Value held;
        };
        auto list = makeList(400);
        // Set before the rows arrive, since the holders are made as rows are appended.
        list->setItemRenderer([] { return std::make_shared<OwnHolder>(); });
        // The log is shared by the whole program, so earlier entries must go before it is
        // searched.
        Logger::Instance().clear();
        list->appendData(Value::list({Value::record({{QStringLiteral("name"), QStringLiteral("Star")}})}));
        BaseItemRenderer *holder = list->getItemRendererAt(0);
        QVERIFY(dynamic_cast<OwnHolder *>(holder));
        QCOMPARE(holder->data().get(QStringLiteral("name")).toString(), QStringLiteral("Star"));
        QVERIFY(!holder->view());
        for (const auto &entry : Logger::Instance().entries())
            QVERIFY2(entry.level < Logger::WARN, qPrintable(entry.message));
    }

    // The inset moves every row and counts against the width the tiles share.
    void insetPlacesTheRows_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<double>("itemWidth");
        QTest::addColumn<QPointF>("third");
        QTest::addColumn<QSizeF>("content");
        // 745 / 240 leaves room for three, so the third tile is in the first line at 5 + 2 x 240 =
        // 485.
        QTest::newRow("tiled, three fit") << int(MobileList::Layout::Tiled) << 240.0 << QPointF(485, 25)
                                         << QSizeF(750, 25 + 100);
        // 250 fits three times in 750, but not in the 745 the inset leaves.
        QTest::newRow("tiled, two fit") << int(MobileList::Layout::Tiled) << 250.0 << QPointF(5, 125)
                                       << QSizeF(750, 25 + 200);
        // Stacked rows: the third begins at 25 + 2 x 100 = 225. No item width is given, since the
        // place of a stacked row depends on heights.
        QTest::newRow("vertical") << int(MobileList::Layout::Vertical) << 0.0 << QPointF(5, 225)
                                  << QSizeF(750, 25 + 300);
        // Side by side, the third begins at 5 + 2 x 300 = 605, and the inset counts once in the
        // content width.
        QTest::newRow("horizontal") << int(MobileList::Layout::Horizontal) << 300.0 << QPointF(605, 25)
                                    << QSizeF(5 + 900, 25 + 100);
    }
    void insetPlacesTheRows()
    {
        QFETCH(int, layout);
        QFETCH(double, itemWidth);
        QFETCH(QPointF, third);
        QFETCH(QSizeF, content);
        auto list = makeList(400);
        // Layout, item width and inset are all in place before the rows, which are positioned as
        // they are appended.
        list->setLayout(MobileList::Layout(layout));
        list->itemWidth = itemWidth;
        list->setInset(5, 25);
        list->appendData(makeRows(3));
        const auto at = [&](int i) {
            const BaseItemRenderer *holder = list->getItemRendererAt(i);
            return QPointF(holder->x(), holder->y());
        };
        // The first row stands at the inset itself in each of the layouts.
        QCOMPARE(at(0), QPointF(5, 25));
        QCOMPARE(at(2), third);
        QCOMPARE(QSizeF(list->contentWidth(), list->contentHeight()), content);
    }

    void unknownRowViewLeavesTheRowEmpty()
    {
        auto list = makeList(400);
        Logger::Instance().clear();
        Value rows = makeRows(2);
        // A name that was not registered, in the second row only, so the first shows that its
        // neighbour is not affected.
        rows.at(1).set(QStringLiteral("view"), QStringLiteral("app.views.NoSuchView"));
        list->appendData(rows);
        BaseItemRenderer *holder = list->getItemRendererAt(1);
        // The row keeps its holder, so indexes still match the data; only the view is missing.
        QVERIFY(holder && !holder->view());
        QCOMPARE(holder->numChildren(), 0);
        bool logged = false;
        // The error must name the view type, which is what tells a developer which registration is
        // missing.
        for (const auto &entry : Logger::Instance().entries())
            logged = logged || (entry.level == Logger::ERROR && entry.message.contains(QStringLiteral("app.views.NoSuchView")));
        QVERIFY(logged);
        QVERIFY(list->getItemRendererAt(0)->isAttached());
        QCOMPARE(list->getItemRenderer(rows.at(0)), list->getItemRendererAt(0));
    }

    // The bar stays for 3 s whatever the scroller asks, then fades and never comes back.
    void scrollBarFadesForGood()
    {
        auto list = makeList(400);
        list->appendData(makeRows(10));
        InitialFadeVScrollBar *bar = list->skin()->verticalScrollBar();
        QVERIFY(bar->keepScrollBars());
        f.clock->advance(900);
        f.press({375, 400});
        f.move({375, 380});
        f.move({375, 300});
        f.release({375, 300});
        // Requests to fade, hide or shrink the bar are ignored while it is being kept.
        bar->requestAlpha(0);
        bar->requestVisible(false);
        bar->requestScale(0, 0);
        QCOMPARE(bar->alpha(), 1.0);
        QVERIFY(bar->visible());
        // Stops 1 ms before the 3 s are over: the 1000 taken off were spent in makeList() and in
        // the 900 above.
        f.clock->advance(3000 - 1000 - 1);
        QCOMPARE(bar->alpha(), 1.0);
        f.clock->advance(1 + 400);
        // Partly faded 400 ms into the fade, so the bar does not vanish in one step.
        QVERIFY(bar->alpha() < 1 && bar->alpha() > 0.1);
        f.clock->advance(420);
        QVERIFY(bar->isGone());
        QCOMPARE(bar->alpha(), 0.0);
        QVERIFY(!bar->visible());
        QCOMPARE(bar->scaleX(), 0.0);
        f.press({375, 300});
        f.move({375, 200});
        // Once it is gone the bar ignores requests to show it as well, even during a new drag.
        bar->requestVisible(true);
        bar->requestAlpha(1);
        f.release({375, 200});
        QVERIFY(!bar->visible());
        QCOMPARE(bar->alpha(), 0.0);
    }

    void rowsHiddenUntilCreated()
    {
        // Made by hand, because makeList() would already have waited for the content to show.
        auto list = std::make_shared<MobileList>();
        list->setSize(750, 400);
        QVERIFY(!list->content()->visible());
        f.root->addChild(list);
        // Creation is complete as soon as the list is added, but the rows stay hidden until the
        // delay has passed.
        QVERIFY(list->creationComplete());
        f.clock->advance(MobileList::SHOW_SCROLLER_MS - 1);
        QVERIFY(!list->content()->visible());
        f.clock->advance(1);
        QVERIFY(list->content()->visible());
        list->appendData(makeRows(2));
        CountingRowView::disposals = 0;
        // Leaving the stage disposes both row views, although the test still holds the list
        // itself.
        f.root->removeChild(list.get());
        QCOMPARE(CountingRowView::disposals, 2);
    }

    // A refresh drops the rows' cached items; a locked list springs back where it was locked.
    void refreshClearsCacheAndLockHolds()
    {
        auto list = makeList(400, true, 5);
        list->refreshCacheName = QStringLiteral("Story");
        // Names the row field that serves as the cache key. The rows have ids 0 to 4, so the entry
        // "3" belongs to one of them and must go, while "99" belongs to none and stays.
        list->refreshContentName = QStringLiteral("id");
        list->appendData(makeRows(5));
        Cache::Instance().setItem(QStringLiteral("Story"), QStringLiteral("3"), Value::record());
        Cache::Instance().setItem(QStringLiteral("Story"), QStringLiteral("99"), Value::record());
        list->refresh();
        QVERIFY(Cache::Instance().getItem(QStringLiteral("Story"), QStringLiteral("3")).isNullish());
        QVERIFY(!Cache::Instance().getItem(QStringLiteral("Story"), QStringLiteral("99")).isNullish());
        auto plain = makeList(400);
        plain->appendData(makeRows(10));
        plain->setVerticalScrollPosition(30);
        plain->disableScrolling();
        // While locked, a new position is taken back to 30, where the list stood when scrolling
        // was disabled.
        plain->setVerticalScrollPosition(90);
        QCOMPARE(plain->verticalScrollPosition(), 30.0);
        plain->enableScrolling();
        plain->setVerticalScrollPosition(90);
        QCOMPARE(plain->verticalScrollPosition(), 90.0);
    }

    // autoHide shows the rows from one before the current to six after it.
    void autoHideWindow()
    {
        auto list = makeList(400);
        // Switched on before the rows are added.
        list->autoHide = true;
        Value rows = makeRows(20);
        for (int i = 0; i < 20; ++i)
            rows.at(i).set(QStringLiteral("view"), QStringLiteral("app.views.CachingRowView"));
        list->appendData(rows);
        list->setVerticalScrollPosition(550);
        // Position 550 is in the middle of row 5, so the window runs from 5 - 1 = 4 to 5 + 6 = 11.
        QCOMPARE(list->getIndex(), 5);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(list->getItemRendererAt(i)->visible(), i >= 4 && i <= 11);
        auto *view = dynamic_cast<CachingRowView *>(list->getItemRendererAt(15)->view().get());
        // Row 15 lies outside the window: its view was told to hide and not once to show.
        QVERIFY(view->hidden > 0 && view->shown == 0);
    }

    // While panning, views that can be cached show as their pictures; others stay as they are.
    void cachingWhilePanning()
    {
        auto list = makeList(400);
        Value rows = makeRows(4);
        // Only the first row gets the view that can be cached; the second stays plain for
        // comparison.
        rows.at(0).set(QStringLiteral("view"), QStringLiteral("app.views.CachingRowView"));
        list->appendData(rows);
        list->setCaching(true);
        f.press({375, 150});
        // 20 down is enough to start panning, and that is when the pictures replace the views.
        f.move({375, 170});
        BaseItemRenderer *cached = list->getItemRendererAt(0);
        QVERIFY(!cached->view()->visible());
        QVERIFY(cached->cachedBitmap());
        QCOMPARE(cached->cacheHolder()->name(), QStringLiteral("cache"));
        QCOMPARE(cached->cacheHolder()->numChildren(), 1);
        QVERIFY(list->getItemRendererAt(1)->view()->visible());
        f.release({375, 170});
        QVERIFY(cached->view()->visible());
        // After the release the picture is taken out again, while the holder for it remains.
        QCOMPARE(cached->cacheHolder()->numChildren(), 0);
        // A holder of no height makes its cache holder and draws nothing.
        BaseItemRenderer flat;
        flat.setData(rows.at(0));
        flat.setHeight(0);
        flat.cacheView();
        QVERIFY(flat.cacheHolder());
        QVERIFY(!flat.cachedBitmap());
        // No picture could be made, so the view has to stay visible or the row would be blank.
        QVERIFY(flat.view()->visible());
    }

    // To the end of a horizontal list in accelerating steps: 25, 27, 29 ...
    void scrollToEndSteps()
    {
        auto list = makeList(400);
        list->setLayout(MobileList::Layout::Horizontal);
        list->itemWidth = 300;
        list->appendData(makeRows(10));
        // Ten items of 300, in a list that shows 750 of them at a time.
        QCOMPARE(list->contentWidth(), 3000.0);
        list->scrollToEnd(50);
        QList<double> positions;
        for (int i = 0; i < 3; ++i) {
            f.clock->advance(50);
            positions << list->horizontalScrollPosition();
        }
        // Each step is 2 longer than the last: 25, then 25 + 27 = 52, then 52 + 29 = 81.
        QCOMPARE(positions, (QList<double>{25, 52, 81}));
        // After n steps the list has moved n x (24 + n), which passes 2250 at step 37, so 60 more
        // steps are plenty. It must stop at 3000 - 750 = 2250 and not run past.
        f.clock->advance(50 * 60);
        QCOMPARE(list->horizontalScrollPosition(), 2250.0);
        // 2250 / 300 = 7.5, so the eighth item is the one at the left edge.
        QCOMPARE(list->getHorizontalIndex(), 7);
        QVERIFY(list->isInfinite() == false);
    }

    // Rows crossing the list's edges are cut there; with clipping off they run over.
    void rowsClippedAtTheEdges()
    {
        auto list = makeList(400);
        list->appendData(makeRows(10));
        // Row 0 now spans screen y 50 to 150 and is cut at the list's top edge of 100; the list
        // ends at 500.
        list->setVerticalScrollPosition(50);
        const QColor first(0x3D7EAA);
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
        };
        QImage shot = f.shot(750, 700);
        // 110 is just inside the list and shows row 0; 90 and 510 are just outside it and must
        // stay white.
        QVERIFY(near(shot.pixelColor(375, 110), first));
        QVERIFY(near(shot.pixelColor(375, 90), Qt::white));
        QVERIFY(near(shot.pixelColor(375, 510), Qt::white));
        QVERIFY(!near(shot.pixelColor(375, 490), Qt::white));
        // Only a row that crosses an edge needs a mask; row 1 lies wholly inside and has none.
        QVERIFY(list->getItemRendererAt(0)->mask());
        QVERIFY(!list->getItemRendererAt(1)->mask());
        list->setClipContent(false);
        QVERIFY(!list->getItemRendererAt(0)->mask());
        shot = f.shot(750, 700);
        // The same point above the list that was white before now shows the part of row 0 that
        // runs over.
        QVERIFY(near(shot.pixelColor(375, 90), first));
    }

    void listPicture()
    {
        auto list = makeList(500);
        // Moved to the top so that a 750 x 500 picture holds the list and nothing else.
        list->setY(0);
        // Four rows of 90 take 360, which leaves room for the strip inside the 500.
        list->appendData(makeRows(4, 0, 90));
        list->showLoading();
        // The clock moves by a fixed amount, so the spinner stands at the same point of its turn
        // in each run and the picture can be compared.
        f.clock->advance(MobileList::STRIP_SETTLE_MS + 250);
        const QImage full = f.shot(750, 500);
        if (const QByteArray folder = qgetenv("KESTRO_WRITE_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
            QVERIFY(full.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("list-loading.png"))));
        }
        const QImage shot = full.scaled(375, 250, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/list.png"));
        // A reference that cannot be loaded fails here, before the comparison.
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 60);
    }
};

QTEST_MAIN(TestMobileList)
#include "tst_mobilelist.moc"
