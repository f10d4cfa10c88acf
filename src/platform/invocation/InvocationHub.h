#pragma once

#include "Invocation.h"

#include <QList>

#include <map>

namespace kestro {

// Collects the URLs of every source (command line, a later instance, the
// platform's open events) and hands them to the listeners. A URL that arrives
// while nobody listens is kept and handed to the first listener that comes.
class InvocationHub : public Invocation {
public:
    Token addListener(Listener listener) override;
    bool removeListener(Token token) override;
    int listenerCount() const override { return int(_listeners.size()); }

    void deliver(const QUrl &url);
    QList<QUrl> pending() const { return _pending; }

    // The hub behind Invocation::instance(), or null when a test installed something else.
    static InvocationHub *current();

private:
    std::map<Token, Listener> _listeners;
    Token _next = 1;
    QList<QUrl> _pending;
};

} // namespace kestro
