/*
 * Feeds finger presses, moves and releases into a gesture recognizer and records what its pointer,
 * touch and gesture sinks receive in one ordered list. Tests then filter that list by kind,
 * multiply the scale changes, add up the turns or check the order. Each Harness installs its own
 * virtual clock, because whether two fingers make a tap depends on time. The touch input mode is
 * global to the process and decides between touch and gesture events, so it is reset around each
 * test.
 */
#include "platform/VirtualClock.h"
#include "platform/input/GestureRecognizer.h"
#include "platform/input/TouchInputMode.h"

#include <QtTest>

using namespace kestro;

namespace {

// Builds an entry for feedFrame(), which takes the new places of several fingers in one call,
// unlike move().
TouchPoint moved(int id, QPointF at)
{
    return TouchPoint{id, at, TouchPoint::State::Moved, 0};
}

// One shape holds the output of three sinks. Values a sink does not supply stay neutral: scale 1
// and rotation 0 leave products and sums unchanged, and id is -1 for gestures, which belong to no
// single finger.
struct Recorded {
    QString kind; // "pointer:press", "touchBegin", "gestureZoom", ...
    // Filled for gestures; pointer and touch records leave it empty.
    QString phase;
    int id = -1;
    QPointF at;
    double scale = 1;
    double rotation = 0;
    QPointF offset;
    bool primary = false;
};

// Feeds a recognizer and keeps everything it sends, in order.
struct Harness {
    GestureRecognizer recognizer;
    std::vector<Recorded> out;
    // Not owned here: the unique_ptr is handed to Clock::install(), and this pointer is kept to
    // advance the time.
    VirtualClock *clock;

    Harness()
    {
        clock = static_cast<VirtualClock *>(&Clock::install(std::make_unique<VirtualClock>()));
        recognizer.setPointerSink([this](GestureRecognizer::PointerPhase phase, QPointF at, int id) {
            // Indexed by the phase's number, so the order must match the PointerPhase enum.
            static const char *names[] = {"press", "move", "release", "cancel"};
            out.push_back({QStringLiteral("pointer:") + QLatin1String(names[int(phase)]), {}, id, at, 1, 0, {}, false});
        });
        recognizer.setTouchSink([this](TouchEvent &e) {
            out.push_back({e.type(), {}, e.touchPointID, e.stagePosition(), 1, 0, {}, e.isPrimaryTouchPoint});
        });
        recognizer.setGestureSink([this](GestureEvent &e) {
            out.push_back({e.type(), GestureEvent::phaseName(e.phase), -1, e.stagePosition(), e.scaleX, e.rotation,
                           {e.offsetX, e.offsetY}});
            // Just scaleX is recorded, so this check is what covers scaleY. On failure QCOMPARE
            // returns from the lambda alone; the test is marked failed but runs on.
            QCOMPARE(e.scaleX, e.scaleY);
        });
    }

    // Keeps the order of sending, so front() and back() of the result are the first and last event
    // of that kind.
    std::vector<Recorded> of(const QString &kind) const
    {
        std::vector<Recorded> found;
        for (const Recorded &r : out)
            if (r.kind == kind)
                found.push_back(r);
        return found;
    }
    QStringList kinds() const
    {
        QStringList list;
        for (const Recorded &r : out)
            list << r.kind;
        return list;
    }
    // Zoom events carry ratios, so the whole zoom is their product: 1.5 followed by 2 means 3.
    // With no such events the result is 1.
    double product(const QString &kind) const
    {
        double p = 1;
        for (const Recorded &r : of(kind))
            p *= r.scale;
        return p;
    }
    // Turns are changes in degrees since the previous event, so they add up, where scales
    // multiply.
    double sumRotation() const
    {
        double s = 0;
        for (const Recorded &r : of(QStringLiteral("gestureRotate")))
            s += r.rotation;
        return s;
    }
    // Moves two fingers from (a0, b0) to (a1, b1) in `steps` equal steps, 16 ms apart.
    void twoFingerMove(QPointF a0, QPointF b0, QPointF a1, QPointF b1, int steps = 4)
    {
        // Counting from 1 skips the starting place, which the presses already gave; at i == steps,
        // t is exactly 1, so the fingers end on a1 and b1.
        for (int i = 1; i <= steps; ++i) {
            clock->advance(16);
            const double t = double(i) / steps;
            // Both fingers go in one frame. Sent one by one, the state between them would have a
            // different spread and centre, and could read as a zoom or pan that the test did not
            // mean.
            recognizer.feedFrame({moved(1, a0 + (a1 - a0) * t), moved(2, b0 + (b1 - b0) * t)});
        }
    }
};

// Angles start at 3 o'clock. With y growing downward, a positive angle lies below the centre: 90
// degrees is straight down.
QPointF polar(QPointF centre, double radius, double degrees)
{
    const double r = degrees * M_PI / 180;
    return centre + QPointF(radius * std::cos(r), radius * std::sin(r));
}

} // namespace

