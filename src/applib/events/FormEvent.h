#pragma once

#include "platform/Event.h"
#include "platform/Value.h"

namespace kestro {

// How a form, modal, chooser or tile reports a choice, a close or a request to
// hide. The sender fills the fields after construction.
class FormEvent : public Event {
public:
    static inline const QString SELECT = QStringLiteral("FormSelect");
    static inline const QString SELECTING = QStringLiteral("FormSelecting");
    static inline const QString CLOSED = QStringLiteral("FormClosed");
    static inline const QString HIDE = QStringLiteral("FormHide");

    explicit FormEvent(QString type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable)
    {
    }

    Value selection; // the chosen object itself
    Value value;     // the chosen value
    QString name;    // which choice
    bool status = false; // a close: true when confirmed, false when cancelled
};

} // namespace kestro
