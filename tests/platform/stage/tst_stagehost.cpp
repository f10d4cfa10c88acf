/*
 * Tests the host widget against a stage that only records, so what is checked is exactly what the
 * host passes on. Synthetic mouse, touch, wheel and key events go in at the widget and come out as
 * a list of inputs in order of arrival. Painting is tied to a virtual clock: a change asks for a
 * frame, the clock makes it due, and Qt's event loop delivers the paint. The input mode and the
 * clock are global, so they are set up anew for each test before the host is made.
 */
#include "platform/VirtualClock.h"
#include "platform/input/TouchInputMode.h"
#include "platform/widgets/StageHost.h"

#include <QPainter>
#include <QPointingDevice>
#include <QtTest>

using namespace kestro;

namespace {

// A stage that writes down what the host gives it.
class RecordingStage : public HostedStage {
public:
    // One recorded call. The defaults stand for what a call does not carry, such as id -1 for a
    // hover or a gesture.
    struct Input {
        QString what;
        QPointF at;
        int id = -1;
        double scale = 1;
        double rotation = 0;
    };
    std::vector<Input> inputs;
    // The host's callback for "something changed". Tests call it to play a stage that wants a
    // repaint.
    std::function<void()> notify;
    QSizeF viewSize;
    QSizeF logicalSize;
    double scale = 0;
    int paints = 0;
    QTransform paintedTransform;

    void paint(QPainter &painter) override
    {
        ++paints;
        // Kept so that a test can tell whether the host had already scaled the painter.
        paintedTransform = painter.worldTransform();
    }
    void setViewSize(QSizeF size) override { viewSize = size; }
    void setLogicalSize(double w, double h, double s) override
    {
        logicalSize = QSizeF(w, h);
        scale = s;
    }
    void setChangeNotifier(std::function<void()> n) override { notify = std::move(n); }
    void pointerPress(QPointF at, int id) override { inputs.push_back({QStringLiteral("press"), at, id}); }
    void pointerMove(QPointF at, int id) override { inputs.push_back({QStringLiteral("move"), at, id}); }
    void pointerRelease(QPointF at, int id) override { inputs.push_back({QStringLiteral("release"), at, id}); }
    void pointerHover(QPointF at) override { inputs.push_back({QStringLiteral("hover"), at}); }
    void pointerLeave(QPointF at) override { inputs.push_back({QStringLiteral("leave"), at}); }
    void touch(TouchEvent &e) override { inputs.push_back({e.type(), e.stagePosition(), e.touchPointID}); }
    void gesture(GestureEvent &e) override
    {
        // Zoom factors are recorded from the horizontal scale alone.
        inputs.push_back({e.type(), e.stagePosition(), -1, e.scaleX, e.rotation});
    }
    void key(KeyboardEvent &e) override
    {
        // Packs the key into the name, as in "keyDown:65:a", so that whats() can compare type,
        // code and text together.
        inputs.push_back({e.type() + QLatin1Char(':') + QString::number(e.keyCode) + QLatin1Char(':') + e.text, {}});
    }

    QStringList whats() const
    {
        QStringList list;
        for (const Input &i : inputs)
            list << i.what;
        return list;
    }
    // Copies the matching inputs in the order they came, for tests where other events may lie in
    // between.
    std::vector<Input> of(const QString &what) const
    {
        std::vector<Input> found;
        for (const Input &i : inputs)
            if (i.what == what)
                found.push_back(i);
        return found;
    }
};

// Sends straight to the widget, so the event is handled before this returns. By Qt's convention,
// buttons is what is held after the event and button is what caused it: a release passes no
// buttons, and a move names no button.
void sendMouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

class TestStageHost : public QObject {
    Q_OBJECT

    VirtualClock *clock = nullptr;
    QPointingDevice *touchScreen = nullptr;
    std::unique_ptr<StageHost> host;
    std::shared_ptr<RecordingStage> stage;

    // Runs five frames of virtual time, enough for pending paints to happen and for the count to
    // come to rest.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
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
        TouchInputMode::reset();
        // Installed before the host exists, so that the host runs on it from the start. Ownership
        // moves into install(), and the plain pointer is kept only to advance the time.
        clock = static_cast<VirtualClock *>(&Clock::install(std::make_unique<VirtualClock>()));
        host = std::make_unique<StageHost>();
        host->resize(400, 300);
        stage = std::make_shared<RecordingStage>();
        host->setStage(stage);
        // Logical 200 x 150 shown at twice the size.
        host->setLogicalSize(200, 150, 2.0);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        settle();
        // Drops input that came with showing the window, such as a hover from a cursor resting
        // there.
        stage->inputs.clear();
    }

    void cleanup()
    {
        // The host goes first, while the test still holds the stage that the host talks to.
        host.reset();
        stage.reset();
        TouchInputMode::reset();
    }

