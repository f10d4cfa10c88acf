/*
 * Drives the overlay with simulated presses, moves, touches and gestures and checks what comes out
 * at each level: the events it reports, the component's own values and, through the selector tool,
 * the editor's execution stack, selection and view calls. A test first builds the frames, then
 * either lays one overlay by hand with `overlayOn` or sets the selector tool, which works with the
 * view's overlays, and only then sends input. Quality and zoom are set before the overlay or tool
 * is made, except where a later change is the thing tested. Waiting is done by advancing the
 * fixture's clock, so timings are exact.
 */
#include "StageKest.h"

#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/events/OverlayEvent.h"
#include "drawinglib/tools/SelectorTool.h"
#include "platform/display/MouseEvent.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchEvent.h"

#include <QtTest>

using namespace kestro;

namespace {

// One overlay event copied into plain values, so a test can look at it after the dispatch is over.
// `values` and `oldValues` run parallel to `names`: with names width, height, top, left,
// `values[0]` is the new width and `oldValues[0]` the one before.
struct Report {
    QString type;
    QPointF selectPoint;
    QStringList names;
    QList<double> values;
    QList<double> oldValues;
};

} // namespace

// The overlay on its own (made by hand on a rectangle), then the selector
// tool turning the overlays' reports into entries.
class TestOverlay : public QObject {
    Q_OBJECT

    StageKest kest;
    // Set by `overlayOn` only; the selector tests leave it null and use the overlays of the
    // fixture's view instead.
    std::shared_ptr<Overlay> overlay;
    // Events in the order they arrived, added by the listeners of `overlayOn`. It is not emptied
    // between the steps of one test, so an expected list covers everything since the test began.
    QList<Report> reports;

    // Looks the component up in frame 0 at every call, so a check reads the model as it stands
    // now.
    std::shared_ptr<Component> a() const { return kest.find(0, {"a"}); }

    // Three frames with `a` at left 100, 110 and 120, each 100 x 80 and turned by `angle`, and `b`
    // at (300, 300) in all of them. In frame 0 at scale 1 the point (150, 140) is the centre of
    // `a`, which is why most presses land there.
    void buildBoxes(double angle = 0)
    {
        kest.build(3, [angle](int f) {
            auto a = KestFixture::box(QStringLiteral("a"), 100 + 10 * f, 100, 100, 80);
            a->setProperty(QStringLiteral("angle"), angle);
            return std::vector<std::shared_ptr<Component>>{a, KestFixture::box(QStringLiteral("b"), 300, 300)};
        });
    }
    // Lays an overlay on a component that is already on display, since the component's display
    // object must have a parent to take it. Every listed event type is then written to `reports`.
    void overlayOn(const std::shared_ptr<Component> &component, bool editable = true)
    {
        overlay = std::make_shared<Overlay>(component, kest.editor, editable);
        overlay->draw();
        auto *holder = component->displayObject()->parent();
        // The index just above the component's own display object puts the overlay in front of it
        // but still below whatever was drawn later.
        holder->addChildAt(overlay, holder->getChildIndex(component->displayObject().get()) + 1);
        for (const QString &type : {OverlayEvent::SELECT, OverlayEvent::MOVE, OverlayEvent::ROTATE,
                                    OverlayEvent::RESIZE, OverlayEvent::REMOVE, OverlayEvent::DOUBLE_TAP})
            overlay->addEventListener(type, [this](Event &event) {
                // The cast holds because the listener is added for overlay event types alone.
                auto &report = static_cast<OverlayEvent &>(event);
                Report one{report.type(), report.selectPoint(), report.propertyNames(), {}, {}};
                for (const Value &value : report.propertyValues())
                    one.values << value.toNumber();
                for (const Value &value : report.oldPropertyValues())
                    one.oldValues << value.toNumber();
                reports << one;
            });
    }
    QStringList types() const
    {
        QStringList list;
        for (const Report &report : reports)
            list << report.type;
        return list;
    }
    // Takes the handle's local origin as its centre and maps it to the stage, so that a press
    // there follows the zoom and the place of the overlay.
    QPointF centreOf(const DisplayObject &object) const { return object.localToGlobal(QPointF(0, 0)); }

private Q_SLOTS:
    void init()
    {
        StageKest::setUpManagers();
        // Qt Test runs all test functions and data rows on one object, so reports of the row
        // before would otherwise still be here.
        reports.clear();
    }
    // The overlay goes first, as it was made with the fixture's editor and component; then the
    // fixture is replaced, and the managers are destroyed last, when neither is left to use them.
    void cleanup()
    {
        overlay.reset();
        kest = StageKest();
        Manager::destroyAll();
    }

