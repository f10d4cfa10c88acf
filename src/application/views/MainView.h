#pragma once

#include "applib/application/views/View.h"

#include <QString>

#include <memory>

namespace kestro {

class HeaderLogo;
class MainController;
class StoriesForm;

// The signed-in app's screen: a header with the logo, the kest board form,
// the editor while a kest is edited, and the main controller's tips. Modals
// (the render viewer among them) lie on the root view above it.
class MainView : public View {
public:
    explicit MainView(MainController *controller);

    MainController *main() const;

    void buildView() override;
    // Pushes the board, hiding every other child (the header among them:
    // the board draws its own).
    void showStories();
    // The board, once showStories has run.
    const std::shared_ptr<StoriesForm> &storiesForm() const { return _storiesForm; }
    HeaderLogo *headerImage() const { return _headerImage.get(); }

    // Opens the render viewer for the story (its last render when renderUid
    // is empty) as a modal over the root view. Each request is also kept.
    struct RenderRequest {
        QString storyID;
        QString renderUid;
        QString label;
    };
    void showRender(const QString &storyID, const QString &renderUid, const QString &label);
    const std::vector<RenderRequest> &renderRequests() const { return _renderRequests; }

private:
    std::shared_ptr<StoriesForm> _storiesForm;
    std::shared_ptr<HeaderLogo> _headerImage;
    std::vector<RenderRequest> _renderRequests;
};

} // namespace kestro
