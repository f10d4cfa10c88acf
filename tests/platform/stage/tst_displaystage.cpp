/*
 * Drives a real display list through the widget that hosts it. Pixel input goes in at the widget
 * and is checked at the objects' listeners, and changes to an object are checked by the number of
 * paints. The scene base class supplies the host, the stage, one box and a virtual clock, and is
 * opened and closed around each test. Time passes only when a test advances that clock, after
 * which the Qt event loop must run for the paint to happen.
 */
#include "platform/VirtualClock.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/input/TouchInputMode.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/widgets/StageHost.h"
#include "platform/tween/DisplayTween.h"

#include "support/HostedBoxScene.h"

#include <QtTest>

using namespace kestro;

namespace {
// One listener call, whichever kind of event it was; local is relative to the object that
// listened, stage is in stage pixels.
struct Hit {
    QString type;
    QString at; // the object whose listener ran
    QPointF local;
    QPointF stage;
};
} // namespace

// The host over a real display list: input reaches objects in logical units
// under the scale, and changes on the display make frames.
class TestDisplayStage : public QObject, private HostedBoxScene {
    Q_OBJECT

    QPointingDevice *touchScreen = nullptr;
    std::vector<Hit> hits;

    // Adds a listener that appends to hits. Since all recorded objects share the list, its order
    // shows the path of an event, the target before the stage it bubbles to.
    void record(DisplayObject &object, const QString &name, const QString &type)
    {
        object.addEventListener(type, [this, name](Event &e) {
            if (auto *m = e.as<MouseEvent>())
                hits.push_back({e.type(), name, m->localPosition(), m->stagePosition()});
            else if (auto *t = e.as<TouchEvent>())
                hits.push_back({e.type(), name, {t->localX, t->localY}, t->stagePosition()});
            else if (auto *g = e.as<GestureEvent>())
                hits.push_back({e.type(), name, {g->localX, g->localY}, g->stagePosition()});
        });
    }
    // Lets frames that are due run out: each round moves the virtual clock by one frame, then lets
    // Qt deliver the paint that this asked for.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            clock->advance(StageHost::FRAME_MS);
            QCoreApplication::processEvents();
        }
    }

