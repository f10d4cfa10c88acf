/*
 * Holds the one Clock that the process shares: instance() creates a RealClock on first use, unless
 * install() has set another before.
 */
#include "Clock.h"

#include "RealClock.h"

namespace kestro {

namespace {
std::unique_ptr<Clock> &current()
{
    static std::unique_ptr<Clock> clock;
    return clock;
}
} // namespace

Clock &Clock::instance()
{
    auto &clock = current();
    if (!clock)
        clock = std::make_unique<RealClock>();
    return *clock;
}

Clock &Clock::install(std::unique_ptr<Clock> clock)
{
    current() = std::move(clock);
    return *current();
}

} // namespace kestro
