/*
 * Feeds presses, moves and releases into a Stage and checks which object is hit, which events are
 * sent and in what order the listeners see them. init() gives every test, and every data row, a
 * new virtual clock and an empty 400 by 300 stage, so nothing carries over between them. A test
 * builds a small tree with box(), attaches a Recorder or its own listeners, then calls
 * handlePointer() with a pointer id and a stage position. objectUnderPoint() is used where only
 * the hit matters. Time passes only through clock->advance(), so the double-tap and frame tests do
 * not depend on real delays.
 */
#include "platform/VirtualClock.h"
#include "platform/display/Bitmap.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

#include <QtTest>

using namespace kestro;

namespace {

// The rectangle starts at the sprite's own origin, so x and y set only the position, and a local
// point is the stage point less the positions of the box and its ancestors. A fillAlpha of 0 still
// records a filled area, which the "glass" row depends on.
std::shared_ptr<Sprite> box(const QString &name, double x, double y, double w, double h, double fillAlpha = 1)
{
    auto s = std::make_shared<Sprite>();
    s->setName(name);
    s->setPosition(x, y);
    s->graphics().beginFill(0x336699, fillAlpha);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    return s;
}

// Records "<listener>:<type>@<target>" for every pointer event type on the objects given.
struct Recorder {
    // Entries stand in the order of delivery, so comparing whole lists checks the propagation
    // order as well as who was reached.
    QStringList log;
    // The listeners keep a pointer to this Recorder, so it must outlive every pointer event sent
    // to the watched object.
    void watch(DisplayObject &o, const QString &as)
    {
        for (const char *type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_UP, MouseEvent::CLICK,
                                 MouseEvent::DOUBLE_CLICK, MouseEvent::RELEASE_OUTSIDE, MouseEvent::MOUSE_OVER,
                                 MouseEvent::MOUSE_OUT, MouseEvent::ROLL_OVER, MouseEvent::ROLL_OUT, MouseEvent::MOUSE_LEAVE})
            o.addEventListener(QString::fromLatin1(type), [this, as](Event &e) {
                auto *t = e.as<MouseEvent>()->targetObject();
                log << as + ":" + e.type() + "@" + (t ? t->name() : QStringLiteral("?"));
            });
    }
    // The colon and the @ keep one type from matching inside another: "click" looks for ":click@",
    // which "b:doubleClick@b" does not contain.
    QStringList only(const QString &type) const { return log.filter(":" + type + "@"); }
};

} // namespace

class TestDisplayInput : public QObject {
    Q_OBJECT

    std::shared_ptr<Stage> stage;
    // Borrowed, since ownership goes into Clock::install(). init() points it at a new clock before
    // each test.
    VirtualClock *clock = nullptr;

private Q_SLOTS:
    void init()
    {
        // The cast is unchecked and relies on install() returning the very clock it was given. The
        // clock goes in before the stage is made, so the stage starts out with virtual time in
        // place.
        clock = static_cast<VirtualClock *>(&Clock::install(std::make_unique<VirtualClock>()));
        stage = std::make_shared<Stage>();
        stage->setName("stage");
        // The size matters to hoverAndLeave(), where x = 500 has to lie beyond the stage's edge.
        stage->setStageSize(400, 300);
    }
    void cleanup() { stage.reset(); }

