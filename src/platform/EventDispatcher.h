#pragma once

#include "Event.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

// A source of string-typed events. Listeners run synchronously in priority order
// (higher first), then in the order they were added. A dispatch works on a
// snapshot, so listeners may add or remove listeners, or destroy the source,
// while it runs: removed listeners are skipped, added ones wait for the next event.
class EventDispatcher {
public:
    using Listener = std::function<void(Event &)>;
    using Token = quint64;

    EventDispatcher();
    virtual ~EventDispatcher();
    EventDispatcher(const EventDispatcher &) = delete;
    EventDispatcher &operator=(const EventDispatcher &) = delete;

    Token addEventListener(const QString &type, Listener listener, int priority = 0);
    // Removes the listener that the token names; false when it is gone already.
    bool removeEventListener(Token token);
    void removeEventListeners(const QString &type);
    void removeAllEventListeners();

    // Sends the event to this source's listeners. Returns false when a listener
    // prevented the default action of a cancelable event.
    bool dispatchEvent(Event &event);
    bool dispatchEvent(Event &&event) { return dispatchEvent(static_cast<Event &>(event)); }
    bool dispatchEvent(const QString &type);

    bool hasEventListener(const QString &type) const;
    // Whether dispatching this type here could reach a listener; sources that
    // forward events to parents extend it.
    virtual bool willTrigger(const QString &type) const { return hasEventListener(type); }

    int listenerCount(const QString &type) const;

protected:
    // Runs this source's own listeners only, for sources that propagate events.
    void notifyListeners(Event &event);
    // A weak flag that turns false when this source is destroyed.
    std::weak_ptr<bool> aliveFlag() const { return _alive; }

private:
    struct Entry {
        Token token;
        int priority;
        Listener listener;
        bool removed = false;
    };
    QHash<QString, std::vector<std::shared_ptr<Entry>>> _listeners;
    QHash<Token, QString> _typeOf;
    Token _nextToken = 1;
    std::shared_ptr<bool> _alive;
};

} // namespace kestro
