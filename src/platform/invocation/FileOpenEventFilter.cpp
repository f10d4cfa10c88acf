/*
 * Catches file-open events and passes their URL to a sink.
 */
#include "FileOpenEventFilter.h"

#include "InvocationHub.h"

#include <QEvent>
#include <QFileOpenEvent>

namespace kestro {

FileOpenEventFilter::FileOpenEventFilter(Sink sink, QObject *parent) : QObject(parent), _sink(std::move(sink))
{
    if (!_sink) {
        _sink = [](const QUrl &url) {
            // Looked up for each URL, so a hub installed after this filter was built is the one
            // used.
            if (InvocationHub *hub = InvocationHub::current())
                hub->deliver(url);
        };
    }
}

bool FileOpenEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (url.isValid()) {
            _sink(url);
            // True ends the event's handling here; one without a valid URL takes the normal path.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
