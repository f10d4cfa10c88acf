/*
 * Paints the signed-in screen's background, adds a header and the logo, then opens the stories
 * form on it and render viewers as modals, handing each of them the main controller.
 */
#include "MainView.h"

#include "application/controllers/MainController.h"
#include "application/views/controls/HeaderLogo.h"
#include "application/views/forms/StoriesForm.h"
#include "application/views/modals/RenderModal.h"

namespace kestro {

MainView::MainView(MainController *controller) : View(controller)
{
    backgroundColor = highlightColor;
}

MainController *MainView::main() const
{
    // The static cast holds because the constructor accepts nothing but a MainController.
    return static_cast<MainController *>(controller());
}

void MainView::buildView()
{
    View::buildView();
    // Cleared first, so a repeated build doesn't stack a second fill.
    graphics().clear();
    graphics().beginFill(backgroundColor, 1);
    graphics().drawRect(0, 0, viewWidth(), viewHeight());
    graphics().endFill();
    buildHeader(QString());
    _headerImage = HeaderLogo::addTo(*this);
}

void MainView::showStories()
{
    _storiesForm = std::make_shared<StoriesForm>(main());
    addForm(_storiesForm);
}

void MainView::showRender(const QString &storyID, const QString &renderUid, const QString &label)
{
    _renderRequests.push_back({storyID, renderUid, label});
    addModal(std::make_shared<RenderModal>(main(), storyID, renderUid, label));
}

} // namespace kestro
