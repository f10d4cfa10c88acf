#pragma once

#include "KeyboardEvent.h"
#include "platform/Lifetime.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

// The app-wide road of key presses: every stage hands its "keyDown" events
// here, and subscribers hear them in the order they subscribed, until one
// stops the event's propagation. Forms close on Back through it: the first
// form that subscribed is the first to hear the key.
class KeyRoute {
public:
    using Listener = std::function<void(KeyboardEvent &)>;
    using Token = quint64;

    static KeyRoute &instance();

    // A subscriber with a bound watch is skipped (and dropped) once its owner is gone.
    Token subscribe(Listener listener, Lifetime::Watch watch = {});
    // False when the token is unknown or already dropped.
    bool unsubscribe(Token token);
    int subscriberCount() const;

    void deliver(KeyboardEvent &event);

private:
    struct Entry {
        Token token;
        Listener listener;
        Lifetime::Watch watch;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> _entries;
    Token _next = 1;
};

} // namespace kestro
