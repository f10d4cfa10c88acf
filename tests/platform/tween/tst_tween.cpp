/*
 * Tests animations that move a number from its current value to a target, on a virtual clock. A
 * tween reads its start through a getter and writes each step through a setter; here both usually
 * belong to a small Target struct that also records the writes. Tests create a tween, set
 * onComplete() before start(), since completion can happen inside start(), and then advance the
 * clock and check value, completion and pending timers. The last tests do the same for Fade, which
 * takes an alpha range.
 */
#include "platform/VirtualClock.h"
#include "platform/tween/Fade.h"
#include "platform/tween/Tween.h"

#include <QtTest>

using namespace kestro;

namespace {
// Stands in for the animated object. Its getter and setter capture this, so it must outlive the
// tween unless the tween is given a watch on its lifetime.
struct Target {
    double value = 0;
    // Each value written, in order, so that tests can check the path and not only the end.
    std::vector<double> seen;
    // Expires its watches when the Target is destroyed.
    Lifetime lifetime;
    Tween::Getter getter()
    {
        return [this] { return value; };
    }
    Tween::Setter setter()
    {
        return [this](double v) {
            value = v;
            seen.push_back(v);
        };
    }
};
} // namespace

class TestTween : public QObject {
    Q_OBJECT

    VirtualClock *clock = nullptr;

private Q_SLOTS:
    // A new clock for each test, so no timer carries over and the pending count starts from zero.
    void init() { clock = static_cast<VirtualClock *>(&Clock::install(std::make_unique<VirtualClock>())); }

