/*
 * Runs callbacks off QTimer: start files a timer under a new id, and each timeout hands that id to
 * fire, which looks the entry up again. A missing entry means it was cancelled, and an expired
 * watch cancels the timer instead of ticking.
 */
#include "RealClock.h"

#include "ErrorReporter.h"

#include <QDateTime>
#include <QTimer>

namespace kestro {

RealClock::RealClock()
{
    _elapsed.start();
}

RealClock::~RealClock()
{
    for (const auto &t : std::as_const(_timers))
        delete t->timer;
}

qint64 RealClock::now() const
{
    return _elapsed.elapsed();
}

qint64 RealClock::epochMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

Clock::TimerId RealClock::start(int intervalMs, bool repeating, Tick tick, Lifetime::Watch watch)
{
    const TimerId id = _nextId++;
    auto *timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(qMax(0, intervalMs));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id] { fire(id); });
    _timers.insert(id, std::make_shared<Timer>(Timer{timer, repeating, std::move(tick), watch}));
    timer->start();
    return id;
}

void RealClock::fire(TimerId id)
{
    const auto found = _timers.constFind(id);
    if (found == _timers.constEnd())
        return;
    // This shared pointer keeps the entry alive if the callback cancels its own id.
    const std::shared_ptr<Timer> t = *found;
    if (t->watch.expired()) {
        cancel(id);
        return;
    }
    // A one-shot leaves the table before its tick runs, so isActive is already false inside the
    // callback.
    if (!t->repeating) {
        _timers.remove(id);
        t->timer->deleteLater();
    }
    const Tick tick = t->tick;
    ErrorReporter::guarded("timer", tick);
}

// May run inside the timer's own timeout signal, hence deleteLater instead of delete.
void RealClock::cancel(TimerId id)
{
    const auto found = _timers.find(id);
    if (found == _timers.end())
        return;
    (*found)->timer->stop();
    (*found)->timer->deleteLater();
    _timers.erase(found);
}

bool RealClock::isActive(TimerId id) const
{
    return _timers.contains(id);
}

} // namespace kestro
