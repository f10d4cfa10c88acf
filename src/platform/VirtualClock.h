#pragma once

#include "Clock.h"

#include <map>
#include <memory>

namespace kestro {

// A clock that moves only when told to. advance() runs every timer that falls
// due in the span, in order of due time (then of starting), at its due time.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(qint64 epochStartMs = 1767225600000); // 2026-01-01 UTC

    qint64 now() const override { return _now; }
    qint64 epochMs() const override { return _epochStart + _now; }
    TimerId start(int intervalMs, bool repeating, Tick tick, Lifetime::Watch watch = {}) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

    void advance(qint64 ms);
    // Runs timers until none is left or the limit of virtual time has passed.
    void runUntilIdle(qint64 limitMs = 600000);
    int pendingTimers() const { return int(_timers.size()); }

private:
    struct Timer {
        qint64 due;
        int interval;
        bool repeating;
        Tick tick;
        Lifetime::Watch watch;
        quint64 order;
    };
    bool runNextDue(qint64 until);

    qint64 _now = 0;
    qint64 _epochStart;
    TimerId _nextId = 1;
    quint64 _order = 0;
    std::map<TimerId, std::shared_ptr<Timer>> _timers;
};

} // namespace kestro
