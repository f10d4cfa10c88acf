/*
 * Sends Qt mouse and wheel events to the host widget and checks which display list events come
 * out. hear puts listeners on the box or the stage, each listener appends to the shared heard
 * list, and of picks entries out of it by type and pointer. Events are delivered synchronously, so
 * the list is complete as soon as a send returns, and its order is the order of dispatch. init
 * opens a new scene and empties the list before each test and each data row.
 */
#include "platform/VirtualClock.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchEvent.h"
#include "platform/input/TouchInputMode.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/widgets/StageHost.h"

#include "support/HostedBoxScene.h"

#include <QtTest>

#include <cmath>

using namespace kestro;

namespace {
// One record for mouse, touch and gesture events alike; the defaults are the neutral values for
// kinds that lack a field. hear fills it by position for gestures, so the order of the fields
// matters.
struct Heard {
    QString type;
    QPointF stage;
    int id = 0;
    double scale = 1;
    double rotation = 0;
    QString phase;
};

// What a pointer or touch event is heard as: no scale, turn or phase of its own.
Heard pointerHeard(const QString &type, QPointF stage, int id)
{
    Heard heard;
    heard.type = type;
    heard.stage = stage;
    heard.id = id;
    return heard;
}

// buttons is what is held after the event: the left button for a press or a drag, none for a
// release. The button that changed is worked out from the type, as a move changes none.
void sendMouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, modifiers);
    QCoreApplication::sendEvent(w, &event);
}

// delta is the vertical angle in eighths of a degree, so 120 is one 15 degree notch of a common
// wheel. No pixel delta is given.
void sendWheel(QWidget *w, QPointF at, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(at, w->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(w, &event);
}
} // namespace

// The desktop's stand-ins for touch, through the real host and display list:
// the wheel pinches, a double click is a double tap, and a drag with Shift or
// Alt is a second finger turning about the first.
class TestDesktopStandIns : public QObject, private HostedBoxScene {
    Q_OBJECT

    std::vector<Heard> heard;

    void hear(DisplayObject &object, const char *type)
    {
        // The casts are tried in turn, and an event that is none of the three kinds leaves no
        // record.
        object.addEventListener(QString::fromLatin1(type), [this](Event &e) {
            if (auto *m = e.as<MouseEvent>())
                heard.push_back(pointerHeard(e.type(), m->stagePosition(), m->pointerId));
            else if (auto *t = e.as<TouchEvent>())
                heard.push_back(pointerHeard(e.type(), t->stagePosition(), t->touchPointID));
            else if (auto *g = e.as<GestureEvent>())
                heard.push_back({e.type(), g->stagePosition(), 0, g->scaleX, g->rotation,
                                 GestureEvent::phaseName(g->phase)});
        });
    }
    std::vector<Heard> of(const QString &type, int id = 0) const
    {
        std::vector<Heard> found;
        // Gestures belong to no single pointer and are recorded with id 0, so they match whatever
        // id is asked for. Mouse and touch entries must match it.
        for (const Heard &h : heard)
            if (h.type == type && (h.id == id || type.startsWith(QLatin1String("gesture"))))
                found.push_back(h);
        return found;
    }

private Q_SLOTS:
    void init()
    {
        // When this check fails, Qt Test does not run the test function, so the tests can use the
        // scene without checking it again.
        QVERIFY(openScene());
        heard.clear();
    }

    void cleanup() { closeScene(); }

    void doubleClickIsADoubleTap()
    {
        hear(*box, MouseEvent::DOUBLE_CLICK);
        // What the platform sends for a double click.
        sendMouse(host.get(), QEvent::MouseButtonPress, {120, 80}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseButtonRelease, {120, 80}, Qt::NoButton);
        // The gap between the clicks comes from the scene's own clock, so the result does not
        // depend on how fast the machine runs.
        clock->advance(120);
        // Qt sends this in place of the second press. It lies one pixel to the right, so the
        // position heard below shows that the second click is the one reported.
        sendMouse(host.get(), QEvent::MouseButtonDblClick, {121, 80}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseButtonRelease, {121, 80}, Qt::NoButton);
        QCOMPARE(heard.size(), size_t(1));
        QCOMPARE(heard[0].type, QString::fromLatin1(MouseEvent::DOUBLE_CLICK));
        QCOMPARE(heard[0].stage, QPointF(121, 80));
        QCOMPARE(heard[0].id, 0);
    }

