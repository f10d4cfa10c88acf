#pragma once

#include "platform/Event.h"

namespace kestro {

// One reported log line, as the logger formatted it.
class LogEvent : public Event {
public:
    static inline const QString LOG = QStringLiteral("LogMessage");

    LogEvent(QString line, int level) : Event(LOG), line(std::move(line)), level(level) {}

    QString line;
    int level;
};

} // namespace kestro
