#include "VirtualClock.h"

#include "ErrorReporter.h"

namespace kestro {

VirtualClock::VirtualClock(qint64 epochStartMs) : m_epochStart(epochStartMs) {}

Clock::TimerId VirtualClock::start(int intervalMs, bool repeating, Tick tick, Lifetime::Watch watch)
{
    const TimerId id = m_nextId++;
    // A repeating timer advances time by at least 1 ms per tick, so advance() ends.
    const int interval = repeating ? qMax(1, intervalMs) : qMax(0, intervalMs);
    m_timers.emplace(id, std::make_shared<Timer>(Timer{m_now + interval, interval, repeating, std::move(tick), watch, m_order++}));
    return id;
}

void VirtualClock::cancel(TimerId id)
{
    m_timers.erase(id);
}

bool VirtualClock::isActive(TimerId id) const
{
    return m_timers.count(id) != 0;
}

bool VirtualClock::runNextDue(qint64 until)
{
    TimerId nextId = 0;
    std::shared_ptr<Timer> next;
    for (const auto &[id, t] : m_timers) {
        if (t->due > until)
            continue;
        if (!next || t->due < next->due || (t->due == next->due && t->order < next->order)) {
            next = t;
            nextId = id;
        }
    }
    if (!next)
        return false;
    m_now = qMax(m_now, next->due);
    if (next->watch.expired()) {
        m_timers.erase(nextId);
        return true;
    }
    if (next->repeating) {
        next->due = m_now + next->interval;
        next->order = m_order++;
    } else {
        m_timers.erase(nextId);
    }
    const Tick tick = next->tick;
    ErrorReporter::guarded("timer", tick);
    return true;
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 until = m_now + qMax<qint64>(0, ms);
    while (runNextDue(until)) {
    }
    m_now = until;
}

void VirtualClock::runUntilIdle(qint64 limitMs)
{
    const qint64 until = m_now + limitMs;
    while (!m_timers.empty() && runNextDue(until)) {
    }
}

} // namespace kestro
