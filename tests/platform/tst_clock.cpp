/*
 * Tests timer behaviour on a virtual clock, whose time a test moves with advance(), and once on a
 * real clock driven by the Qt event loop. init() hands a new VirtualClock to Clock::install()
 * before each test and keeps a raw pointer to it. A test then starts timers, advances, and
 * compares what the callbacks wrote into its local variables.
 */
#include "platform/ErrorReporter.h"
#include "platform/RealClock.h"
#include "platform/VirtualClock.h"

#include <QtTest>

#include <stdexcept>

using namespace kestro;

class TestClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The downcast is valid because the object just passed to install() is a VirtualClock.
    void init() { clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>())); }
    void oneShotFiresOnceAtItsTime();
    void repeatingTicksEveryInterval();
    void dueTimersRunInTimeThenStartOrder();
    void cancelStopsAndIsIdempotent();
    void expiredWatchSilencesTimer();
    void throwingCallbackIsReportedNotFatal();
    void timerStartedInsideTickRunsInSameAdvance();
    void realClockRunsOnEventLoop();

private:
    VirtualClock *clock = nullptr;
};

void TestClock::oneShotFiresOnceAtItsTime()
{
    int calls = 0;
    qint64 at = -1;
    clock->start(100, false, [&] { ++calls; at = clock->now(); });
    clock->advance(99);
    QCOMPARE(calls, 0);
    clock->advance(1);
    QCOMPARE(calls, 1);
    QCOMPARE(at, 100);
    clock->advance(1000);
    QCOMPARE(calls, 1);
    QCOMPARE(clock->pendingTimers(), 0);
}

void TestClock::repeatingTicksEveryInterval()
{
    QList<qint64> ticks;
    const auto id = clock->start(50, true, [&] { ticks << clock->now(); });
    // Ticks fall at 50, 100 and 150; the next is due at 200, past 175, so the timer is still
    // active.
    clock->advance(175);
    QCOMPARE(ticks, QList<qint64>({50, 100, 150}));
    QVERIFY(clock->isActive(id));
}

void TestClock::dueTimersRunInTimeThenStartOrder()
{
    QStringList order;
    clock->start(20, false, [&] { order << "b20"; });
    clock->start(10, false, [&] { order << "a10"; });
    clock->start(20, false, [&] { order << "c20"; });
    clock->advance(30);
    QCOMPARE(order, QStringList({"a10", "b20", "c20"}));
}

void TestClock::cancelStopsAndIsIdempotent()
{
    int calls = 0;
    const auto id = clock->start(10, true, [&] { ++calls; });
    // Ticks at 10 and 20 give the two calls; the one due at 30 is cancelled.
    clock->advance(25);
    clock->cancel(id);
    clock->cancel(id);
    clock->cancel(12345);
    clock->advance(100);
    QCOMPARE(calls, 2);
    QVERIFY(!clock->isActive(id));
}

void TestClock::expiredWatchSilencesTimer()
{
    int calls = 0;
    auto owner = std::make_unique<Lifetime>();
    clock->start(10, true, [&] { ++calls; }, owner->watch());
    clock->advance(10);
    // Destroying the Lifetime expires its watch, which must also drop the repeating timer from the
    // pending count.
    owner.reset();
    clock->advance(100);
    QCOMPARE(calls, 1);
    QCOMPARE(clock->pendingTimers(), 0);
}

void TestClock::throwingCallbackIsReportedNotFatal()
{
    QStringList reported;
    ErrorReporter::setSink([&](const QString &m) { reported << m; });
    int after = 0;
    clock->start(5, false, [] { throw std::runtime_error("boom"); });
    clock->start(6, false, [&] { ++after; });
    clock->advance(10);
    // Clears the sink before the checks, since it refers to a local and a failing QCOMPARE returns
    // at once.
    ErrorReporter::setSink({});
    QCOMPARE(reported.size(), 1);
    QVERIFY(reported.first().contains("boom"));
    QCOMPARE(after, 1);
}

void TestClock::timerStartedInsideTickRunsInSameAdvance()
{
    QList<qint64> at;
    clock->start(10, false, [&] {
        at << clock->now();
        // The inner delay counts from the tick's own time, 10, so it is due at 20, inside the same
        // advance to 25.
        clock->start(10, false, [&] { at << clock->now(); });
    });
    clock->advance(25);
    QCOMPARE(at, QList<qint64>({10, 20}));
}

void TestClock::realClockRunsOnEventLoop()
{
    Clock &real = Clock::install(std::make_unique<RealClock>());
    bool fired = false;
    real.start(5, false, [&] { fired = true; });
    // Runs the event loop until the flag is set or two seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    Clock::install(std::make_unique<VirtualClock>());
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
