/*
 * Sends error messages to one shared sink, or to Qt's warning output while none is set. guarded()
 * turns whatever a callback throws into such a message, so that the exception does not reach its
 * caller.
 */
#include "ErrorReporter.h"

#include <QDebug>

namespace kestro {

namespace {
ErrorReporter::Sink &sink()
{
    static ErrorReporter::Sink s;
    return s;
}
} // namespace

void ErrorReporter::setSink(Sink s)
{
    sink() = std::move(s);
}

void ErrorReporter::report(const QString &message)
{
    if (sink())
        sink()(message);
    else
        qWarning().noquote() << message;
}

void ErrorReporter::guarded(const char *where, const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        report(QStringLiteral("%1: %2").arg(QLatin1String(where), QString::fromUtf8(e.what())));
    } catch (...) {
        report(QStringLiteral("%1: unknown error").arg(QLatin1String(where)));
    }
}

} // namespace kestro
