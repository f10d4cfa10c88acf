/*
 * Keeps virtual time as a millisecond count that moves only when timers run or advance() ends.
 * start() files a timer under a fresh id, and advance() and runUntilIdle() both ask runNextDue()
 * for one due timer at a time, so timers started or cancelled by a tick count in the next search.
 */
#include "VirtualClock.h"

#include "ErrorReporter.h"

namespace kestro {

VirtualClock::VirtualClock(qint64 epochStartMs) : _epochStart(epochStartMs) {}

Clock::TimerId VirtualClock::start(int intervalMs, bool repeating, Tick tick, Lifetime::Watch watch)
{
    const TimerId id = _nextId++;
    // A repeating timer advances time by at least 1 ms per tick, so advance() ends.
    const int interval = repeating ? qMax(1, intervalMs) : qMax(0, intervalMs);
    _timers.emplace(id, std::make_shared<Timer>(Timer{_now + interval, interval, repeating, std::move(tick), watch, _order++}));
    return id;
}

void VirtualClock::cancel(TimerId id)
{
    _timers.erase(id);
}

bool VirtualClock::isActive(TimerId id) const
{
    return _timers.count(id) != 0;
}

bool VirtualClock::runNextDue(qint64 until)
{
    TimerId nextId = 0;
    std::shared_ptr<Timer> next;
    for (const auto &[id, t] : _timers) {
        if (t->due > until)
            continue;
        // Equal due times fall back to the order number, which a repeating timer renews at each
        // run, so it queues behind timers already waiting for that moment.
        if (!next || t->due < next->due || (t->due == next->due && t->order < next->order)) {
            next = t;
            nextId = id;
        }
    }
    if (!next)
        return false;
    _now = qMax(_now, next->due);
    if (next->watch.expired()) {
        _timers.erase(nextId);
        return true;
    }
    // Rescheduling or erasing comes before the tick, so a callback can cancel its own timer for
    // good.
    if (next->repeating) {
        next->due = _now + next->interval;
        next->order = _order++;
    } else {
        _timers.erase(nextId);
    }
    const Tick tick = next->tick;
    ErrorReporter::guarded("timer", tick);
    return true;
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 until = _now + qMax<qint64>(0, ms);
    while (runNextDue(until)) {
    }
    _now = until;
}

void VirtualClock::runUntilIdle(qint64 limitMs)
{
    const qint64 until = _now + limitMs;
    while (!_timers.empty() && runNextDue(until)) {
    }
}

} // namespace kestro
