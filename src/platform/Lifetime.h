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
        bool expired() const { return _bound && _token.expired(); }
        bool bound() const { return _bound; }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const char> token) : _token(std::move(token)), _bound(true) {}
        std::weak_ptr<const char> _token;
        bool _bound = false;
    };

    Lifetime() : _token(std::make_shared<const char>('\0')) {}
    Lifetime(const Lifetime &) : Lifetime() {}
    Lifetime &operator=(const Lifetime &) { return *this; }

    Watch watch() const { return Watch(_token); }
    // Expires every watch taken so far; later watches are fresh.
    void end() { _token = std::make_shared<const char>('\0'); }

private:
    std::shared_ptr<const char> _token;
};

} // namespace kestro
