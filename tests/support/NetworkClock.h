#pragma once

#include "platform/VirtualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kestro::test {

// The event loop (the network, real time) and the virtual clock run
// together, one millisecond of the clock a step.
struct NetworkClock {
    // Until the condition holds, or false once realMs of real time have
    // passed; eachStep runs after every step.
    static bool runUntil(VirtualClock &clock, const std::function<bool()> &condition, int realMs,
                         const std::function<void()> &eachStep = {})
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > realMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            clock.advance(1);
            if (eachStep)
                eachStep();
        }
        return true;
    }
    // For that much time on the clock.
    static void run(VirtualClock &clock, int virtualMs)
    {
        for (int i = 0; i < virtualMs; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            clock.advance(1);
        }
    }
};

} // namespace kestro::test
