#include "EventDispatcher.h"

#include <algorithm>

namespace kestro {

EventDispatcher::EventDispatcher() : m_alive(std::make_shared<bool>(true)) {}

EventDispatcher::~EventDispatcher()
{
    *m_alive = false;
    for (auto &list : m_listeners)
        for (auto &entry : list)
            entry->removed = true;
}

EventDispatcher::Token EventDispatcher::addEventListener(const QString &type, Listener listener, int priority)
{
    auto entry = std::make_shared<Entry>(Entry{m_nextToken++, priority, std::move(listener)});
    auto &list = m_listeners[type];
    // Keep the list sorted: higher priority first, equal priorities in order added.
    auto at = std::upper_bound(list.begin(), list.end(), priority,
        [](int p, const std::shared_ptr<Entry> &e) { return p > e->priority; });
    list.insert(at, entry);
    m_typeOf.insert(entry->token, type);
    return entry->token;
}

bool EventDispatcher::removeEventListener(Token token)
{
    const auto it = m_typeOf.find(token);
    if (it == m_typeOf.end())
        return false;
    auto list = m_listeners.find(*it);
    m_typeOf.erase(it);
    if (list == m_listeners.end())
        return false;
    auto &entries = *list;
    for (auto e = entries.begin(); e != entries.end(); ++e) {
        if ((*e)->token == token) {
            (*e)->removed = true;
            entries.erase(e);
            break;
        }
    }
    if (entries.empty())
        m_listeners.erase(list);
    return true;
}

void EventDispatcher::removeEventListeners(const QString &type)
{
    const auto list = m_listeners.find(type);
    if (list == m_listeners.end())
        return;
    for (auto &entry : *list) {
        entry->removed = true;
        m_typeOf.remove(entry->token);
    }
    m_listeners.erase(list);
}

void EventDispatcher::removeAllEventListeners()
{
    for (auto &list : m_listeners)
        for (auto &entry : list)
            entry->removed = true;
    m_listeners.clear();
    m_typeOf.clear();
}

void EventDispatcher::notifyListeners(Event &event)
{
    const auto found = m_listeners.constFind(event.type());
    if (found == m_listeners.constEnd())
        return;
    const std::vector<std::shared_ptr<Entry>> snapshot = *found;
    const std::shared_ptr<bool> alive = m_alive;
    event.m_currentTarget = this;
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
    event.m_target = this;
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
    const auto found = m_listeners.constFind(type);
    return found != m_listeners.constEnd() && !found->empty();
}

int EventDispatcher::listenerCount(const QString &type) const
{
    const auto found = m_listeners.constFind(type);
    return found == m_listeners.constEnd() ? 0 : int(found->size());
}

} // namespace kestro
