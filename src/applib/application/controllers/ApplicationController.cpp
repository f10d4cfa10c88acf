#include "ApplicationController.h"

#include "applib/application/models/User.h"
#include "applib/application/views/View.h"
#include "applib/managers/Cache.h"

namespace kestro {

ApplicationController *ApplicationController::s_application = nullptr;
IApplicationContainer *ApplicationController::s_applicationContainer = nullptr;
std::shared_ptr<User> ApplicationController::_current_user;

ApplicationController::ApplicationController() = default;

ApplicationController::~ApplicationController()
{
    // A static must never point at a controller that is gone.
    if (s_application == this)
        s_application = nullptr;
}

void ApplicationController::registerApplication(IApplicationContainer *container)
{
    s_application = this;
    s_applicationContainer = container;
}

std::shared_ptr<User> ApplicationController::current_user()
{
    if (!_current_user)
        return nullptr;
    const Value cached = Cache::Instance().getItem(QStringLiteral("User"), _current_user->id());
    if (auto refreshed = cached.objectAs<User>())
        return refreshed;
    return _current_user;
}

void ApplicationController::setUser(std::shared_ptr<User> user)
{
    _current_user = std::move(user);
}

void ApplicationController::alert(const QString &message, bool modal, int duration)
{
    if (!s_application || !s_application->view())
        return;
    s_application->view()->alert(message, modal, duration);
}

} // namespace kestro