    void runsFromCurrentValueToTargetOnFrames_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("400 ms, 0 to 100") << 400 << 0.0 << 100.0;
        QTest::newRow("350 ms, not a multiple of a frame") << 350 << 20.0 << -40.0;
        QTest::newRow("shorter than a frame") << 5 << 1.0 << 2.0;
    }
    void runsFromCurrentValueToTargetOnFrames()
    {
        QFETCH(int, duration);
        QFETCH(double, from);
        QFETCH(double, to);
        Target target;
        target.value = from;
        bool completed = false;
        auto tween = Tween::create(target.getter(), target.setter(), to, duration, &Easing::linear);
        tween->onComplete([&] { completed = true; });
        tween->start();
        QCOMPARE(target.value, from);
        QVERIFY(tween->isRunning());

        // Stops one millisecond short, to show that completion does not come early.
        clock->advance(duration - 1);
        QVERIFY(!completed);
        QVERIFY(tween->isRunning());
        // Linear: the value stands where the time stands (at the last frame).
        const double expected = from + (to - from) * double((duration - 1) / Tween::FRAME_MS * Tween::FRAME_MS) / duration;
        // The integer division rounds the elapsed time down to a whole frame. In the 5 ms row, 4
        // ms is less than one frame, so the expected value is still the start, 1.0.
        QVERIFY2(qAbs(target.value - expected) < 1e-9, qPrintable(QString::number(target.value)));
        // Multiplying by the direction lets one check cover rising and falling runs: from 20 to
        // -40, both factors are negative and the product is positive.
        for (size_t i = 1; i < target.seen.size(); ++i)
            QVERIFY((to - from) * (target.seen[i] - target.seen[i - 1]) >= 0);

        // Completes exactly at its duration, on the target.
        clock->advance(1);
        // Holds for 350 ms too, so the last step is timed by the duration and not by the next
        // frame.
        QVERIFY(completed);
        QCOMPARE(target.value, to);
        QVERIFY(!tween->isRunning());
        QCOMPARE(clock->pendingTimers(), 0);
        // Steps come about once per displayed frame.
        QVERIFY(int(target.seen.size()) <= duration / Tween::FRAME_MS + 3);
    }

    void standardEasingEasesInAndOut()
    {
        Target target;
        // No easing is passed, so the default one is tested.
        auto tween = Tween::create(target.getter(), target.setter(), 100, 384);
        tween->start();
        clock->advance(96);
        const double early = target.value;
        clock->advance(96); // half way in time, on a frame
        const double middle = target.value;
        // 96 of 384 ms is a quarter of the time, where a linear run would stand at 25; the limit
        // here is 21.6.
        QVERIFY(early < 24 * 0.9); // slower than linear at the start
        QVERIFY(qAbs(middle - 50) < 1e-9);
    }

    void fireAndForgetTweenKeepsRunning()
    {
        Target target;
        bool completed = false;
        {
            // The only handle the test holds ends with this block, so the running tween must be
            // kept alive by something else until it completes.
            auto tween = Tween::create(target.getter(), target.setter(), 10, 100, &Easing::linear);
            tween->onComplete([&] { completed = true; });
            tween->start();
        }
        clock->advance(100);
        QVERIFY(completed);
        QCOMPARE(target.value, 10.0);
    }

    void stopLeavesValueAndSkipsCompletion()
    {
        Target target;
        bool completed = false;
        auto tween = Tween::create(target.getter(), target.setter(), 100, 320, &Easing::linear);
        tween->onComplete([&] { completed = true; });
        tween->start();
        clock->advance(160);
        // Halfway through, stop() must also remove the timer, or later frames would go on writing.
        tween->stop();
        const double at = target.value;
        clock->advance(1000);
        QCOMPARE(target.value, at);
        QVERIFY(!completed);
        QCOMPARE(clock->pendingTimers(), 0);
    }

    void finishJumpsToTargetAndCompletesOnce()
    {
        Target target;
        int completions = 0;
        auto tween = Tween::create(target.getter(), target.setter(), 7, 500);
        tween->onComplete([&] { ++completions; });
        tween->start();
        clock->advance(50);
        // Jumps from 50 ms straight to the target and completes; neither the remaining time nor
        // the second finish() may complete it again.
        tween->finish();
        QCOMPARE(target.value, 7.0);
        clock->advance(1000);
        tween->finish();
        QCOMPARE(completions, 1);
    }

    void zeroDurationCompletesAtOnce()
    {
        Target target;
        bool completed = false;
        auto tween = Tween::create(target.getter(), target.setter(), 3, 0);
        tween->onComplete([&] { completed = true; });
        tween->start();
        // The clock has not been advanced, so completion happened inside start().
        QVERIFY(completed);
        QCOMPARE(target.value, 3.0);
        QCOMPARE(clock->pendingTimers(), 0);
    }

    void restartingBeginsFromWhereItStands()
    {
        Target target;
        auto tween = Tween::create(target.getter(), target.setter(), 100, 100, &Easing::linear);
        tween->start();
        clock->advance(48);
        const double mid = target.value;
        // Restarting while running reads the current value as the new start, so there is no jump,
        // and the run then takes its full 100 ms again. The earlier run must leave no timer
        // behind.
        tween->setTo(0).start();
        QCOMPARE(target.value, mid);
        clock->advance(100);
        QCOMPARE(target.value, 0.0);
        QCOMPARE(clock->pendingTimers(), 0);
    }

    // A tween whose target is destroyed stops without touching it again and
    // without completing.
    void stopsWhenTargetDies()
    {
        auto target = std::make_unique<Target>();
        // A raw pointer into the target, which must not be followed once the target is gone.
        double *stale = &target->value;
        bool completed = false;
        int writesAfterDeath = 0;
        bool dead = false;
        auto tween = Tween::create([&] { return *stale; },
                                   [&](double v) {
                                       if (dead)
                                           ++writesAfterDeath;
                                       else
                                           *stale = v;
                                   },
                                   100, 300, &Easing::linear, target->lifetime.watch());
        tween->onComplete([&] { completed = true; });
        tween->start();
        clock->advance(64);
        target.reset();
        // From here the setter counts calls instead of writing through the pointer. The clock does
        // not move between the reset and this line, so no step falls in between.
        dead = true;
        clock->advance(1000);
        QCOMPARE(writesAfterDeath, 0);
        QVERIFY(!completed);
        // An expired watch ends the run as stop() does: no completion and no timer left.
        QVERIFY(!tween->isRunning());
        QCOMPARE(clock->pendingTimers(), 0);
        // Starting again does nothing either.
        tween->start();
        QCOMPARE(writesAfterDeath, 0);
    }

    // Each row has an end outside the range 0 to 1, which must be reached or left without
    // clamping.
    void fadeMayRunPastOneUnclamped_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("in past 1") << 0.0 << 1.3;
        QTest::newRow("out from above 1") << 1.45 << 0.0;
        QTest::newRow("below 0") << 0.2 << -0.5;
    }
    void fadeMayRunPastOneUnclamped()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        Target alpha;
        // Differs from the start value of each row, to show that an explicit start replaces the
        // current alpha.
        alpha.value = 0.9;
        bool done = false;
        auto fade = Fade::create(alpha.getter(), alpha.setter(), from, to, 200);
        fade->onComplete([&] { done = true; });
        fade->start();
        QCOMPARE(alpha.value, from);
        // 96 of 200 ms is 0.48 of the way, so the first row should stand at 0.624.
        clock->advance(96);
        // Linear by default.
        QVERIFY(qAbs(alpha.value - (from + (to - from) * 96 / 200)) < 1e-9);
        clock->advance(104);
        QVERIFY(done);
        QCOMPARE(alpha.value, to);
    }

    void fadeStartsFromCurrentAlphaByDefault()
    {
        Target alpha;
        alpha.value = 0.4;
        // Without a start value the fade reads the getter, so the first value written is the
        // current 0.4.
        auto fade = Fade::create(alpha.getter(), alpha.setter(), 1.0);
        fade->start();
        QCOMPARE(alpha.seen.front(), 0.4);
        clock->advance(Fade::DEFAULT_DURATION_MS);
        QCOMPARE(alpha.value, 1.0);
    }
};

QTEST_GUILESS_MAIN(TestTween)
#include "tst_tween.moc"
