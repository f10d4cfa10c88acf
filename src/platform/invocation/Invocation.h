#pragma once

#include <QUrl>

#include <functional>
#include <memory>

namespace kestro {

// The app's invocation by address: a URL that opened the app or was handed to
// the running app. Listeners receive every URL that arrives while they listen.
class Invocation {
public:
    using Listener = std::function<void(const QUrl &url)>;
    using Token = quint64;

    virtual ~Invocation() = default;

    virtual Token addListener(Listener listener) = 0;
    // False when the token names no listener (removed already).
    virtual bool removeListener(Token token) = 0;
    virtual int listenerCount() const = 0;

    // The one the app uses (an InvocationHub unless a test installed another).
    static Invocation &instance();
    static Invocation &install(std::unique_ptr<Invocation> invocation);
};

} // namespace kestro
