#pragma once

#include "applib/application/controllers/ApplicationController.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <memory>

namespace kestro {

class DisplayObject;
class MainView;

// The main controller, as far as start-up and the rebuild after a sign-out
// need it: it shows the (still empty) main view in the root view, closes the
// start-up splash in place of the welcome flow, and ends the session on the
// first "AuthLogout" heard on the root controller.
class MainController : public ApplicationController {
public:
    MainController();
    ~MainController() override;

    void begin();
    void dispose() override;

    // Closes the start-up splash: the first stage child named "WelcomeScreen"
    // gets its closeScreen 100 ms later.
    static void hidePreloader(DisplayObject *anyOnStage);

    std::shared_ptr<MainView> mainView() const;

private:
    void onLogout(bool resignin);

    EventDispatcher::Token _logoutToken = 0;
    bool _ended = false;
    Lifetime _lifetime;
};

} // namespace kestro
