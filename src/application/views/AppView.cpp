#include "AppView.h"

#include "application/controllers/AppController.h"

namespace kestro {

AppView::AppView(AppController *controller) : View(controller), _appController(controller) {}

void AppView::buildView()
{
    View::buildView();
    graphics().clear();
    graphics().beginFill(highlightColor, 1);
    graphics().drawRect(0, 0, viewWidth(), viewHeight());
    graphics().endFill();
    if (_appController)
        _appController->loadMainScreen();
}

} // namespace kestro
