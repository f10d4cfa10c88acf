/*
 * Owns the process-wide Invocation, creating a hub on first use.
 */
#include "Invocation.h"

#include "InvocationHub.h"

namespace kestro {

namespace {
std::unique_ptr<Invocation> &current()
{
    static std::unique_ptr<Invocation> invocation;
    return invocation;
}
} // namespace

Invocation &Invocation::instance()
{
    if (!current())
        current() = std::make_unique<InvocationHub>();
    return *current();
}

Invocation &Invocation::install(std::unique_ptr<Invocation> invocation)
{
    // This destroys the previous object, so references taken earlier from instance() must not be
    // used afterwards.
    current() = std::move(invocation);
    return *current();
}

} // namespace kestro
