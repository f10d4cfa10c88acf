/*
 * Runs a value from start to target as a chain of single-shot timers: start() records the time and
 * start value, schedule() books the next frame, and step() sets the eased value and books another
 * until the duration has passed. complete() then sets the exact target and reports the end. The
 * pending timer's callback owns the tween, and setters and listeners may call back into it, so the
 * running state and timer are updated before they run.
 */
#include "Tween.h"

#include <algorithm>

namespace kestro {

std::shared_ptr<Tween> Tween::create(Getter getter, Setter setter, double to, int durationMs, Easing::Function easing,
                                     Lifetime::Watch watch)
{
    return std::shared_ptr<Tween>(
        new Tween(std::move(getter), std::move(setter), to, durationMs, std::move(easing), watch));
}

Tween::Tween(Getter getter, Setter setter, double to, int durationMs, Easing::Function easing, Lifetime::Watch watch)
    : _getter(std::move(getter)), _setter(std::move(setter)), _to(to), _duration(durationMs),
      _easing(easing ? std::move(easing) : Easing::Function(&Easing::linear)), _watch(watch)
{
}

// A running tween is held by its pending frame timer, so it can only be
// destroyed once that timer is gone: nothing to cancel here.
Tween::~Tween() = default;

void Tween::start()
{
    // Cancelling the timer in stop() can release the last other reference, so this one keeps the
    // tween alive until start() returns.
    const std::shared_ptr<Tween> keep = weak_from_this().lock();
    if (_running)
        stop();
    if (_watch.expired())
        return;
    if (!_fromGiven)
        _from = _getter ? _getter() : 0.0;
    _startTime = Clock::instance().now();
    _running = true;
    if (_duration <= 0) {
        complete();
        return;
    }
    if (_setter)
        _setter(*_from);
    schedule();
}

void Tween::schedule()
{
    const qint64 elapsed = Clock::instance().now() - _startTime;
    // Shortens the last wait to land on the end: 245 ms into 250 waits 5 ms rather than 16, and an
    // overdue tween waits 1.
    const int wait = int(std::clamp<qint64>(_duration - elapsed, 1, FRAME_MS));
    std::shared_ptr<Tween> self = shared_from_this();
    _timer = Clock::instance().start(wait, false, [self] { self->step(); }, _watch);
}

void Tween::step()
{
    if (!_running || _watch.expired())
        return;
    // Zeroed before the callbacks, so a nonzero value after them means the tween was restarted and
    // its next frame is already booked.
    _timer = 0;
    const qint64 elapsed = Clock::instance().now() - _startTime;
    if (elapsed >= _duration) {
        complete();
        return;
    }
    const double t = double(elapsed) / _duration;
    const double value = *_from + (_to - *_from) * _easing(t);
    if (_setter)
        _setter(value);
    if (_onUpdate)
        _onUpdate();
    // A setter or listener may have stopped or restarted the tween.
    if (_running && _timer == 0)
        schedule();
}

void Tween::complete()
{
    // Cleared first so that a callback can call start() again. finish() gets here with a frame
    // still pending, hence the cancel below.
    _running = false;
    if (_timer) {
        Clock::instance().cancel(_timer);
        _timer = 0;
    }
    if (_setter)
        _setter(_to);
    if (_onUpdate)
        _onUpdate();
    if (_onComplete)
        _onComplete();
}

void Tween::stop()
{
    const std::shared_ptr<Tween> keep = weak_from_this().lock();
    _running = false;
    if (_timer) {
        const Clock::TimerId timer = _timer;
        _timer = 0;
        Clock::instance().cancel(timer);
    }
}

void Tween::finish()
{
    const std::shared_ptr<Tween> keep = weak_from_this().lock();
    if (!_running || _watch.expired())
        return;
    complete();
}

} // namespace kestro
