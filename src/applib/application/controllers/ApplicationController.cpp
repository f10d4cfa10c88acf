/*
 * Keeps the process-wide pointers to the running root controller and its container, and passes
 * user access on to Session.
 */
#include "ApplicationController.h"

#include "applib/application/views/View.h"
#include "applib/managers/Session.h"

namespace kestro {

ApplicationController *ApplicationController::s_application = nullptr;
IApplicationContainer *ApplicationController::s_applicationContainer = nullptr;

ApplicationController::ApplicationController() = default;

// Each pointer is cleared only while it still names this object: after a rebuild the new
// controller registers before the old one is destroyed, and its registration must survive.
ApplicationController::~ApplicationController()
{
    // A static must never point at a controller that is gone.
    if (s_application == this)
        s_application = nullptr;
    if (Session::root() == this)
        Session::setRoot(nullptr);
}

void ApplicationController::registerApplication(IApplicationContainer *container)
{
    s_application = this;
    s_applicationContainer = container;
    Session::setRoot(this);
}

std::shared_ptr<User> ApplicationController::current_user()
{
    return Session::user();
}

void ApplicationController::setUser(std::shared_ptr<User> user)
{
    Session::setUser(std::move(user));
}

void ApplicationController::alert(const QString &message, bool modal, int duration)
{
    // With no registered controller, or before it has a view, the message is dropped.
    if (!s_application || !s_application->view())
        return;
    s_application->view()->alert(message, modal, duration);
}

} // namespace kestro
