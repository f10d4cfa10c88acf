#include "AppController.h"

#include "MainController.h"
#include "application/views/AppView.h"
#include "applib/application/controllers/IApplicationContainer.h"
#include "applib/managers/Configuration.h"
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
    mainController = std::make_shared<MainController>();
    mainController->setParentController(this);
    mainController->registerView(_view);
    mainController->begin();
}

void AppController::dispose()
{
    Controller::dispose();
}

} // namespace kestro
