/*
 * Keeps key subscribers in one process-wide list and offers each key event to them in turn.
 * Entries are held by shared pointer, so the copy that deliver() walks and the live list see the
 * same removed flag.
 */
#include "KeyRoute.h"

#include <algorithm>

namespace kestro {

KeyRoute &KeyRoute::instance()
{
    static KeyRoute route;
    return route;
}

KeyRoute::Token KeyRoute::subscribe(Listener listener, Lifetime::Watch watch)
{
    const Token token = _next++;
    _entries.push_back(std::make_shared<Entry>(Entry{token, std::move(listener), std::move(watch)}));
    return token;
}

bool KeyRoute::unsubscribe(Token token)
{
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if ((*it)->token != token)
            continue;
        (*it)->removed = true;
        _entries.erase(it);
        return true;
    }
    return false;
}

int KeyRoute::subscriberCount() const
{
    return int(std::count_if(_entries.begin(), _entries.end(),
                             [](const auto &e) { return !e->removed && !e->watch.expired(); }));
}

void KeyRoute::deliver(KeyboardEvent &event)
{
    // Entries with an expired watch leave the list only here; subscriberCount() just leaves them
    // out of its count.
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [](const auto &e) { return e->watch.expired(); }),
                    _entries.end());
    // A snapshot: subscribers may subscribe or unsubscribe while they hear the key.
    const auto snapshot = _entries;
    for (const auto &entry : snapshot) {
        if (event.isPropagationStopped())
            break;
        // The copy still holds entries dropped by an earlier listener during this delivery, hence
        // the check right before the call.
        if (entry->removed || entry->watch.expired())
            continue;
        entry->listener(event);
    }
}

} // namespace kestro
