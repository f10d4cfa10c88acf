#pragma once

#include "Lifetime.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace kestro {

// The one source of time for timers, polls and tweens. The application runs on
// RealClock; tests install a VirtualClock and advance it instead of sleeping.
class Clock {
public:
    using TimerId = int;
    using Tick = std::function<void()>;

    virtual ~Clock() = default;

    // Milliseconds on a monotonic scale.
    virtual qint64 now() const = 0;
    // Milliseconds since the epoch, for time stamps.
    virtual qint64 epochMs() const = 0;

    // Starts a timer that calls tick after intervalMs, again every interval when
    // repeating. A timer with a bound watch stops by itself once the watched
    // object is gone, without calling tick. Ids are positive and never reused.
    virtual TimerId start(int intervalMs, bool repeating, Tick tick, Lifetime::Watch watch = {}) = 0;
    // Stops the timer; an unknown or finished id is ignored.
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;

    static Clock &instance();
    // Replaces the clock (tests); returns the new one. Timers of the old clock are dropped.
    static Clock &install(std::unique_ptr<Clock> clock);
};

} // namespace kestro
