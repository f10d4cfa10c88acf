#pragma once

#include <memory>

namespace kestro {

// Marks how long an object lives, for timers and callbacks that must never
// call into it once it is gone. Owners hold one as a member; a Watch taken from
// it reports when the owner has been destroyed (or ended the lifetime early).
class Lifetime {
public:
    class Watch {
    public:
        Watch() = default;
        // An unbound watch never expires: the callback has nothing to outlive.
        bool expired() const { return m_bound && m_token.expired(); }
        bool bound() const { return m_bound; }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const char> token) : m_token(std::move(token)), m_bound(true) {}
        std::weak_ptr<const char> m_token;
        bool m_bound = false;
    };

    Lifetime() : m_token(std::make_shared<const char>('\0')) {}
    Lifetime(const Lifetime &) : Lifetime() {}
    Lifetime &operator=(const Lifetime &) { return *this; }

    Watch watch() const { return Watch(m_token); }
    // Expires every watch taken so far; later watches are fresh.
    void end() { m_token = std::make_shared<const char>('\0'); }

private:
    std::shared_ptr<const char> m_token;
};

} // namespace kestro
