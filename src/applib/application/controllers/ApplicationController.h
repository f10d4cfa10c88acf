#pragma once

#include "Controller.h"

#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

class IApplicationContainer;
class User;

// Base of the application-level controllers. Its statics are how any part
// reaches the running root controller, the application object and the
// signed-in user.
class ApplicationController : public Controller {
public:
    ApplicationController();
    ~ApplicationController() override;

    // Makes this the running application controller and the container the
    // application object.
    void registerApplication(IApplicationContainer *container);

    static ApplicationController *application() { return s_application; }
    static IApplicationContainer *applicationContainer() { return s_applicationContainer; }

    // The signed-in user: the cached "User" record under its id when the cache
    // holds one (a refreshed record), else the stored one; nothing when none.
    static std::shared_ptr<User> current_user();
    static std::shared_ptr<User> user() { return current_user(); }
    static void setUser(std::shared_ptr<User> user);

    // A self-closing tip on the root view (non-modal unless asked).
    static void alert(const QString &message, bool modal = false, int duration = 1500);

    bool isOrientationEnabled() const { return _isOrientationEnabled; }
    // Offered and never called: the desktop has no device orientation to undo.
    void disableOrientationChange() { _isOrientationEnabled = false; }
    void enableOrientationChange() { _isOrientationEnabled = true; }

protected:
    static std::shared_ptr<User> _current_user;

private:
    static ApplicationController *s_application;
    static IApplicationContainer *s_applicationContainer;
    bool _isOrientationEnabled = false;
};

} // namespace kestro
