/*
 * A Clock whose now() counts milliseconds from construction while epochMs() reads the wall clock,
 * and whose timers stay in a table by id until they fire once or are cancelled.
 */
#pragma once

#include "Clock.h"

#include <QElapsedTimer>
#include <QHash>

class QTimer;

namespace kestro {

// Timers driven by QTimer on the UI thread's event loop.
class RealClock : public Clock {
public:
    RealClock();
    ~RealClock() override;

    qint64 now() const override;
    qint64 epochMs() const override;
    TimerId start(int intervalMs, bool repeating, Tick tick, Lifetime::Watch watch = {}) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

private:
    void fire(TimerId id);

    struct Timer {
        // Owned by the clock, not by the entry: copying or dropping a Timer does not delete it.
        QTimer *timer;
        bool repeating;
        Tick tick;
        Lifetime::Watch watch;
    };
    QElapsedTimer _elapsed;
    QHash<TimerId, std::shared_ptr<Timer>> _timers;
    TimerId _nextId = 1;
};

} // namespace kestro
