#pragma once

#include <memory>

namespace kestro {

class IApplicationRoot;
class User;

// Who is signed in, and the root controller of the running application, as
// the managers see them. Sign-in sets the user, the root controller registers
// itself while it runs, and the service layer asks both before it sends the
// sign-out that a refused token asks for. ApplicationController's user and
// alert read them from here: the managers never include a controller.
class Session {
public:
    // The signed-in user: the cached "User" record under its id when the
    // cache holds one (a refreshed record), else the one set; none when none.
    static std::shared_ptr<User> user();
    static void setUser(std::shared_ptr<User> user);

    static IApplicationRoot *root() { return s_root; }
    // The root controller registers itself, and unregisters (nothing) as it goes.
    static void setRoot(IApplicationRoot *root) { s_root = root; }

    // A user is signed in to the running application.
    static bool isUserSignedIn() { return s_root && user(); }

private:
    static inline std::shared_ptr<User> s_user;
    static inline IApplicationRoot *s_root = nullptr;
};

} // namespace kestro