    // The limit lies above 0.5 and at or below 1 unit: moved by 0.5 the press still counts as a
    // tap, moved by 1 it reports nothing and leaves the overlay unselected.
    void tapSelectsUnlessThePointerMoves_data()
    {
        QTest::addColumn<double>("moveBy");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("still") << 0.0 << QStringList{"OverlaySelect"};
        QTest::newRow("under the range") << 0.5 << QStringList{"OverlaySelect"};
        QTest::newRow("one unit") << 1.0 << QStringList{};
    }
    void tapSelectsUnlessThePointerMoves()
    {
        QFETCH(double, moveBy);
        QFETCH(QStringList, expected);
        buildBoxes();
        overlayOn(a());
        kest.press({150, 140});
        kest.move({150 + moveBy, 140});
        kest.release({150 + moveBy, 140});
        QCOMPARE(types(), expected);
        QCOMPARE(overlay->selected(), !expected.isEmpty());
        if (!expected.isEmpty()) {
            // The select point is the component's left and top, not the pressed point (150, 140).
            QCOMPARE(reports[0].selectPoint, QPointF(100, 100));
            QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::TouchPoint);
        }
    }

    // The same tap that selects an unselected overlay counts as a finished move once it is
    // selected, even with no movement. The selector turns this into an entry of its own, as
    // `selectorRecordsWhatTheOverlaysReport` shows.
    void tapOnASelectedOverlayReportsAMoveToTheSamePlace()
    {
        buildBoxes();
        overlayOn(a());
        overlay->select();
        kest.press({150, 140});
        kest.release({150, 140});
        QCOMPARE(types(), QStringList{"OverlayMove"});
        QCOMPARE(reports[0].selectPoint, QPointF(100, 100));
        QCOMPARE(a()->left(), 100.0);
    }

    void dragAtAZoomMovesByStageUnitsOverTheScale()
    {
        buildBoxes();
        kest.zoom(2);
        overlayOn(a());
        overlay->select();
        // At scale 2 the centre of `a`, (150, 140), lies at (300, 280) on the stage. The pointer
        // ends 100 right and 1 down of it, which is 50 and 0.5 in the component's units: left 100
        // + 50 = 150, top 100 + 0.5 = 100.5.
        kest.press({300, 280});
        kest.move({350, 280});
        kest.move({400, 281});
        QCOMPARE(a()->left(), 150.0);
        QCOMPARE(a()->top(), 100.5);
        // Model, overlay and display object have to agree while the drag is still going on, before
        // any release.
        QCOMPARE(overlay->x(), 150.0);
        QCOMPARE(a()->displayObject()->x(), 150.0);
        kest.release({400, 281});
        QCOMPARE(types(), QStringList{"OverlayMove"});
        // The report carries the place from before the drag; the new one is already in the
        // component.
        QCOMPARE(reports[0].selectPoint, QPointF(100, 100));
        // Over: the stage hears nothing more from the overlay.
        kest.move({500, 500});
        QCOMPARE(a()->left(), 150.0);
    }

    void aSecondFingerTurnsTheComponentAboutItsCentre()
    {
        buildBoxes(10);
        overlayOn(a());
        overlay->select();
        // (50, 40) is the middle of the 100 x 80 box in its own units. Mapped to the stage before
        // and after the turn, it shows whether the centre stayed put.
        const QPointF centreBefore = a()->displayObject()->localToGlobal(QPointF(50, 40));
        kest.press({150, 140});
        // The pressing finger is the first touch; the second starts a turn.
        TouchEvent first(QString::fromLatin1(TouchEvent::TOUCH_BEGIN), 0, {150, 140}, true);
        overlay->dispatchEvent(first);
        QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::TouchPoint);
        TouchEvent second(QString::fromLatin1(TouchEvent::TOUCH_BEGIN), 1, {180, 160}, false);
        overlay->dispatchEvent(second);
        QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::Gesture);
        GestureEvent turn(QString::fromLatin1(GestureEvent::GESTURE_ROTATE), GestureEvent::Phase::Update, {160, 150});
        turn.rotation = 30;
        overlay->dispatchEvent(turn);
        // The gesture's rotation is added to the angle the component had: 10 + 30 = 40.
        QCOMPARE(a()->angle(), 40.0);
        const QPointF centreAfter = a()->displayObject()->localToGlobal(QPointF(50, 40));
        QVERIFY(QLineF(centreBefore, centreAfter).length() < 1);
        QCOMPARE(overlay->rotation(), a()->displayObject()->rotation());
        kest.move({170, 150}); // the drag no longer follows the pointer
        // Read after the stray move and before the release, so the report below is compared with
        // the place the turn left behind.
        const double leftAfterTurn = a()->left();
        kest.release({170, 150});
        QCOMPARE(types(), QStringList({"OverlayMove", "OverlayRotate"}));
        // Left and top come along with the angle, because keeping the centre in place while
        // turning shifts the component's corner; an entry with the angle alone could not restore
        // it.
        QCOMPARE(reports[1].names, QStringList({"angle", "left", "top"}));
        QCOMPARE(reports[1].values[0], 40.0);
        QCOMPARE(reports[1].oldValues[0], 10.0);
        QCOMPARE(reports[1].values[1], leftAfterTurn);
        QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::TouchPoint);
    }

    void resizeHandleAppliesTheSizeInEveryQuality_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::newRow("Low") << QStringLiteral("Low");
        QTest::newRow("High") << QStringLiteral("High");
    }
    // Runs the same drag in both qualities and expects the same numbers, so the quality must not
    // change what a resize does to the component.
    void resizeHandleAppliesTheSizeInEveryQuality()
    {
        QFETCH(QString, quality);
        Configuration::Instance().setProperty(QStringLiteral("Quality"), quality);
        buildBoxes();
        overlayOn(a());
        overlay->select();
        QVERIFY(overlay->resizeControl());
        const QPointF handle = centreOf(*overlay->resizeControl());
        kest.press(handle);
        // Far up and to the left (the stage ends at its origin).
        kest.move(handle + QPointF(-190, -170));
        // Never below 20r: 23 at r = 1.15; the component waits for the release.
        QCOMPARE(overlay->declaredWidth(), 23.0);
        QCOMPARE(overlay->declaredHeight(), 23.0);
        QCOMPARE(a()->width(), 100.0);
        // The size grows from the clamped 23, not from the size at the press: 23 + 50 = 73 and 23
        // + 40 = 63. Counted from the press it would be 100 - 140, which is below the minimum
        // again.
        kest.move(handle + QPointF(-190 + 50, -170 + 40));
        kest.release(handle + QPointF(-190 + 50, -170 + 40));
        QCOMPARE(types(), QStringList{"OverlayResize"});
        QCOMPARE(reports[0].names, QStringList({"width", "height", "top", "left"}));
        QCOMPARE(reports[0].values, QList<double>({73, 63, 100, 100}));
        QCOMPARE(reports[0].oldValues, QList<double>({100, 80, 100, 100}));
        QCOMPARE(a()->width(), 73.0);
        // The handles were made again for the new size.
        QVERIFY(overlay->resizeControl());
        // The handle sits outside the right edge by a distance that scales with the ratio: 73 +
        // 1.15 * 9.5 = 83.925.
        QCOMPARE(overlay->resizeControl()->x(), 73 + overlay->graphicRatio() * (5 + 4.5));
    }

    // Once the handle is pressed, the place of the release does not matter: letting go 200 units
    // away still removes. Until then nothing is reported.
    void removeHandleReportsARemovalOnlyOnTheRelease()
    {
        buildBoxes();
        overlayOn(a());
        overlay->select();
        const QPointF handle = centreOf(*overlay->removeControl());
        kest.press(handle);
        kest.move(handle + QPointF(40, 40));
        QCOMPARE(types(), QStringList());
        kest.release(handle + QPointF(200, 200));
        QCOMPARE(types(), QStringList{"OverlayRemove"});
    }

    // Both taps first report their move to the same place, and the double tap follows the second
    // one. A listener therefore sees two moves before it learns of the double tap.
    void doubleTapOnASelectedOverlay()
    {
        buildBoxes();
        overlayOn(a());
        overlay->select();
        kest.press({150, 140});
        kest.release({150, 140});
        KestFixture::clock().advance(100);
        kest.press({150, 140});
        kest.release({150, 140});
        QCOMPARE(types(), QStringList({"OverlayMove", "OverlayMove", "OverlayDoubleTap"}));
    }

    // The ratio is 1.15 divided by the scale, so 1.15 / 2 = 0.575 at scale 2. It is read after
    // `redraw`, which takes up the new zoom.
    void frameKeepsItsSizeOnScreenWhateverTheZoom()
    {
        buildBoxes();
        overlayOn(a());
        QCOMPARE(overlay->graphicRatio(), 1.15);
        kest.zoom(2);
        overlay->redraw();
        QCOMPARE(overlay->graphicRatio(), 0.575);
        QCOMPARE(overlay->name(), QStringLiteral("aOverlay"));
    }

    void disposeStopsEveryStageListener()
    {
        buildBoxes();
        overlayOn(a());
        overlay->select();
        // The stage may have move listeners that are not the overlay's, so the count after
        // disposal is compared with this one instead of zero.
        const int before = kest.stage->listenerCount(QString::fromLatin1(MouseEvent::MOUSE_MOVE));
        kest.press({150, 140});
        QVERIFY(kest.stage->listenerCount(QString::fromLatin1(MouseEvent::MOUSE_MOVE)) > before);
        overlay->dispose();
        for (const char *type : {MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_UP, TouchEvent::TOUCH_BEGIN})
            QCOMPARE(kest.stage->listenerCount(QString::fromLatin1(type)), type == MouseEvent::MOUSE_MOVE ? before : 0);
        // Input after the disposal must neither move the component nor add a report, although the
        // press was never released.
        kest.move({250, 140});
        kest.release({250, 140});
        QCOMPARE(a()->left(), 100.0);
        QCOMPARE(types(), QStringList());
        // Taken off the display, an overlay lets go of everything by itself.
        overlayOn(a());
        overlay->select();
        kest.press({150, 140});
        // `overlay` still holds the object here, so the listeners go because it leaves the
        // display, not because it is destroyed.
        overlay->parent()->removeChild(overlay.get());
        QCOMPARE(kest.stage->listenerCount(QString::fromLatin1(MouseEvent::MOUSE_UP)), 0);
    }

    // ---- the selector ----------------------------------------------------------

    void selectorRecordsWhatTheOverlaysReport()
    {
        // `g` starts at left 100, 110 and 120 in the three frames, and `h` at top 300, 305 and
        // 310, so a value carried from one frame to another can be noticed.
        kest.build(3, [](int f) {
            return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 100 + 10 * f, 100),
                                                           StageKest::boxGroup("h", 300, 300 + 5 * f)};
        });
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        QCOMPARE(kest.view->overlays.size(), size_t(2));
        auto g = kest.find(0, {"g"});
        // A tap on an unselected overlay selects it alone.
        kest.press({150, 150});
        kest.release({150, 150});
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected()[0]->id(), QStringLiteral("g"));
        QVERIFY(kest.view->getOverlay(g)->selected());
        // Selecting changes no property and so leaves no entry to undo.
        QCOMPARE(kest.editor->executionStack().size(), size_t(0));
        // A tap on it now records top and left at their old values.
        kest.press({150, 150});
        kest.release({150, 150});
        QCOMPARE(kest.editor->executionStack().size(), size_t(1));
        const auto &entry = kest.editor->executionStack().back();
        // One entry holds both commands, top before left, so a single undo takes back the whole
        // move.
        QCOMPARE(entry.size(), size_t(2));
        auto top = std::static_pointer_cast<PropertyCommand>(entry[0]);
        auto left = std::static_pointer_cast<PropertyCommand>(entry[1]);
        QCOMPARE(top->name(), QStringLiteral("top"));
        QCOMPARE(left->name(), QStringLiteral("left"));
        QCOMPARE(left->value().toNumber(), 100.0);
        QCOMPARE(left->oldValue().toNumber(), 100.0);
        // A drag moves it in this frame and, linked, in the later ones.
        kest.press({150, 150});
        kest.move({170, 160});
        kest.release({170, 160});
        QCOMPARE(kest.editor->executionStack().size(), size_t(2));
        QCOMPARE(kest.find(0, {"g"})->left(), 120.0);
        // Frame 2 began at 120, but the tap before had set it to 100; this 120 is the drag's 100 +
        // 20 arriving through the link.
        QCOMPARE(kest.find(2, {"g"})->left(), 120.0);
        kest.editor->undo();
        QCOMPARE(kest.find(0, {"g"})->left(), 100.0);
        // Its own value came back: the tap before had carried left 100 there.
        QCOMPARE(kest.find(2, {"g"})->left(), 100.0);
    }

    // Follows a resize and a removal from the handle to the entry and on to both frames. The undo
    // in between brings the width back to 100.
    void selectorRecordsAResizeAndARemoval()
    {
        kest.build(2, [](int) {
            return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 100, 100)};
        });
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        kest.press({150, 150});
        kest.release({150, 150});
        auto overlayOfG = kest.view->getOverlay(kest.find(0, {"g"}));
        QVERIFY(overlayOfG && overlayOfG->resizeControl());
        const QPointF handle = centreOf(*overlayOfG->resizeControl());
        kest.press(handle);
        // The width grows from 100 to 150, in the shown frame and, linked, in the next one.
        kest.move(handle + QPointF(50, 20));
        kest.release(handle + QPointF(50, 20));
        QCOMPARE(kest.editor->executionStack().size(), size_t(1));
        QStringList names;
        for (const auto &command : kest.editor->executionStack().back())
            names << std::static_pointer_cast<PropertyCommand>(command)->name();
        QCOMPARE(names, QStringList({"width", "height", "top", "left"}));
        QCOMPARE(kest.find(0, {"g"})->width(), 150.0);
        QCOMPARE(kest.find(1, {"g"})->width(), 150.0);
        kest.editor->undo();
        QCOMPARE(kest.find(0, {"g"})->width(), 100.0);

        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        kest.press({150, 150});
        kest.release({150, 150});
        // Looked up again because setting a tool can replace the overlays, and the pointer from
        // before could then belong to one no longer shown.
        overlayOfG = kest.view->getOverlay(kest.find(0, {"g"}));
        const QPointF cross = centreOf(*overlayOfG->removeControl());
        kest.press(cross);
        kest.release(cross);
        QVERIFY(!kest.find(0, {"g"}));
        QVERIFY(!kest.find(1, {"g"}));
        // A removed component must not stay selected, and its overlay has to go with it.
        QVERIFY(kest.editor->selected().empty());
        QCOMPARE(kest.view->overlays.size(), size_t(0));
    }

    // The scale is multiplied by the factor and then held between 1 and 15: 14 * 1.2 = 16.8
    // becomes 15, and 1.1 * 0.5 = 0.55 becomes 1. Both scrolls change by 600 times the real change
    // of scale, so the first row gives (15 - 14) * 600 = 600 and the second (1 - 1.1) * 600 = -60.
    void pinchZoomsWithinItsBounds_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("scrolled");
        QTest::newRow("capped at 15") << 14.0 << 1.2 << 15.0 << 600.0;
        QTest::newRow("never below the initial scale") << 1.1 << 0.5 << 1.0 << -60.0;
        QTest::newRow("2 to 2.5") << 2.0 << 1.25 << 2.5 << 300.0;
    }
    void pinchZoomsWithinItsBounds()
    {
        QFETCH(double, from);
        QFETCH(double, factor);
        QFETCH(double, to);
        QFETCH(double, scrolled);
        kest.build(1, [](int) { return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 100, 100)}; });
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        kest.editor->setCurrentScale(from);
        // Zeroed after the scale is set, so what is read later is the pinch's own share.
        kest.view->hScroll = kest.view->vScroll = 0;
        GestureEvent pinch(QString::fromLatin1(GestureEvent::GESTURE_ZOOM), GestureEvent::Phase::Update, {10, 10});
        pinch.scaleX = pinch.scaleY = factor;
        kest.view->gestures->dispatchEvent(pinch);
        QCOMPARE(kest.editor->currentScale(), to);
        QVERIFY(qAbs(kest.view->hScroll - scrolled) < 1e-9);
        QVERIFY(qAbs(kest.view->vScroll - scrolled) < 1e-9);
        // Ignored while something is selected.
        kest.editor->select(kest.find(0, {"g"}));
        // The row from 2 to 2.5 shows this best: a second pinch that was obeyed would give 3.125.
        kest.view->gestures->dispatchEvent(pinch);
        QCOMPARE(kest.editor->currentScale(), to);
    }

    // Activating drops the selection and makes new overlays. Deactivating returns true when it
    // takes them down and false when the tool is already inactive; in that case overlays put up
    // since then stay.
    void activationRebuildsAndDeactivationOnlyOnce()
    {
        kest.build(1, [](int) { return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 100, 100)}; });
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        auto tool = kest.editor->currentTool();
        kest.editor->select(kest.find(0, {"g"}));
        auto first = kest.view->overlays.front();
        QVERIFY(tool->activate());
        QVERIFY(kest.editor->selected().empty());
        QVERIFY(kest.view->overlays.front() != first);
        QVERIFY(tool->deactivate());
        QVERIFY(kest.view->overlays.empty());
        kest.view->applyOverlaysToGroup(kest.editor->currentGroup(), true);
        QVERIFY(!tool->deactivate());
        QCOMPARE(kest.view->overlays.size(), size_t(1));
    }

    void doubleTapZoomsToTheComponentOrItsParent()
    {
        kest.build(1, [](int) { return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 100, 100)}; });
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        kest.press({150, 150});
        kest.release({150, 150});
        // The first tap only selects; clearing here leaves just the calls made by the taps on the
        // selected overlay.
        kest.view->clear();
        kest.press({150, 150});
        kest.release({150, 150});
        KestFixture::clock().advance(100);
        kest.press({150, 150});
        kest.release({150, 150});
        // The fake view does not zoom: the scale stays, so the parent is zoomed to.
        QCOMPARE(kest.view->calls.filter(QStringLiteral("zoomToComponent")),
                 QStringList({"zoomToComponent:g", "zoomToComponent:Canvas"}));
        QVERIFY(kest.view->locked);
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected()[0]->id(), QStringLiteral("g"));
    }

    void aSelectionMadeElsewhereIsTakenUpAfter200ms()
    {
        kest.build(1, [](int) {
            return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 100, 100),
                                                           StageKest::boxGroup("h", 300, 300)};
        });
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        // The cast is needed for `currentComponent`, the component the tool itself works on, which
        // lags behind the editor's selection until the timer fires.
        auto tool = std::dynamic_pointer_cast<SelectorTool>(kest.editor->currentTool());
        kest.editor->select(kest.find(0, {"h"}));
        kest.view->clear();
        // One millisecond short of the wait: the editor has `h` selected, the tool has nothing
        // yet.
        KestFixture::clock().advance(199);
        QVERIFY(!tool->currentComponent());
        KestFixture::clock().advance(1);
        QCOMPARE(tool->currentComponent()->id(), QStringLiteral("h"));
        // Quality "Low": the group is shown live and its overlays made again.
        QCOMPARE(kest.view->count(QStringLiteral("renderAsComponents")), 1);
        // A timer that fires after the tool was left does nothing.
        kest.editor->select(kest.find(0, {"g"}));
        // Leaves the tool while the wait for `g` is still running. The tool keeps `h`, which shows
        // that the late timer was ignored.
        tool->deactivate();
        KestFixture::clock().advance(300);
        QCOMPARE(tool->currentComponent()->id(), QStringLiteral("h"));
    }

    void selectingInHighQualityNeverReRenders()
    {
        Configuration::Instance().setProperty(QStringLiteral("Quality"), QStringLiteral("High"));
        kest.build(1, [](int) { return std::vector<std::shared_ptr<Component>>{StageKest::boxGroup("g", 100, 100)}; });
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        kest.view->clear();
        kest.press({150, 150});
        kest.release({150, 150});
        // Well past the 200 ms after which the low quality would have rendered the group again, so
        // a count of zero is not just a matter of looking too early.
        KestFixture::clock().advance(300);
        QCOMPARE(kest.view->count(QStringLiteral("renderAsComponents")), 0);
    }
};

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
