/*
 * Paints the background over the root view's full size, then has the root controller load the main
 * screen; without a controller it stops after painting.
 */
#include "AppView.h"

#include "application/controllers/AppController.h"

namespace kestro {

AppView::AppView(AppController *controller) : View(controller) {}

AppController *AppView::application() const
{
    return static_cast<AppController *>(controller());
}

void AppView::buildView()
{
    View::buildView();
    graphics().clear();
    graphics().beginFill(highlightColor, 1);
    graphics().drawRect(0, 0, viewWidth(), viewHeight());
    graphics().endFill();
    if (AppController *root = application())
        root->loadMainScreen();
}

} // namespace kestro
