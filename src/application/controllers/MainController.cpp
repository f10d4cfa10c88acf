#include "MainController.h"

#include "application/views/MainView.h"
#include "applib/application/controllers/IApplicationContainer.h"
#include "applib/application/views/WelcomeScreen.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Auth.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Stage.h"

namespace kestro {

MainController::MainController() = default;

MainController::~MainController()
{
    if (_logoutToken && application())
        application()->removeEventListener(_logoutToken);
}

std::shared_ptr<MainView> MainController::mainView() const
{
    return std::static_pointer_cast<MainView>(_view);
}

void MainController::begin()
{
    auto view = std::make_shared<MainView>(this);
    _view = view;
    if (_parentView) {
        view->setViewSize(_parentView->viewWidth(), _parentView->viewHeight());
        _parentView->addChild(view);
    }
    if (ApplicationController *root = application())
        _logoutToken = root->addEventListener(AuthEvent::LOGOUT, [this](Event &event) {
            const auto *auth = event.as<AuthEvent>();
            onLogout(auth && auth->resignin);
        });
    hidePreloader(_parentView.get());
}

void MainController::hidePreloader(DisplayObject *anyOnStage)
{
    Stage *stage = anyOnStage ? anyOnStage->stage() : nullptr;
    if (!stage)
        return;
    for (const auto &child : stage->children()) {
        if (child->name() != WelcomeScreen::NAME)
            continue;
        std::weak_ptr<WelcomeScreen> splash = std::dynamic_pointer_cast<WelcomeScreen>(child);
        Helper::sleep(100, [splash] {
            if (auto screen = splash.lock())
                screen->closeScreen();
        });
        return;
    }
}

void MainController::onLogout(bool resignin)
{
    if (_ended)
        return;
    _ended = true;
    // Replies still under way that answer 401 end nothing more.
    if (_logoutToken && application())
        application()->removeEventListener(_logoutToken);
    _logoutToken = 0;
    if (resignin)
        Alert::Instance().show(QStringLiteral("Logged Out"), QStringLiteral("Please sign in to continue."));
    const Lifetime::Watch alive = _lifetime.watch();
    Auth::Instance().signOut([this, alive] {
        if (alive.expired())
            return;
        if (_view)
            Helper::removeAllPopups(*_view);
        dispose();
        if (IApplicationContainer *container = applicationContainer())
            container->beginCreation();
    });
}

void MainController::dispose()
{
    if (_logoutToken && application())
        application()->removeEventListener(_logoutToken);
    _logoutToken = 0;
    Controller::dispose();
}

} // namespace kestro
