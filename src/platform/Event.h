#pragma once

#include "Value.h"

#include <QString>

namespace kestro {

class EventDispatcher;

// An event with a string type, sent synchronously to the listeners of that type.
// Subclasses add the fields their senders fill in.
class Event {
public:
    explicit Event(QString type, bool bubbles = false, bool cancelable = false)
        : m_type(std::move(type)), m_bubbles(bubbles), m_cancelable(cancelable)
    {
    }
    virtual ~Event() = default;

    const QString &type() const { return m_type; }
    bool bubbles() const { return m_bubbles; }
    bool cancelable() const { return m_cancelable; }

    // The dispatcher the event was sent on, and the one whose listeners run now.
    EventDispatcher *target() const { return m_target; }
    EventDispatcher *currentTarget() const { return m_currentTarget; }

    void stopPropagation() { m_propagationStopped = true; }
    void stopImmediatePropagation() { m_immediateStopped = m_propagationStopped = true; }
    bool isPropagationStopped() const { return m_propagationStopped; }
    bool isImmediatePropagationStopped() const { return m_immediateStopped; }
    void preventDefault()
    {
        if (m_cancelable)
            m_defaultPrevented = true;
    }
    bool isDefaultPrevented() const { return m_defaultPrevented; }

    // Free-form payload for events that carry one value (a log line, a result).
    Value data;

    template <typename T>
    T *as()
    {
        return dynamic_cast<T *>(this);
    }
    template <typename T>
    const T *as() const
    {
        return dynamic_cast<const T *>(this);
    }

private:
    friend class EventDispatcher;
    QString m_type;
    bool m_bubbles;
    bool m_cancelable;
    bool m_propagationStopped = false;
    bool m_immediateStopped = false;
    bool m_defaultPrevented = false;
    EventDispatcher *m_target = nullptr;
    EventDispatcher *m_currentTarget = nullptr;
};

} // namespace kestro