    void wheelPinchesAtThePointer_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("scale");
        // Four notches double the size, so one gives 2^(120/480), about 1.189. A step of 30 gives
        // 2^(30/480) = 2^(1/16), about 1.044, and a notch down is the inverse of a notch up, about
        // 0.841.
        QTest::newRow("Ctrl, a notch up") << int(Qt::ControlModifier) << 120 << std::pow(2.0, 0.25);
        QTest::newRow("Ctrl, a notch down") << int(Qt::ControlModifier) << -120 << std::pow(2.0, -0.25);
        QTest::newRow("Ctrl, a fine wheel's step") << int(Qt::ControlModifier) << 30 << std::pow(2.0, 1.0 / 16);
        QTest::newRow("plain, a notch up") << int(Qt::NoModifier) << 120 << std::pow(2.0, 0.25);
    }
    void wheelPinchesAtThePointer()
    {
        QFETCH(int, modifiers);
        QFETCH(int, delta);
        QFETCH(double, scale);
        hear(hosted->stage(), GestureEvent::GESTURE_ZOOM);
        sendWheel(host.get(), {130, 90}, delta, Qt::KeyboardModifiers(modifiers));
        // Like a pinch: nothing outside gesture mode.
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        sendWheel(host.get(), {130, 90}, delta, Qt::KeyboardModifiers(modifiers));
        // One entry from two turns of the wheel: the first was heard in gesture mode, the second
        // in touch point mode was not.
        QCOMPARE(heard.size(), size_t(1));
        QCOMPARE(heard[0].stage, QPointF(130, 90));
        QVERIFY2(std::abs(heard[0].scale - scale) < 1e-12, qPrintable(QString::number(heard[0].scale)));
    }

    // The first finger stays where the press was; the pointer, once off the
    // press point, is the second finger and turns about it. Whoever listens
    // switches to gestures on its touch begin, as the selection overlay does.
    void modifierDragTurnsLikeASecondFinger_data()
    {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<bool>("fromTouchPoints");
        QTest::addColumn<bool>("switchesToGestures");
        QTest::newRow("Shift, switched to gestures") << int(Qt::ShiftModifier) << true << true;
        QTest::newRow("Alt, switched to gestures") << int(Qt::AltModifier) << true << true;
        QTest::newRow("Shift, gestures all along") << int(Qt::ShiftModifier) << false << false;
        QTest::newRow("Shift, touch points all along") << int(Qt::ShiftModifier) << true << false;
    }
    // Switching rows hear one touch begin and then four rotate events. With gestures all along
    // there are the same four and no touches; with touch points all along there are five touches
    // and no rotation.
    void modifierDragTurnsLikeASecondFinger()
    {
        QFETCH(int, modifier);
        QFETCH(bool, fromTouchPoints);
        QFETCH(bool, switchesToGestures);
        if (fromTouchPoints)
            TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        Stage &stage = hosted->stage();
        for (const char *type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_UP,
                                 TouchEvent::TOUCH_BEGIN, TouchEvent::TOUCH_MOVE, TouchEvent::TOUCH_END,
                                 GestureEvent::GESTURE_ROTATE, GestureEvent::GESTURE_ZOOM, GestureEvent::GESTURE_PAN})
            hear(stage, type);
        if (switchesToGestures)
            stage.addEventListener(QString::fromLatin1(TouchEvent::TOUCH_BEGIN), [](Event &e) {
                // Waits for the second finger's own id, so the mode changes in the middle of the
                // drag, with the first finger already down.
                if (e.as<TouchEvent>()->touchPointID == StageHost::STAND_IN_FINGER)
                    TouchInputMode::setMode(TouchInputMode::Mode::Gesture);
            });

        const QPointF press(120, 80);
        // Only the press carries the modifier. The moves and the release come without it, so what
        // the drag stands for is settled at the press.
        sendMouse(host.get(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::KeyboardModifiers(modifier));
        // Too near the first finger to tell an angle: nothing yet.
        sendMouse(host.get(), QEvent::MouseMove, {125, 80}, Qt::LeftButton);
        QVERIFY(of(QString::fromLatin1(TouchEvent::TOUCH_BEGIN), StageHost::STAND_IN_FINGER).empty());
        // Down at 0 degrees, then a quarter turn clockwise at a time, the
        // last across the half turn.
        const QPointF arm[] = {{160, 80}, {120, 120}, {80, 80}, {120, 40}};
        for (const QPointF &at : arm)
            sendMouse(host.get(), QEvent::MouseMove, at, Qt::LeftButton);
        // Far from the last move on purpose: the release point must show up neither as a touch
        // position nor as a further turn.
        sendMouse(host.get(), QEvent::MouseButtonRelease, {300, 250}, Qt::NoButton);

        const auto downs = of(QString::fromLatin1(MouseEvent::MOUSE_DOWN));
        const auto ups = of(QString::fromLatin1(MouseEvent::MOUSE_UP));
        QCOMPARE(downs.size(), size_t(1));
        QCOMPARE(ups.size(), size_t(1));
        QCOMPARE(downs[0].stage, press);
        // The first finger lifts where it went down, not where the pointer was released.
        QCOMPARE(ups[0].stage, press);
        // The first finger never moved: neither a drag nor a pinch or a pan.
        QVERIFY(of(QString::fromLatin1(MouseEvent::MOUSE_MOVE)).empty());
        QVERIFY(of(QString::fromLatin1(GestureEvent::GESTURE_ZOOM)).empty());
        QVERIFY(of(QString::fromLatin1(GestureEvent::GESTURE_PAN)).empty());

        const auto turns = of(QString::fromLatin1(GestureEvent::GESTURE_ROTATE));
        const int id = StageHost::STAND_IN_FINGER;
        QStringList touches;
        for (const Heard &h : heard)
            if (h.type.startsWith(QLatin1String("touch")) && h.id == id)
                touches << h.type;
        if (fromTouchPoints && !switchesToGestures) {
            QVERIFY(turns.empty());
            // Four points and a release make five touches: the first point is the begin, the other
            // three are moves, and the end repeats the last point.
            QCOMPARE(touches, (QStringList{"touchBegin", "touchMove", "touchMove", "touchMove", "touchEnd"}));
            QCOMPARE(of(QStringLiteral("touchBegin"), id)[0].stage, QPointF(160, 80));
            QCOMPARE(of(QStringLiteral("touchEnd"), id)[0].stage, QPointF(120, 40));
            return;
        }
        // After the switch, the second finger's moves and end are heard as rotation only, so just
        // its begin remains.
        QCOMPARE(touches, fromTouchPoints ? QStringList{"touchBegin"} : QStringList{});
        QCOMPARE(turns.size(), size_t(4));
        // The point at (160, 80) only puts the finger down. The three points after it give begin,
        // update and update, and the release gives the end.
        const QString phases[] = {"begin", "update", "update", "end"};
        // Each event carries the step since the one before, not the total, so the end adds 0.
        const double rotations[] = {90, 90, 90, 0};
        // Between the two fingers.
        const QPointF centres[] = {{120, 100}, {100, 80}, {120, 60}, {120, 60}};
        double turned = 0;
        for (size_t i = 0; i < turns.size(); ++i) {
            QCOMPARE(turns[i].phase, phases[i]);
            QVERIFY2(std::abs(turns[i].rotation - rotations[i]) < 1e-9, qPrintable(QString::number(turns[i].rotation)));
            QCOMPARE(turns[i].stage, centres[i]);
            turned += turns[i].rotation;
        }
        // Three quarter turns. Had the step from 180 to -90 been taken as -270, the sum would be
        // -90.
        QVERIFY(std::abs(turned - 270) < 1e-9);
        // The turn ends before the first finger lifts.
        int lastTurn = -1, up = -1;
        for (int i = 0; i < int(heard.size()); ++i) {
            if (heard[i].type == QLatin1String(GestureEvent::GESTURE_ROTATE))
                lastTurn = i;
            if (heard[i].type == QLatin1String(MouseEvent::MOUSE_UP))
                up = i;
        }
        // Both indexes are set by now, since the counts of turns and of mouse ups were checked
        // above.
        QVERIFY(lastTurn < up);
    }

    // Without a modifier a drag stays a drag.
    void plainDragMovesTheFirstFinger()
    {
        hear(hosted->stage(), MouseEvent::MOUSE_MOVE);
        // Listened for only so that a stray rotation would raise the count above the two moves.
        hear(hosted->stage(), GestureEvent::GESTURE_ROTATE);
        sendMouse(host.get(), QEvent::MouseButtonPress, {120, 80}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseMove, {160, 80}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseMove, {120, 120}, Qt::LeftButton);
        sendMouse(host.get(), QEvent::MouseButtonRelease, {120, 120}, Qt::NoButton);
        QCOMPARE(heard.size(), size_t(2));
        QCOMPARE(heard[1].type, QString::fromLatin1(MouseEvent::MOUSE_MOVE));
        QCOMPARE(heard[1].stage, QPointF(120, 120));
    }
};

QTEST_MAIN(TestDesktopStandIns)
#include "tst_desktopstandins.moc"
