#pragma once

#include "platform/Event.h"

namespace kestro {

// The paged list's reports: the row at its reading position changes while it
// scrolls, and the user's tap changes the selected row (SELECTION_CHANGE,
// never for a selection set by code).
class MobileListEvent : public Event {
public:
    static inline const QString CHANGING_INDEX = QStringLiteral("MobileListChangingIndex");
    static inline const QString CHANGE_INDEX = QStringLiteral("MobileListChangeIndex");
    static inline const QString SELECTION_CHANGE = QStringLiteral("MobileListSelectionChange");

    explicit MobileListEvent(QString type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable)
    {
    }

    int oldIndex = 0;
    int newIndex = 0;
};

} // namespace kestro
