#include "RealClock.h"

#include "ErrorReporter.h"

#include <QDateTime>
#include <QTimer>

namespace kestro {

RealClock::RealClock()
{
    m_elapsed.start();
}

RealClock::~RealClock()
{
    for (const auto &t : std::as_const(m_timers))
        delete t->timer;
}

qint64 RealClock::now() const
{
    return m_elapsed.elapsed();
}

qint64 RealClock::epochMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

Clock::TimerId RealClock::start(int intervalMs, bool repeating, Tick tick, Lifetime::Watch watch)
{
    const TimerId id = m_nextId++;
    auto *timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(qMax(0, intervalMs));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id] { fire(id); });
    m_timers.insert(id, std::make_shared<Timer>(Timer{timer, repeating, std::move(tick), watch}));
    timer->start();
    return id;
}

void RealClock::fire(TimerId id)
{
    const auto found = m_timers.constFind(id);
    if (found == m_timers.constEnd())
        return;
    const std::shared_ptr<Timer> t = *found;
    if (t->watch.expired()) {
        cancel(id);
        return;
    }
    if (!t->repeating) {
        m_timers.remove(id);
        t->timer->deleteLater();
    }
    const Tick tick = t->tick;
    ErrorReporter::guarded("timer", tick);
}

void RealClock::cancel(TimerId id)
{
    const auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    (*found)->timer->stop();
    (*found)->timer->deleteLater();
    m_timers.erase(found);
}

bool RealClock::isActive(TimerId id) const
{
    return m_timers.contains(id);
}

} // namespace kestro
