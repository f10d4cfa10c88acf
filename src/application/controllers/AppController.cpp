/*
 * Builds the root view at the configured size and hands it to the application container, then,
 * when asked, creates the main controller on that view. begin has to come before loadMainScreen,
 * which registers the view begin stored. A repeated loadMainScreen replaces the earlier main
 * controller.
 */
#include "AppController.h"

#include "MainController.h"
#include "application/views/AppView.h"
#include "applib/application/controllers/IApplicationContainer.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/Clock.h"
#include "platform/display/DisplayObjectContainer.h"

namespace kestro {

AppController::AppController() = default;
AppController::~AppController() = default;

void AppController::begin()
{
    auto root = std::make_shared<AppView>(this);
    _view = root;
    const Value size = Configuration::Instance().getSize();
    root->setViewSize(size.get(QStringLiteral("width")).toNumber(), size.get(QStringLiteral("height")).toNumber());
    root->backgroundColor = 0;
    if (IApplicationContainer *container = applicationContainer())
        container->applicationDisplay().addChild(root);
}

void AppController::loadMainScreen()
{
    // The root view is built again when the stage's size comes after the
    // tree: the screens made at the old size go, and start again.
    if (mainController) {
        mainController->dispose();
        if (_view)
            Helper::clearContent(*_view);
        // Kept until a zero-delay timer fires, so a controller whose own call led here is not
        // destroyed while that call is still running.
        _retired.push_back(std::move(mainController));
        Clock::instance().start(0, false, [this] { _retired.clear(); }, watch());
    }
    mainController = std::make_shared<MainController>();
    mainController->setParentController(this);
    mainController->registerView(_view);
    mainController->begin();
}

void AppController::dispose()
{
    if (mainController)
        mainController->dispose();
    Controller::dispose();
}

} // namespace kestro