    void reportsSizesAndAppliesTheScale()
    {
        QCOMPARE(host->stageWidth(), 400);
        QCOMPARE(host->stageHeight(), 300);
        QCOMPARE(stage->viewSize, QSizeF(400, 300));
        QCOMPARE(stage->logicalSize, QSizeF(200, 150));
        QCOMPARE(stage->scale, 2.0);
        QVERIFY(stage->paints > 0);
        // The stage applies the scale itself: the host hands it pixels.
        QVERIFY(stage->paintedTransform.isIdentity());

        int reportedW = 0, reportedH = 0;
        host->setResizeHandler([&](int w, int h) {
            reportedW = w;
            reportedH = h;
        });
        host->resize(500, 320);
        // A resize reaches a shown widget through events, so let them run before looking.
        QCoreApplication::processEvents();
        QCOMPARE(reportedW, 500);
        QCOMPARE(reportedH, 320);
        QCOMPARE(stage->viewSize, QSizeF(500, 320));
        // Logical is pixels divided by the scale of 2, and resizing the window has not changed
        // that scale.
        QCOMPARE(host->toLogical(QPointF(300, 100)), QPointF(150, 50));
        QCOMPARE(host->toHost(QPointF(150, 50)), QPointF(300, 100));
    }

    void mouseIsFingerZero()
    {
        // A move counts as a hover with no button held and as a drag with the left one held, which
        // is the only difference between this line and the third one.
        sendMouse(host.get(), QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::NoButton);
        sendMouse(host.get(), QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseMove, {150, 90}, Qt::LeftButton, Qt::NoButton);
        sendMouse(host.get(), QEvent::MouseButtonRelease, {151, 91}, Qt::NoButton);
        // Other buttons are not fingers.
        sendMouse(host.get(), QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
        sendMouse(host.get(), QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton, Qt::RightButton);
        QCOMPARE(stage->whats(), (QStringList{"hover", "press", "move", "release"}));
        QCOMPARE(stage->inputs[0].at, QPointF(40, 40));
        // Positions arrive in pixels, not halved to logical units.
        QCOMPARE(stage->inputs[1].at, QPointF(100, 60));
        QCOMPARE(stage->inputs[1].id, 0);
        QCOMPARE(stage->inputs[2].at, QPointF(150, 90));
        QCOMPARE(stage->inputs[3].at, QPointF(151, 91));
    }

    void doubleClickArrivesAsTwoPresses()
    {
        // What the platform sends for a double click.
        sendMouse(host.get(), QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseButtonRelease, {20, 20}, Qt::NoButton);
        // Qt sends this in place of the second press. A host that ignored it would lose one press
        // of every fast pair.
        sendMouse(host.get(), QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseButtonRelease, {20, 20}, Qt::NoButton);
        QCOMPARE(stage->whats(), (QStringList{"press", "release", "press", "release"}));
        QCOMPARE(stage->inputs[2].at, QPointF(20, 20));
    }

    void touchPointsKeepTheirIds()
    {
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        // The touch sequence is sent when its temporary object ends with the statement, so both
        // fingers land in one event.
        QTest::touchEvent(host.get(), touchScreen).press(0, QPoint(100, 100)).press(1, QPoint(300, 200));
        QTest::touchEvent(host.get(), touchScreen).move(0, QPoint(110, 100)).stationary(1);
        QTest::touchEvent(host.get(), touchScreen).release(0, QPoint(110, 100)).release(1, QPoint(300, 200));
        // The first finger is also the pointer, so press and move come just ahead of its touch
        // events. At the end the release comes after the first touchEnd instead. The second finger
        // makes touch events only, and standing still it makes none.
        QCOMPARE(stage->whats(), (QStringList{"press", "touchBegin", "touchBegin", "move", "touchMove", "touchEnd",
                                              "release", "touchEnd"}));
        const auto begins = stage->of(QStringLiteral("touchBegin"));
        // Touch ids start at 1: the device's fingers 0 and 1 become 1 and 2. The pointer's own id
        // is a separate count, with 0 for the mouse.
        QCOMPARE(begins[0].id, 1);
        QCOMPARE(begins[0].at, QPointF(100, 100));
        QCOMPARE(begins[1].id, 2);
        QCOMPARE(begins[1].at, QPointF(300, 200));
        QCOMPARE(stage->of(QStringLiteral("move"))[0].at, QPointF(110, 100));
    }

    // A pinch on the screen spreading two fingers from 100 to 300 pixels apart
    // zooms three times, whatever the scale.
    void pinchThroughRealTouchEvents()
    {
        QTest::touchEvent(host.get(), touchScreen).press(0, QPoint(150, 150)).press(1, QPoint(250, 150));
        // Each step moves both fingers 20 pixels outwards, so the gap goes 100, 140, 180, 220,
        // 260, 300.
        for (int step = 1; step <= 5; ++step)
            QTest::touchEvent(host.get(), touchScreen)
                .move(0, QPoint(150 - 20 * step, 150))
                .move(1, QPoint(250 + 20 * step, 150));
        QTest::touchEvent(host.get(), touchScreen).release(0, QPoint(50, 150)).release(1, QPoint(350, 150));
        double product = 1;
        const auto zooms = stage->of(QStringLiteral("gestureZoom"));
        QVERIFY(!zooms.empty());
        // Each event carries the zoom since the one before, so the factors multiply: 140/100 *
        // 180/140 and so on to 300/260 leaves 300/100 = 3. The tolerance covers floating-point
        // rounding and nothing more.
        for (const auto &z : zooms)
            product *= z.scale;
        QVERIFY2(qAbs(product - 3) < 1e-9, qPrintable(QString::number(product)));
        // The fingers move symmetrically, so the centre stays at (150 + 250) / 2 = 200.
        QCOMPARE(zooms.front().at, QPointF(200, 150));
        // Only the first finger is the pointer.
        QCOMPARE(stage->of(QStringLiteral("press")).size(), size_t(1));
        QVERIFY(stage->of(QStringLiteral("touchBegin")).empty());
    }

    // F12 stands in for the two-finger tap on the desktop; a real tap goes to
    // the stage, where the app listens, and does not toggle a second time.
    void debugOverlayTogglesOnF12AndTwoFingerTapReachesTheStage()
    {
        int toggles = 0;
        host->setDebugOverlayToggle([&] { ++toggles; });
        // A click is a press and a release, yet it must toggle once.
        QTest::keyClick(host.get(), Qt::Key_F12);
        QCOMPARE(toggles, 1);
        // F12 is the host's own: the stage never hears it.
        QVERIFY(stage->inputs.empty());

        QTest::touchEvent(host.get(), touchScreen).press(0, QPoint(100, 100)).press(1, QPoint(200, 100));
        // The fingers rest for 80 ms of virtual time, so the length of the tap does not depend on
        // how fast the machine is.
        clock->advance(80);
        QTest::touchEvent(host.get(), touchScreen).release(0, QPoint(100, 100)).release(1, QPoint(200, 100));
        QCOMPARE(toggles, 1);
        QCOMPARE(stage->of(QStringLiteral("gestureTwoFingerTap")).size(), size_t(1));
        // A tap is reported midway between its two fingers.
        QCOMPARE(stage->of(QStringLiteral("gestureTwoFingerTap"))[0].at, QPointF(150, 100));
    }

    void keysReachTheStage()
    {
        QTest::keyClick(host.get(), Qt::Key_A);
        QTest::keyClick(host.get(), Qt::Key_Escape);
        // Both halves of each click are expected with the same text, and Escape's text is the
        // control character 0x1b.
        QCOMPARE(stage->whats(),
                 (QStringList{QStringLiteral("keyDown:%1:a").arg(int(Qt::Key_A)), QStringLiteral("keyUp:%1:a").arg(int(Qt::Key_A)),
                              QStringLiteral("keyDown:%1:\x1b").arg(int(Qt::Key_Escape)),
                              QStringLiteral("keyUp:%1:\x1b").arg(int(Qt::Key_Escape))}));
    }

    void wheelZoomsOnlyInGestureMode()
    {
        // Four wheel notches of 120 units each, expected to add up to a zoom of exactly 2 at the
        // cursor.
        QWheelEvent up(QPointF(200, 100), host->mapToGlobal(QPointF(200, 100)), {}, QPoint(0, 120 * 4), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(host.get(), &up);
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        // The very same event again, so the mode is all that differs. The count of 1 below shows
        // that it added nothing.
        QCoreApplication::sendEvent(host.get(), &up);
        const auto zooms = stage->of(QStringLiteral("gestureZoom"));
        QCOMPARE(zooms.size(), size_t(1));
        QCOMPARE(zooms[0].scale, 2.0);
        QCOMPARE(zooms[0].at, QPointF(200, 100));
    }

    // Many changes within a frame make one paint, in the next frame; no
    // change, no paint.
    void repaintsCoalesceToOnePerFrame()
    {
        const int before = stage->paints;
        settle();
        QCOMPARE(stage->paints, before);

        // Plays a burst of changes without any time passing on the virtual clock.
        for (int i = 0; i < 50; ++i)
            stage->notify();
        QCoreApplication::processEvents();
        QCOMPARE(stage->paints, before); // not before the frame is due
        clock->advance(StageHost::FRAME_MS);
        QCoreApplication::processEvents();
        QCOMPARE(stage->paints, before + 1);

        // A change right after a paint waits for the next frame.
        stage->notify();
        // One millisecond short of a frame: the paint must not come early, even though the event
        // loop is given its turn.
        clock->advance(StageHost::FRAME_MS - 1);
        QCoreApplication::processEvents();
        QCOMPARE(stage->paints, before + 1);
        clock->advance(1);
        QCoreApplication::processEvents();
        QCOMPARE(stage->paints, before + 2);
        // Further frames show that no request was left over from the burst.
        settle();
        QCOMPARE(stage->paints, before + 2);
    }

    void destroyedHostLeavesNoTimerBehind()
    {
        // Leaves a frame pending, so the host is destroyed with work still scheduled on the clock.
        stage->notify();
        host.reset();
        clock->advance(100); // the pending frame finds no host and does nothing
        QCoreApplication::processEvents();
        stage->notify ? stage->notify() : void();
        // The stage outlives the host, so the host has to take its callback back when it goes. A
        // callback left in place would point at a destroyed widget.
        QVERIFY(!stage->notify);
    }
};

QTEST_MAIN(TestStageHost)
#include "tst_stagehost.moc"