class TestGestures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TouchInputMode::reset(); }
    // Runs even when a check has failed and left the test early, so a changed mode does not leak
    // into the next one.
    void cleanup() { TouchInputMode::reset(); }

    void pinchReportsScaleChangesThatMultiplyToTheSpread_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("spread to double") << 100.0 << 200.0;
        QTest::newRow("pinch to a third") << 300.0 << 100.0;
        QTest::newRow("small zoom") << 200.0 << 230.0;
    }
    void pinchReportsScaleChangesThatMultiplyToTheSpread()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        Harness h;
        const QPointF c(400, 500);
        // The fingers sit at equal distances either side of c and stay so, which keeps the centre
        // still while the spread changes.
        h.recognizer.press(1, c - QPointF(from / 2, 0));
        h.recognizer.press(2, c + QPointF(from / 2, 0));
        h.twoFingerMove(c - QPointF(from / 2, 0), c + QPointF(from / 2, 0), c - QPointF(to / 2, 0),
                        c + QPointF(to / 2, 0));
        h.recognizer.release(2, c + QPointF(to / 2, 0));
        h.recognizer.release(1, c - QPointF(to / 2, 0));

        const auto zooms = h.of(QStringLiteral("gestureZoom"));
        // The first and last event are checked separately below, so at least two are needed.
        QVERIFY(zooms.size() >= 2);
        QCOMPARE(zooms.front().phase, QStringLiteral("begin"));
        QCOMPARE(zooms.back().phase, QStringLiteral("end"));
        // The closing event reports no further change; a repeated last ratio here would spoil the
        // product.
        QCOMPARE(zooms.back().scale, 1.0);
        // Written as i + 1 < size() because size() - 1 would wrap around for an empty unsigned
        // size.
        for (size_t i = 1; i + 1 < zooms.size(); ++i)
            QCOMPARE(zooms[i].phase, QStringLiteral("update"));
        // Each event is the change since the previous one.
        QVERIFY(qAbs(h.product(QStringLiteral("gestureZoom")) - to / from) < 1e-9);
        QVERIFY(zooms.front().at == c);
        // Horizontal spread: no turn, no pan.
        QVERIFY(h.of(QStringLiteral("gestureRotate")).empty());
        QVERIFY(h.of(QStringLiteral("gesturePan")).empty());
        QVERIFY(h.of(QStringLiteral("gestureTwoFingerTap")).empty());
    }

    // On a screen whose y grows downward, turning from 3 o'clock towards 6
    // o'clock is clockwise and reads positive.
    void rotationSignIsClockwiseOnScreen_data()
    {
        QTest::addColumn<double>("fromDeg");
        QTest::addColumn<double>("toDeg");
        QTest::addColumn<double>("expected");
        QTest::newRow("clockwise 30") << 0.0 << 30.0 << 30.0;
        QTest::newRow("counter-clockwise 45") << 0.0 << -45.0 << -45.0;
        // An angle held within -180 to 180 goes from 180 to -175 in one 5 degree step. The raw
        // difference of -355 has to be read as +5, or the sum would miss 30 by a full turn.
        QTest::newRow("across the seam") << 170.0 << 200.0 << 30.0;
        QTest::newRow("back across the seam") << -170.0 << -200.0 << -30.0;
    }
    void rotationSignIsClockwiseOnScreen()
    {
        QFETCH(double, fromDeg);
        QFETCH(double, toDeg);
        QFETCH(double, expected);
        Harness h;
        const QPointF c(300, 300);
        // Finger 1 is opposite finger 2, so the line from 1 to 2 has exactly the angle under test,
        // and the spread stays 200.
        h.recognizer.press(1, polar(c, 100, fromDeg + 180));
        h.recognizer.press(2, polar(c, 100, fromDeg));
        for (int i = 1; i <= 6; ++i) {
            h.clock->advance(16);
            // Six equal steps: 5 degrees each for a turn of 30, 7.5 for one of 45.
            const double deg = fromDeg + (toDeg - fromDeg) * i / 6;
            h.recognizer.feedFrame({moved(1, polar(c, 100, deg + 180)), moved(2, polar(c, 100, deg))});
        }
        h.recognizer.release(1, polar(c, 100, toDeg + 180));
        h.recognizer.release(2, polar(c, 100, toDeg));
        QVERIFY2(qAbs(h.sumRotation() - expected) < 1e-6, qPrintable(QString::number(h.sumRotation())));
        // No event may turn against the expected direction, even if the sum comes out right. Zero
        // is let through, as for an end event without change.
        for (const Recorded &r : h.of(QStringLiteral("gestureRotate")))
            QVERIFY(r.rotation * expected >= 0);
        // Pure turn about the centre: the spread does not change.
        QVERIFY(qAbs(h.product(QStringLiteral("gestureZoom")) - 1) < 1e-9);
    }

    void twoFingerPanReportsCentreOffsets()
    {
        Harness h;
        h.recognizer.press(1, {100, 100});
        h.recognizer.press(2, {200, 100});
        // Both fingers shift by (60, 40), so the centre goes from (150, 100) to (210, 140) in four
        // steps of (15, 10). The distance between them stays 100, so no zoom may appear.
        h.twoFingerMove({100, 100}, {200, 100}, {160, 140}, {260, 140});
        h.recognizer.release(1, {160, 140});
        h.recognizer.release(2, {260, 140});
        QPointF total;
        for (const Recorded &r : h.of(QStringLiteral("gesturePan")))
            total += r.offset;
        QCOMPARE(total, QPointF(60, 40));
        QVERIFY(h.of(QStringLiteral("gestureZoom")).empty());
    }

    void twoFingerTapVersusDrag_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<double>("wander");
        QTest::addColumn<int>("gapMs"); // between the two presses
        QTest::addColumn<bool>("tap");
        // Each later row changes one thing that could matter: how far the fingers stray, how long
        // they stay down, or how far apart in time they land. A little straying must still pass as
        // a tap.
        QTest::newRow("quick still tap") << 120 << 0.0 << 10 << true;
        QTest::newRow("jitter within slop") << 150 << 6.0 << 30 << true;
        QTest::newRow("two-finger drag") << 150 << 40.0 << 10 << false;
        QTest::newRow("held too long") << 900 << 0.0 << 10 << false;
        QTest::newRow("second finger too late") << 50 << 0.0 << 500 << false;
    }
    void twoFingerTapVersusDrag()
    {
        QFETCH(int, holdMs);
        QFETCH(double, wander);
        QFETCH(int, gapMs);
        QFETCH(bool, tap);
        Harness h;
        h.recognizer.press(1, {100, 100});
        h.clock->advance(gapMs);
        h.recognizer.press(2, {200, 120});
        if (wander > 0) {
            h.clock->advance(16);
            // The fingers move one after the other, so for a moment the spread is off by the whole
            // wander; with 6 that must still leave a tap.
            h.recognizer.move(1, {100 + wander, 100});
            h.recognizer.move(2, {200 + wander, 120});
        }
        h.clock->advance(holdMs);
        h.recognizer.release(1, {100 + wander, 100});
        h.recognizer.release(2, {200 + wander, 120});
        const auto taps = h.of(QStringLiteral("gestureTwoFingerTap"));
        QCOMPARE(taps.size(), size_t(tap ? 1 : 0));
        if (tap) {
            QCOMPARE(taps.front().phase, QStringLiteral("all"));
            // The midpoint of the two presses: (100 + 200) / 2 and (100 + 120) / 2. The row that
            // strays by 6 expects the same point, so the place is where the fingers landed, not
            // where they lifted.
            QCOMPARE(taps.front().at, QPointF(150, 110));
            // A tap is the last thing sent, after both releases.
            QCOMPARE(h.out.back().kind, QStringLiteral("gestureTwoFingerTap"));
        }
    }

    void oneOrThreeFingersMakeNoTwoFingerTap()
    {
        Harness h;
        h.recognizer.press(1, {10, 10});
        h.clock->advance(50);
        h.recognizer.release(1, {10, 10});
        // The second part lands three fingers. Once finger 3 lifts, two remain and lift quickly,
        // which must not pass for a two-finger tap: the highest number down during the touch
        // counts.
        h.recognizer.press(1, {10, 10});
        h.recognizer.press(2, {50, 10});
        h.recognizer.press(3, {90, 10});
        h.clock->advance(50);
        h.recognizer.release(3, {90, 10});
        h.recognizer.release(2, {50, 10});
        h.recognizer.release(1, {10, 10});
        QVERIFY(h.of(QStringLiteral("gestureTwoFingerTap")).empty());
    }

    // The first finger drives the pointer in every mode; other fingers never do.
    void firstFingerDrivesThePointer()
    {
        Harness h;
        // The ids start at 7 to show that the pointer follows the order of landing and not a fixed
        // id.
        h.recognizer.press(7, {10, 10});
        h.recognizer.press(8, {90, 90});
        h.recognizer.move(8, {95, 95});
        h.recognizer.move(7, {12, 10});
        h.recognizer.release(7, {12, 10});
        // The pointer stays with its finger: finger 8 does not take it over.
        h.recognizer.move(8, {99, 99});
        h.recognizer.release(8, {99, 99});
        // With no finger left down, the next press gets the pointer, even for an id that was
        // refused it before.
        h.recognizer.press(8, {5, 5});
        h.recognizer.release(8, {5, 5});
        QStringList pointer;
        for (const Recorded &r : h.out)
            if (r.kind.startsWith(QLatin1String("pointer:")))
                pointer << r.kind + QLatin1Char('/') + QString::number(r.id);
        QCOMPARE(pointer, (QStringList{"pointer:press/7", "pointer:move/7", "pointer:release/7", "pointer:press/8",
                                       "pointer:release/8"}));
    }

    void touchPointModeSendsTouchesAndNoGestures()
    {
        Harness h;
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        h.recognizer.press(1, {100, 100});
        h.recognizer.press(2, {200, 100});
        // This motion turns and spreads at once, so in gesture mode it would give the recognizer
        // something to report.
        h.twoFingerMove({100, 100}, {200, 100}, {50, 150}, {250, 50});
        h.recognizer.release(1, {50, 150});
        h.recognizer.release(2, {250, 50});
        // A quick still two-finger tap in this mode is not a gesture either.
        h.recognizer.press(1, {100, 100});
        h.recognizer.press(2, {200, 100});
        h.recognizer.release(1, {100, 100});
        h.recognizer.release(2, {200, 100});
        for (const Recorded &r : h.out)
            QVERIFY2(!r.kind.startsWith(QLatin1String("gesture")), qPrintable(r.kind));
        // Two rounds of two presses make 4 begins and 4 ends. The moves come from four frames with
        // two fingers each, so 8.
        QCOMPARE(h.of(QStringLiteral("touchBegin")).size(), size_t(4));
        QCOMPARE(h.of(QStringLiteral("touchMove")).size(), size_t(8));
        QCOMPARE(h.of(QStringLiteral("touchEnd")).size(), size_t(4));
        // The pointer press comes before the first finger's touch begin.
        QCOMPARE(h.kinds().mid(0, 3), (QStringList{"pointer:press", "touchBegin", "touchBegin"}));
        // The first finger down is the primary one, the same finger that drives the pointer.
        QVERIFY(h.of(QStringLiteral("touchBegin"))[0].primary);
        QVERIFY(!h.of(QStringLiteral("touchBegin"))[1].primary);
    }

    void gestureModeSendsNoTouchEvents()
    {
        Harness h;
        // No mode is set here: init() has reset it, and gestures are what a reset leaves. A lone
        // finger then yields pointer events and nothing else.
        h.recognizer.press(1, {100, 100});
        h.recognizer.move(1, {130, 100});
        h.recognizer.release(1, {130, 100});
        QCOMPARE(h.kinds(), (QStringList{"pointer:press", "pointer:move", "pointer:release"}));
    }

    // Two fingers recorded as touch points, then the app switches to gestures
    // mid-touch (the overlay's two-finger rotate): the turn is reported from
    // where the fingers were at the switch, not from where they went down.
    void switchingToGesturesMidTouchReportsFromThere()
    {
        Harness h;
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        const QPointF c(300, 300);
        // The pair starts at angle 0 with the centre at c. The touch part turns it to 20 degrees,
        // and the part after the switch continues to 50.
        h.recognizer.press(1, polar(c, 100, 180));
        h.recognizer.press(2, polar(c, 100, 0));
        for (int deg = 5; deg <= 20; deg += 5) {
            h.recognizer.move(1, polar(c, 100, deg + 180));
            h.recognizer.move(2, polar(c, 100, deg));
        }
        TouchInputMode::setMode(TouchInputMode::Mode::Gesture);
        for (int deg = 25; deg <= 50; deg += 5)
            h.recognizer.feedFrame({moved(1, polar(c, 100, deg + 180)), moved(2, polar(c, 100, deg))});
        // Both releases use the places last fed, 50 and 230 degrees, so lifting adds no turn of
        // its own.
        h.recognizer.release(2, polar(c, 100, 50));
        h.recognizer.release(1, polar(c, 100, 230));
        // From 20 to 50 is 30. Measuring from the landing at 0 would give 50, and from the first
        // frame after the switch, at 25, it would give 25.
        QVERIFY2(qAbs(h.sumRotation() - 30) < 1e-6, qPrintable(QString::number(h.sumRotation())));
        const auto rotations = h.of(QStringLiteral("gestureRotate"));
        QCOMPARE(rotations.front().phase, QStringLiteral("begin"));
        QCOMPARE(rotations.back().phase, QStringLiteral("end"));
    }

    void cancelEndsGesturesAndThePointerWithoutATap()
    {
        Harness h;
        h.recognizer.press(1, {100, 100});
        h.recognizer.press(2, {200, 100});
        // The spread grows from 100 to 140, so a zoom is under way when the cancel comes and needs
        // its end event.
        h.twoFingerMove({100, 100}, {200, 100}, {80, 100}, {220, 100});
        h.recognizer.cancel();
        QCOMPARE(h.recognizer.activeCount(), 0);
        // The pointer's cancel is sent last, after the open gestures have been closed, and it is a
        // cancel rather than a release.
        QCOMPARE(h.out.back().kind, QStringLiteral("pointer:cancel"));
        QCOMPARE(h.of(QStringLiteral("gestureZoom")).back().phase, QStringLiteral("end"));
        QVERIFY(h.of(QStringLiteral("gestureTwoFingerTap")).empty());
        // Fresh afterwards: a new press is the pointer again.
        h.recognizer.press(4, {1, 1});
        QCOMPARE(h.out.back().kind, QStringLiteral("pointer:press"));
    }

    void modeSwitchIsAnnounced()
    {
        QStringList heard;
        TouchInputMode::instance().addEventListener(QString::fromLatin1(TouchInputMode::CHANGE),
                                                   [&](Event &e) { heard << e.data.toString(); });
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        // Setting the mode already in force is silent: three calls, two announcements. The first
        // is heard because init() left the mode on gestures.
        TouchInputMode::setMode(TouchInputMode::Mode::TouchPoint);
        TouchInputMode::setMode(TouchInputMode::Mode::Gesture);
        QCOMPARE(heard, (QStringList{"touchPoint", "gesture"}));
    }
};

QTEST_GUILESS_MAIN(TestGestures)
#include "tst_gestures.moc"
