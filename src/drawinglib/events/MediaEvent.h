#pragma once

#include "platform/Event.h"

#include <QString>
#include <QStringList>

namespace kestro {

// The end of an asset transfer, sent on Media. The event keeps its type, and
// carries the outcome so that a save can tell the user its pictures did not
// all reach the server instead of reporting success.
class MediaEvent : public Event {
public:
    static inline const QString LOADED = QStringLiteral("MediaLoaded");
    static inline const QString SAVED = QStringLiteral("MediaSaved");

    explicit MediaEvent(QString type, QStringList failed = {}, bool serviceMissing = false)
        : Event(std::move(type)), failed(std::move(failed)), serviceMissing(serviceMissing)
    {
    }

    // Whether every asset of the chain moved.
    bool success() const { return failed.isEmpty() && !serviceMissing; }

    // The uids of the assets that did not move, in the order they were tried.
    // Failed uploads stay queued for the next save.
    QStringList failed;
    // The chain ended because the service offered no operation for it.
    bool serviceMissing = false;
};

} // namespace kestro
