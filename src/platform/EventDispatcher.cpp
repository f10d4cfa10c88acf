/*
 * Keeps the listeners of each event type in a list sorted by priority and calls them
 * synchronously. _listeners holds the entries and _typeOf leads from a token to its type, so both
 * must change together. A dispatch walks a copy of the list whose entries are shared, and their
 * removed flag tells it which listeners have gone since.
 */
#include "EventDispatcher.h"

#include <algorithm>

namespace kestro {

EventDispatcher::EventDispatcher() : _alive(std::make_shared<bool>(true)) {}

EventDispatcher::~EventDispatcher()
{
    *_alive = false;
    // A dispatch still running holds these entries in its snapshot, so they outlive the lists.
    for (auto &list : _listeners)
        for (auto &entry : list)
            entry->removed = true;
}

EventDispatcher::Token EventDispatcher::addEventListener(const QString &type, Listener listener, int priority)
{
    auto entry = std::make_shared<Entry>(Entry{_nextToken++, priority, std::move(listener)});
    auto &list = _listeners[type];
    // Keep the list sorted: higher priority first, equal priorities in order added.
    auto at = std::upper_bound(list.begin(), list.end(), priority,
        [](int p, const std::shared_ptr<Entry> &e) { return p > e->priority; });
    // With priorities 5, 0, 0 in the list, a new 3 goes in after the 5 and a new 0 goes to the
    // end.
    list.insert(at, entry);
    _typeOf.insert(entry->token, type);
    return entry->token;
}

bool EventDispatcher::removeEventListener(Token token)
{
    const auto it = _typeOf.find(token);
    if (it == _typeOf.end())
        return false;
    // The type is read through the iterator, so this lookup has to come before the erase.
    auto list = _listeners.find(*it);
    _typeOf.erase(it);
    if (list == _listeners.end())
        return false;
    auto &entries = *list;
    for (auto e = entries.begin(); e != entries.end(); ++e) {
        if ((*e)->token == token) {
            (*e)->removed = true;
            entries.erase(e);
            break;
        }
    }
    // Types without listeners keep no empty list behind.
    if (entries.empty())
        _listeners.erase(list);
    return true;
}

void EventDispatcher::removeEventListeners(const QString &type)
{
    const auto list = _listeners.find(type);
    if (list == _listeners.end())
        return;
    for (auto &entry : *list) {
        entry->removed = true;
        _typeOf.remove(entry->token);
    }
    _listeners.erase(list);
}

void EventDispatcher::removeAllEventListeners()
{
    for (auto &list : _listeners)
        for (auto &entry : list)
            entry->removed = true;
    _listeners.clear();
    _typeOf.clear();
}

void EventDispatcher::notifyListeners(Event &event)
{
    const auto found = _listeners.constFind(event.type());
    if (found == _listeners.constEnd())
        return;
    const std::vector<std::shared_ptr<Entry>> snapshot = *found;
    // Held locally because a listener may destroy this dispatcher. After that the loop may touch
    // only its own copies and the event, so the flag is tested first after each call.
    const std::shared_ptr<bool> alive = _alive;
    event._currentTarget = this;
    for (const auto &entry : snapshot) {
        if (entry->removed)
            continue;
        // A copy: the listener may remove itself, which destroys the stored one.
        Listener listener = entry->listener;
        listener(event);
        if (!*alive || event.isImmediatePropagationStopped())
            return;
    }
}

bool EventDispatcher::dispatchEvent(Event &event)
{
    event._target = this;
    notifyListeners(event);
    return !event.isDefaultPrevented();
}

bool EventDispatcher::dispatchEvent(const QString &type)
{
    Event event(type);
    return dispatchEvent(event);
}

bool EventDispatcher::hasEventListener(const QString &type) const
{
    const auto found = _listeners.constFind(type);
    return found != _listeners.constEnd() && !found->empty();
}

int EventDispatcher::listenerCount(const QString &type) const
{
    const auto found = _listeners.constFind(type);
    return found == _listeners.constEnd() ? 0 : int(found->size());
}

} // namespace kestro
