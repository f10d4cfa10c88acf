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
        : _type(std::move(type)), _bubbles(bubbles), _cancelable(cancelable)
    {
    }
    virtual ~Event() = default;

    const QString &type() const { return _type; }
    bool bubbles() const { return _bubbles; }
    bool cancelable() const { return _cancelable; }

    // The dispatcher the event was sent on, and the one whose listeners run now.
    EventDispatcher *target() const { return _target; }
    EventDispatcher *currentTarget() const { return _currentTarget; }

    void stopPropagation() { _propagationStopped = true; }
    void stopImmediatePropagation() { _immediateStopped = _propagationStopped = true; }
    bool isPropagationStopped() const { return _propagationStopped; }
    bool isImmediatePropagationStopped() const { return _immediateStopped; }
    void preventDefault()
    {
        if (_cancelable)
            _defaultPrevented = true;
    }
    bool isDefaultPrevented() const { return _defaultPrevented; }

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
    QString _type;
    bool _bubbles;
    bool _cancelable;
    bool _propagationStopped = false;
    bool _immediateStopped = false;
    bool _defaultPrevented = false;
    EventDispatcher *_target = nullptr;
    EventDispatcher *_currentTarget = nullptr;
};

} // namespace kestro