private Q_SLOTS:
    void initTestCase() { touchScreen = QTest::createTouchDevice(); }
    // The device is ours to delete.
    void cleanupTestCase() { delete touchScreen; }

    void init()
    {
        QVERIFY(openScene());
        settle();
        // Whatever arrived while the window came up does not belong to the test.
        hits.clear();
    }

    void cleanup() { closeScene(); }

    void stageTakesTheScaleAndThePixelSize()
    {
        QCOMPARE(hosted->stage().scaleX(), 2.0);
        QCOMPARE(hosted->stage().scaleY(), 2.0);
        QCOMPARE(hosted->stage().stageWidth(), 400.0);
        QCOMPARE(hosted->stage().stageHeight(), 300.0);
        // The box sits at logical (50, 30), so its point (10, 10) is logical (60, 40) and pixel
        // (120, 80) at scale 2.
        QCOMPARE(box->localToGlobal({10, 10}), QPointF(120, 80));
    }

    void mouseReachesObjectsInLogicalUnits()
    {
        record(*box, QStringLiteral("box"), QString::fromLatin1(MouseEvent::MOUSE_DOWN));
        record(hosted->stage(), QStringLiteral("stage"), QString::fromLatin1(MouseEvent::MOUSE_DOWN));
        QTest::mousePress(host.get(), Qt::LeftButton, {}, QPoint(120, 80));
        QTest::mouseRelease(host.get(), Qt::LeftButton, {}, QPoint(120, 80));
        QTest::mousePress(host.get(), Qt::LeftButton, {}, QPoint(20, 20)); // off the box
        QTest::mouseRelease(host.get(), Qt::LeftButton, {}, QPoint(20, 20));
        // The press on the box is heard twice, by the box and then by the stage; the one beside it
        // only by the stage. Releases are absent because nobody recorded them.
        QCOMPARE(hits.size(), size_t(3));
        QCOMPARE(hits[0].at, QStringLiteral("box"));
        QCOMPARE(hits[0].local, QPointF(10, 10));
        QCOMPARE(hits[0].stage, QPointF(120, 80));
        QCOMPARE(hits[1].at, QStringLiteral("stage")); // bubbled
        QCOMPARE(hits[2].at, QStringLiteral("stage"));
    }

    void touchesAndGesturesGoToTheObjectUnderThemAndBubble()
    {
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        record(*box, QStringLiteral("box"), QString::fromLatin1(TouchEvent::TOUCH_BEGIN));
        record(hosted->stage(), QStringLiteral("stage"), QString::fromLatin1(TouchEvent::TOUCH_BEGIN));
        QTest::touchEvent(host.get(), touchScreen).press(0, QPoint(140, 100));
        QTest::touchEvent(host.get(), touchScreen).release(0, QPoint(140, 100));
        QCOMPARE(hits.size(), size_t(2));
        QCOMPARE(hits[0].at, QStringLiteral("box"));
        // Pixel (140, 100) is logical (70, 50), less the box's origin (50, 30).
        QCOMPARE(hits[0].local, QPointF(20, 20));
        QCOMPARE(hits[1].at, QStringLiteral("stage"));

        // A rotation over the box that the box keeps to itself.
        hits.clear();
        TouchInputMode::setMode(TouchInputMode::Mode::Gesture);
        double turned = 0;
        box->addEventListener(QString::fromLatin1(GestureEvent::GESTURE_ROTATE), [&](Event &e) {
            turned += e.as<GestureEvent>()->rotation;
            e.stopPropagation();
        });
        record(hosted->stage(), QStringLiteral("stage"), QString::fromLatin1(GestureEvent::GESTURE_ROTATE));
        const QPointF c(140, 100);
        // Two fingers opposite each other on a circle of 15 pixels round c, chosen by sign.
        // Rounding to whole pixels bends the angles: 10 degrees lands on (155, 103), which is
        // about 11.3 degrees. That is why the sum is checked against a range and not against 90.
        auto at = [&](double deg, double sign) {
            const double r = deg * M_PI / 180;
            return (c + sign * QPointF(15 * std::cos(r), 15 * std::sin(r))).toPoint();
        };
        QTest::touchEvent(host.get(), touchScreen).press(0, at(0, -1)).press(1, at(0, 1));
        for (int deg = 10; deg <= 90; deg += 10)
            QTest::touchEvent(host.get(), touchScreen).move(0, at(deg, -1)).move(1, at(deg, 1));
        QTest::touchEvent(host.get(), touchScreen).release(0, at(90, -1)).release(1, at(90, 1));
        QVERIFY2(turned > 80 && turned < 100, qPrintable(QString::number(turned))); // whole-pixel points
        // The box stopped each rotation event, so the stage's listener has heard nothing.
        QVERIFY(hits.empty());
    }

    void displayChangesMakeOneFrameEach()
    {
        const int before = host->paintCount();
        // With nothing changed, passing frames must not paint.
        settle();
        QCOMPARE(host->paintCount(), before);
        for (int i = 0; i < 20; ++i)
            box->setX(50 + i);
        clock->advance(StageHost::FRAME_MS);
        QCoreApplication::processEvents();
        QCOMPARE(host->paintCount(), before + 1);
        // The paint has to clear the mark as well, or the next frame would paint again for no
        // change.
        QVERIFY(!hosted->stage().needsRepaint());
        box->setAlpha(0.5);
        settle();
        QCOMPARE(host->paintCount(), before + 2);
    }

    void tweensMoveDisplayObjectsAndStopWhenTheyDie()
    {
        bool done = false;
        auto tween = DisplayTween::create(box, QStringLiteral("x"), 150, 160, &Easing::linear);
        QVERIFY(tween);
        tween->onComplete([&] { done = true; });
        tween->start();
        clock->advance(80);
        // The box starts at x = 50, so half of the 160 ms brings it linearly to 50 + 100 / 2 =
        // 100.
        QCOMPARE(box->x(), 100.0);
        clock->advance(80);
        QVERIFY(done);
        QCOMPARE(box->x(), 150.0);

        auto fade = DisplayTween::fade(box, 0.0, 1.4, 100);
        fade->start();
        clock->advance(100);
        QCOMPARE(box->alpha(), 1.4); // stored past 1

        // A property name the tween does not know gives a null result instead of a tween that does
        // nothing.
        QVERIFY(!DisplayTween::create(box, QStringLiteral("colour"), 1, 100));
        auto late = DisplayTween::create(box, QStringLiteral("y"), 500, 1000);
        late->start();
        clock->advance(100);
        // Must come before the reset, which clears the pointer it needs. With both references
        // gone, the tween still has 900 ms to run and must stop by itself.
        hosted->stage().removeChild(box.get());
        box.reset();
        clock->advance(1000);
        QVERIFY(!late->isRunning());
    }
};

QTEST_MAIN(TestDisplayStage)
#include "tst_displaystage.moc"
