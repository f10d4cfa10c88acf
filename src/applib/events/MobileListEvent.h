#pragma once

#include "platform/Event.h"

namespace kestro {

// The paged list's report that the row at its reading position changes.
class MobileListEvent : public Event {
public:
    static inline const QString CHANGING_INDEX = QStringLiteral("MobileListChangingIndex");
    static inline const QString CHANGE_INDEX = QStringLiteral("MobileListChangeIndex");

    explicit MobileListEvent(QString type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable)
    {
    }

    int oldIndex = 0;
    int newIndex = 0;
};

} // namespace kestro
