/*
 * Passes each URL to the current listeners, or queues it while there are none. The listener that
 * ends the empty state receives the queue inside its own addListener() call, before it has its
 * token. Both paths look listeners up by token before each call, so removal in mid-delivery takes
 * effect at once.
 */
#include "InvocationHub.h"

#include "platform/ErrorReporter.h"

#include <utility>
#include <vector>

namespace kestro {

Invocation::Token InvocationHub::addListener(Listener listener)
{
    const Token token = _next++;
    _listeners.emplace(token, std::move(listener));
    if (_listeners.size() == 1 && !_pending.isEmpty()) {
        // Emptying the queue first lets the loop put back what it could not deliver.
        const QList<QUrl> waiting = std::exchange(_pending, {});
        for (const QUrl &url : waiting) {
            auto it = _listeners.find(token);
            if (it == _listeners.end()) {
                // The listener went away while handling an earlier URL: keep the rest.
                _pending << url;
                continue;
            }
            // The copy keeps the function alive if the listener removes itself while running.
            Listener fn = it->second;
            ErrorReporter::guarded("invocation listener", [&] { fn(url); });
        }
    }
    return token;
}

bool InvocationHub::removeListener(Token token)
{
    return _listeners.erase(token) > 0;
}

void InvocationHub::deliver(const QUrl &url)
{
    if (!url.isValid())
        return;
    if (_listeners.empty()) {
        _pending << url;
        return;
    }
    // A snapshot: listeners may remove themselves (or others) while handling it.
    std::vector<Token> tokens;
    for (const auto &entry : _listeners)
        tokens.push_back(entry.first);
    for (Token token : tokens) {
        auto it = _listeners.find(token);
        if (it == _listeners.end())
            continue;
        Listener fn = it->second;
        ErrorReporter::guarded("invocation listener", [&] { fn(url); });
    }
}

InvocationHub *InvocationHub::current()
{
    return dynamic_cast<InvocationHub *>(&Invocation::instance());
}

} // namespace kestro
