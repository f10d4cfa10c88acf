#pragma once

#include "Easing.h"
#include "platform/Clock.h"
#include "platform/Lifetime.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// Moves one numeric property from its value at the start (or a given one) to a
// target over a duration, one step per displayed frame on Clock::instance().
// A started tween keeps itself alive until it ends, so callers need not hold
// it; with a watch of the target's Lifetime it stops, silently, once the
// target is gone. The value is not clamped: an alpha may pass 1.
class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Getter = std::function<double()>;
    using Setter = std::function<void(double)>;
    using Callback = std::function<void()>;

    static constexpr int FRAME_MS = 16;

    static std::shared_ptr<Tween> create(Getter getter, Setter setter, double to, int durationMs,
                                         Easing::Function easing = Easing::standard(), Lifetime::Watch watch = {});
    virtual ~Tween();
    Tween(const Tween &) = delete;
    Tween &operator=(const Tween &) = delete;

    // Starts from this value instead of the property's value at start().
    Tween &setFrom(double from)
    {
        _from = from;
        _fromGiven = true;
        return *this;
    }
    Tween &setTo(double to)
    {
        _to = to;
        return *this;
    }
    Tween &onUpdate(Callback callback)
    {
        _onUpdate = std::move(callback);
        return *this;
    }
    Tween &onComplete(Callback callback)
    {
        _onComplete = std::move(callback);
        return *this;
    }

    // Sets the start value at once and steps on every frame after; a duration
    // of 0 or less sets the target and completes before returning. Starting a
    // running tween starts it over from the property's current value.
    void start();
    // Leaves the property where it is; no completion.
    void stop();
    // Jumps to the target and completes now.
    void finish();

    bool isRunning() const { return _running && !_watch.expired(); }
    double from() const { return _from.value_or(0); }
    double to() const { return _to; }
    int duration() const { return _duration; }

protected:
    Tween(Getter getter, Setter setter, double to, int durationMs, Easing::Function easing, Lifetime::Watch watch);

private:
    void step();
    void schedule();
    void complete();

    Getter _getter;
    Setter _setter;
    std::optional<double> _from;
    bool _fromGiven = false;
    double _to;
    int _duration;
    Easing::Function _easing;
    Lifetime::Watch _watch;
    Callback _onUpdate;
    Callback _onComplete;
    bool _running = false;
    qint64 _startTime = 0;
    Clock::TimerId _timer = 0;
};

} // namespace kestro
