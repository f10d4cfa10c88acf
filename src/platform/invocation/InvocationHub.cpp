#include "InvocationHub.h"

#include "platform/ErrorReporter.h"

#include <utility>
#include <vector>

namespace kestro {

Invocation::Token InvocationHub::addListener(Listener listener)
{
    const Token token = m_next++;
    m_listeners.emplace(token, std::move(listener));
    if (m_listeners.size() == 1 && !m_pending.isEmpty()) {
        const QList<QUrl> waiting = std::exchange(m_pending, {});
        for (const QUrl &url : waiting) {
            auto it = m_listeners.find(token);
            if (it == m_listeners.end()) {
                // The listener went away while handling an earlier URL: keep the rest.
                m_pending << url;
                continue;
            }
            Listener fn = it->second;
            ErrorReporter::guarded("invocation listener", [&] { fn(url); });
        }
    }
    return token;
}

bool InvocationHub::removeListener(Token token)
{
    return m_listeners.erase(token) > 0;
}

void InvocationHub::deliver(const QUrl &url)
{
    if (!url.isValid())
        return;
    if (m_listeners.empty()) {
        m_pending << url;
        return;
    }
    // A snapshot: listeners may remove themselves (or others) while handling it.
    std::vector<Token> tokens;
    for (const auto &entry : m_listeners)
        tokens.push_back(entry.first);
    for (Token token : tokens) {
        auto it = m_listeners.find(token);
        if (it == m_listeners.end())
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
