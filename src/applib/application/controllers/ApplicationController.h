#pragma once

#include "Controller.h"

#include "applib/common/IApplicationRoot.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

class IApplicationContainer;
class User;

// Base of the application-level controllers. Its statics are how any part
// reaches the running root controller, the application object and the
// signed-in user. The user lives in the Session, where the managers read it,
// and the running root controller registers itself there as the root.
class ApplicationController : public Controller, public IApplicationRoot {
public:
    ApplicationController();
    ~ApplicationController() override;

    // Makes this the running application controller and the container the
    // application object; registers this as the session's root.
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

    // As the session's root.
    void sendToApplication(Event &event) override { dispatchEvent(event); }
    void showAlert(const QString &message) override { alert(message); }

    bool isOrientationEnabled() const { return _isOrientationEnabled; }
    // Offered and never called: the desktop has no device orientation to undo.
    void disableOrientationChange() { _isOrientationEnabled = false; }
    void enableOrientationChange() { _isOrientationEnabled = true; }

private:
    static ApplicationController *s_application;
    static IApplicationContainer *s_applicationContainer;
    bool _isOrientationEnabled = false;
};

} // namespace kestro
