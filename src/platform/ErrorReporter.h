#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace kestro {

// Where the platform reports errors thrown by callbacks it runs (timers, event
// handlers of the host). The application core routes them into its log.
class ErrorReporter {
public:
    using Sink = std::function<void(const QString &message)>;

    static void setSink(Sink sink);
    static void report(const QString &message);
    // Runs fn, reporting (not rethrowing) anything it throws.
    static void guarded(const char *where, const std::function<void()> &fn);
};

} // namespace kestro
