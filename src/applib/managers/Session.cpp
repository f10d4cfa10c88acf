/*
 * Holds the user last set and, on reading, uses its id to find a fresher cached copy.
 */
#include "Session.h"

#include "Cache.h"
#include "applib/application/models/User.h"

namespace kestro {

std::shared_ptr<User> Session::user()
{
    if (!s_user)
        return nullptr;
    const Value cached = Cache::Instance().getItem(QStringLiteral("User"), s_user->id());
    // The refreshed record isn't stored back; s_user still supplies the id next time.
    if (auto refreshed = cached.objectAs<User>())
        return refreshed;
    return s_user;
}

void Session::setUser(std::shared_ptr<User> user)
{
    s_user = std::move(user);
}

} // namespace kestro