    // The points refer to the scene built in topmostByShape(), so moving a box there means
    // checking these rows again.
    void topmostByShape_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QString>("target");
        QTest::newRow("top box") << QPointF(60, 60) << "top";
        QTest::newRow("only bottom") << QPointF(20, 20) << "bottom";
        // The glass covers x 200 to 250 and y 0 to 50, so the point is inside a fill that cannot
        // be seen but still takes the hit.
        QTest::newRow("alpha-0 fill catches") << QPointF(210, 20) << "glass";
        QTest::newRow("empty area passes") << QPointF(350, 250) << "stage";
        QTest::newRow("hole of a ring passes to what is beneath") << QPointF(150, 150) << "bottom";
        // The point is 45 from the centre at (150, 150), between the radii 40 and 50. The bottom
        // box lies there too, but the ring was added later and so is above it.
        QTest::newRow("on the ring") << QPointF(105, 150) << "ring";
        QTest::newRow("invisible passes") << QPointF(310, 20) << "stage";
        // With the holder at (0, 250) the point is (20, 10) locally, inside the 40 by 40
        // rectangle. That is drawn by a Shape, which is no target itself, so its parent is
        // reported.
        QTest::newRow("shape child goes to its parent") << QPointF(20, 260) << "holder";
    }
    void topmostByShape()
    {
        QFETCH(QPointF, at);
        QFETCH(QString, target);
        stage->addChild(box("bottom", 0, 0, 200, 200));
        stage->addChild(box("top", 50, 50, 20, 20));
        stage->addChild(box("glass", 200, 0, 50, 50, 0));
        auto ring = std::make_shared<Sprite>();
        ring->setName("ring");
        ring->graphics().beginFill(0xFF0000);
        ring->graphics().drawCircle(150, 150, 50);
        // A second circle inside the same fill cuts a hole, so the centre of the ring is not part
        // of its shape.
        ring->graphics().drawCircle(150, 150, 40);
        ring->graphics().endFill();
        stage->addChild(ring);
        auto hidden = box("hidden", 300, 0, 50, 50);
        hidden->setVisible(false);
        stage->addChild(hidden);
        auto holder = std::make_shared<Sprite>();
        holder->setName("holder");
        holder->setPosition(0, 250);
        auto shape = std::make_shared<Shape>();
        shape->graphics().beginFill(0);
        shape->graphics().drawRect(0, 0, 40, 40);
        holder->addChild(shape);
        stage->addChild(holder);

        QCOMPARE(stage->objectUnderPoint(at)->name(), target);
    }

    // Being enabled concerns only the object itself, while the children flag shuts off everything
    // below it. That is why a disabled container can still have a hit on its inner box, but an
    // enabled inner box gets nothing once the container's children are off.
    void pressFlags_data()
    {
        QTest::addColumn<bool>("outerEnabled");
        QTest::addColumn<bool>("outerChildren");
        QTest::addColumn<bool>("innerEnabled");
        QTest::addColumn<QString>("target");
        QTest::newRow("all on") << true << true << true << "inner";
        QTest::newRow("children off: the container takes it") << true << false << true << "outer";
        QTest::newRow("inner off: falls to the container's own drawing") << true << true << false << "outer";
        QTest::newRow("container off, inner on") << false << true << true << "inner";
        QTest::newRow("both off: passes to what is beneath") << false << true << false << "under";
        QTest::newRow("container off, children off") << false << false << true << "under";
    }
    void pressFlags()
    {
        QFETCH(bool, outerEnabled);
        QFETCH(bool, outerChildren);
        QFETCH(bool, innerEnabled);
        QFETCH(QString, target);
        // This box has the same area as the outer one and lies beneath it, so a press that passes
        // through the whole container is seen as "under" and not as the stage.
        stage->addChild(box("under", 0, 0, 100, 100));
        auto outer = box("outer", 0, 0, 100, 100);
        auto inner = box("inner", 10, 10, 20, 20);
        outer->addChild(inner);
        stage->addChild(outer);
        outer->setMouseEnabled(outerEnabled);
        outer->setMouseChildren(outerChildren);
        inner->setMouseEnabled(innerEnabled);
        // The point is inside all three boxes, so the flags alone decide the result.
        QCOMPARE(stage->objectUnderPoint({15, 15})->name(), target);
    }

    void maskLimitsPresses()
    {
        auto b = box("b", 0, 0, 100, 100);
        auto mask = box("mask", 0, 0, 50, 50);
        stage->addChild(b);
        // The mask is a sibling added after b and so lies on top of it at (25, 25). The hit still
        // has to go to b.
        stage->addChild(mask);
        b->setMask(mask);
        QCOMPARE(stage->objectUnderPoint({25, 25})->name(), QString("b"));
        // Outside the mask the object is not there; the mask itself takes nothing.
        QCOMPARE(stage->objectUnderPoint({75, 75})->name(), QString("stage"));
    }

    void bubblingAndStageListeners()
    {
        auto group = box("group", 100, 100, 100, 100);
        // In stage coordinates the button starts at (110, 110), the sum of both positions, and
        // ends at (140, 140).
        auto button = box("button", 10, 10, 30, 30);
        group->addChild(button);
        stage->addChild(group);
        Recorder r;
        r.watch(*stage, "stage");
        r.watch(*group, "group");
        r.watch(*button, "button");

        stage->handlePointer(Stage::Pointer::Press, 0, {120, 120});
        QCOMPARE(r.only("mouseDown"), QStringList({"button:mouseDown@button", "group:mouseDown@button", "stage:mouseDown@button"}));

        // Local positions are the target's.
        double localX = -1;
        // The release at x = 121 gives 121 - 110 = 11 for the button, even when the event goes on
        // to its ancestors.
        button->addEventListener(MouseEvent::MOUSE_UP, [&](Event &e) { localX = e.as<MouseEvent>()->localX; });
        // A listener that stops propagation keeps it from the ancestors.
        group->addEventListener(MouseEvent::MOUSE_UP, [](Event &e) { e.stopPropagation(); });
        r.log.clear();
        stage->handlePointer(Stage::Pointer::Release, 0, {121, 120});
        QCOMPARE(localX, 11.0);
        QCOMPARE(r.only("mouseUp"), QStringList({"button:mouseUp@button", "group:mouseUp@button"}));
        // The click is an event of its own, so stopping mouseUp at the group does not keep the
        // click from the stage.
        QCOMPARE(r.only("click"), QStringList({"button:click@button", "group:click@button", "stage:click@button"}));

        // A press on nothing goes to the stage.
        r.log.clear();
        stage->handlePointer(Stage::Pointer::Press, 0, {10, 10});
        QCOMPARE(r.only("mouseDown"), QStringList({"stage:mouseDown@stage"}));
    }

    void tapVersusDrag_data()
    {
        QTest::addColumn<QPointF>("releaseAt");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<bool>("outside");
        QTest::newRow("still") << QPointF(20, 20) << true << false;
        // The release is 7 and 5 away from the press, about 8.6 in all, which still counts as a
        // tap. The next row moves 25 and does not.
        QTest::newRow("within slop") << QPointF(27, 25) << true << false;
        QTest::newRow("dragged on the object") << QPointF(45, 20) << false << false;
        QTest::newRow("dragged off the object") << QPointF(150, 150) << false << true;
    }
    void tapVersusDrag()
    {
        QFETCH(QPointF, releaseAt);
        QFETCH(bool, clicked);
        QFETCH(bool, outside);
        auto b = box("b", 0, 0, 60, 60);
        stage->addChild(b);
        Recorder r;
        r.watch(*b, "b");
        stage->handlePointer(Stage::Pointer::Press, 0, {20, 20});
        // The move comes before the release at the same point, as in a real drag, so the distance
        // is already known when the button goes up.
        stage->handlePointer(Stage::Pointer::Move, 0, releaseAt);
        stage->handlePointer(Stage::Pointer::Release, 0, releaseAt);
        QCOMPARE(!r.only("click").isEmpty(), clicked);
        QCOMPARE(!r.only("releaseOutside").isEmpty(), outside);
    }

    // Press and release are at the same point, so comparing those two would report a tap. The
    // excursion of 30 in between has to be remembered.
    void dragThereAndBackIsNoTap()
    {
        auto b = box("b", 0, 0, 60, 60);
        stage->addChild(b);
        Recorder r;
        r.watch(*b, "b");
        stage->handlePointer(Stage::Pointer::Press, 0, {20, 20});
        stage->handlePointer(Stage::Pointer::Move, 0, {50, 20});
        stage->handlePointer(Stage::Pointer::Move, 0, {20, 20});
        stage->handlePointer(Stage::Pointer::Release, 0, {20, 20});
        QVERIFY(r.only("click").isEmpty());
    }

    void doubleTap_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<int>("doubles");
        QTest::newRow("quick, same place") << 200 << QPointF(21, 21) << 1;
        // This row differs from the first only in the gap and the next one only in the distance,
        // so each limit is tested alone.
        QTest::newRow("too slow") << 500 << QPointF(21, 21) << 0;
        QTest::newRow("too far") << 200 << QPointF(45, 45) << 0;
    }
    void doubleTap()
    {
        QFETCH(int, gapMs);
        QFETCH(QPointF, second);
        QFETCH(int, doubles);
        auto b = box("b", 0, 0, 60, 60);
        stage->addChild(b);
        Recorder r;
        r.watch(*b, "b");
        stage->handlePointer(Stage::Pointer::Press, 0, {20, 20});
        stage->handlePointer(Stage::Pointer::Release, 0, {20, 20});
        clock->advance(gapMs);
        stage->handlePointer(Stage::Pointer::Press, 0, second);
        stage->handlePointer(Stage::Pointer::Release, 0, second);
        QCOMPARE(r.only("doubleClick").size(), doubles);
        // A double tap does not replace the second click: both taps click in every row.
        QCOMPARE(r.only("click").size(), 2);
        // A third quick tap pairs with the second when that one was single, and
        // starts a new pair when the second ended a double.
        clock->advance(100);
        stage->handlePointer(Stage::Pointer::Press, 0, second);
        stage->handlePointer(Stage::Pointer::Release, 0, second);
        // The total is 1 in every row: 1 + 0 when the second tap completed a pair, 0 + 1 when it
        // stood alone and the third completes one.
        QCOMPARE(r.only("doubleClick").size(), 1);
    }

    void captureUntilRelease()
    {
        auto a = box("a", 0, 0, 50, 50);
        auto b = box("b", 100, 0, 50, 50);
        stage->addChild(a);
        stage->addChild(b);
        Recorder r;
        r.watch(*stage, "stage");
        // The capture is taken inside the press listener, under the event's own pointer id, so it
        // must already hold for the next move.
        a->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event &e) { stage->setPointerCapture(e.as<MouseEvent>()->pointerId, a.get()); });
        stage->handlePointer(Stage::Pointer::Press, 0, {10, 10});
        QCOMPARE(stage->pointerCapture(0), a.get());
        stage->handlePointer(Stage::Pointer::Move, 0, {120, 10});
        stage->handlePointer(Stage::Pointer::Release, 0, {120, 10});
        // The pointer is over b at (120, 10), yet the capture makes a the target of both the move
        // and the release.
        QCOMPARE(r.only("mouseMove"), QStringList({"stage:mouseMove@a"}));
        QCOMPARE(r.only("mouseUp"), QStringList({"stage:mouseUp@a"}));
        // Nothing here gives the capture back, so the release itself has to end it, after mouseUp
        // has gone to a.
        QCOMPARE(stage->pointerCapture(0), nullptr);

        // After the release, moves go to whatever is under the pointer again.
        r.log.clear();
        stage->handlePointer(Stage::Pointer::Move, 0, {121, 10});
        QCOMPARE(r.only("mouseMove"), QStringList({"stage:mouseMove@b"}));
    }

    void captureTargetDestroyed()
    {
        auto a = box("a", 0, 0, 50, 50);
        stage->addChild(a);
        stage->handlePointer(Stage::Pointer::Press, 0, {10, 10});
        stage->setPointerCapture(0, a.get());
        stage->removeChild(a.get());
        // With the test's own pointer gone as well, the capture refers to an object that no longer
        // exists. The next move must notice this and fall back to what is under the pointer, here
        // the bare stage.
        a.reset();
        Recorder r;
        r.watch(*stage, "stage");
        stage->handlePointer(Stage::Pointer::Move, 0, {20, 10});
        stage->handlePointer(Stage::Pointer::Release, 0, {20, 10});
        QCOMPARE(r.only("mouseUp"), QStringList({"stage:mouseUp@stage"}));
    }

    void hoverAndLeave()
    {
        auto group = box("group", 0, 0, 100, 100);
        auto inner = box("inner", 10, 10, 20, 20);
        group->addChild(inner);
        stage->addChild(group);
        Recorder r;
        r.watch(*group, "group");
        r.watch(*inner, "inner");
        r.watch(*stage, "stage");
        // A move without a press is a hover. The first one enters the group and the second goes on
        // to the inner box.
        stage->handlePointer(Stage::Pointer::Move, 1, {50, 50});
        stage->handlePointer(Stage::Pointer::Move, 1, {15, 15});
        // The inner box is inside the group, so the pointer has not rolled out of the group.
        // mouseOut is sent all the same, because the topmost target changed, and it bubbles to the
        // stage.
        QCOMPARE(r.only("rollOut"), QStringList());
        QCOMPARE(r.only("mouseOut"), QStringList({"group:mouseOut@group", "stage:mouseOut@group"}));
        QCOMPARE(r.only("rollOver").last(), QString("inner:rollOver@inner"));
        r.log.clear();
        stage->handlePointer(Stage::Pointer::Move, 1, {500, 15});
        // Roll events do not bubble: each object left gets its own, with itself as target, from
        // the innermost outwards. The move off the stage becomes these and one mouseLeave, with no
        // mouseMove.
        QCOMPARE(r.only("rollOut"), QStringList({"inner:rollOut@inner", "group:rollOut@group", "stage:rollOut@stage"}));
        QCOMPARE(r.only("mouseLeave"), QStringList({"stage:mouseLeave@stage"}));
        QCOMPARE(r.only("mouseMove"), QStringList());
        // Only once while outside.
        stage->handlePointer(Stage::Pointer::Move, 1, {600, 15});
        QCOMPARE(r.only("mouseLeave").size(), 1);
    }

    // The two presses overlap and end in the opposite order, so shared press state would lose or
    // misdirect a click.
    void pointersAreIndependent()
    {
        auto a = box("a", 0, 0, 50, 50);
        auto b = box("b", 100, 0, 50, 50);
        stage->addChild(a);
        stage->addChild(b);
        Recorder r;
        r.watch(*stage, "stage");
        stage->handlePointer(Stage::Pointer::Press, 1, {10, 10});
        stage->handlePointer(Stage::Pointer::Press, 2, {110, 10});
        stage->handlePointer(Stage::Pointer::Release, 2, {110, 10});
        stage->handlePointer(Stage::Pointer::Release, 1, {10, 10});
        QCOMPARE(r.only("click"), QStringList({"stage:click@b", "stage:click@a"}));
    }

    void listenerRemovesTargetDuringPress()
    {
        auto group = box("group", 0, 0, 100, 100);
        auto button = box("button", 0, 0, 20, 20);
        group->addChild(button);
        stage->addChild(group);
        int stageSaw = 0;
        stage->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event &) { ++stageSaw; });
        // The test's local still holds the button while its own listener runs, so only the group
        // is destroyed in the middle of the bubbling.
        button->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event &) { stage->removeChild(group.get()); group.reset(); });
        stage->handlePointer(Stage::Pointer::Press, 0, {5, 5});
        // The press still reaches the stage; the destroyed group is skipped.
        QCOMPARE(stageSaw, 1);
        // The pressed object is no longer on the stage here. The release only has to get through
        // without touching the destroyed group.
        stage->handlePointer(Stage::Pointer::Release, 0, {5, 5});
    }

    void enterFrameTicks()
    {
        auto a = box("a", 0, 0, 10, 10);
        stage->addChild(a);
        int frames = 0;
        a->addEventListener(DisplayEvent::ENTER_FRAME, [&](Event &) { ++frames; });
        stage->setFrameRate(50);
        stage->startFrames();
        clock->advance(100);
        // At 50 frames a second a frame takes 20 ms, so 100 ms gives 5. After stopFrames() the
        // same span adds none.
        QCOMPARE(frames, 5);
        stage->stopFrames();
        clock->advance(100);
        QCOMPARE(frames, 5);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included at the end
// of this file.
QTEST_MAIN(TestDisplayInput)
#include "tst_displayinput.moc"
