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
    : m_getter(std::move(getter)), m_setter(std::move(setter)), m_to(to), m_duration(durationMs),
      m_easing(easing ? std::move(easing) : Easing::Function(&Easing::linear)), m_watch(watch)
{
}

// A running tween is held by its pending frame timer, so it can only be
// destroyed once that timer is gone: nothing to cancel here.
Tween::~Tween() = default;

void Tween::start()
{
    const std::shared_ptr<Tween> keep = weak_from_this().lock();
    if (m_running)
        stop();
    if (m_watch.expired())
        return;
    if (!m_fromGiven)
        m_from = m_getter ? m_getter() : 0.0;
    m_startTime = Clock::instance().now();
    m_running = true;
    if (m_duration <= 0) {
        complete();
        return;
    }
    if (m_setter)
        m_setter(*m_from);
    schedule();
}

void Tween::schedule()
{
    const qint64 elapsed = Clock::instance().now() - m_startTime;
    const int wait = int(std::clamp<qint64>(m_duration - elapsed, 1, FRAME_MS));
    std::shared_ptr<Tween> self = shared_from_this();
    m_timer = Clock::instance().start(wait, false, [self] { self->step(); }, m_watch);
}

void Tween::step()
{
    if (!m_running || m_watch.expired())
        return;
    m_timer = 0;
    const qint64 elapsed = Clock::instance().now() - m_startTime;
    if (elapsed >= m_duration) {
        complete();
        return;
    }
    const double t = double(elapsed) / m_duration;
    const double value = *m_from + (m_to - *m_from) * m_easing(t);
    if (m_setter)
        m_setter(value);
    if (m_onUpdate)
        m_onUpdate();
    // A setter or listener may have stopped or restarted the tween.
    if (m_running && m_timer == 0)
        schedule();
}

void Tween::complete()
{
    m_running = false;
    if (m_timer) {
        Clock::instance().cancel(m_timer);
        m_timer = 0;
    }
    if (m_setter)
        m_setter(m_to);
    if (m_onUpdate)
        m_onUpdate();
    if (m_onComplete)
        m_onComplete();
}

void Tween::stop()
{
    const std::shared_ptr<Tween> keep = weak_from_this().lock();
    m_running = false;
    if (m_timer) {
        const Clock::TimerId timer = m_timer;
        m_timer = 0;
        Clock::instance().cancel(timer);
    }
}

void Tween::finish()
{
    const std::shared_ptr<Tween> keep = weak_from_this().lock();
    if (!m_running || m_watch.expired())
        return;
    complete();
}

} // namespace kestro
