#pragma once

#include "applib/application/views/forms/Form.h"

#include <QString>

#include <memory>

namespace kestro {

class AppButton;
class HeaderLogo;
class IconImage;
class MainController;

// The board the main view shows once the user is signed in, for now without
// its kests: the cork board under a header with the logo and the Settings
// button, which until the settings dialog comes offers only the sign-out. The
// board of the user's kests (StoriesForm) takes its place in
// MainView::showStories, with the same refresh the main controller calls
// after a kest is published.
class EmptyBoardForm : public Form {
public:
    explicit EmptyBoardForm(MainController *controller);

    void buildView() override;
    void dispose() override;
    // Reloads the board; with a story id, the kest just published.
    void refresh(const QString &storyID = QString());
    const QString &refreshedStoryID() const { return _refreshedStoryID; }

    // The board is the signed-in screen itself: Back does not close it.
    void onKeyDown(KeyboardEvent &event) override;

    AppButton *settingsButton() const { return _settingsButton.get(); }

private:
    void onSettingsSelect();

    std::shared_ptr<AppButton> _settingsButton;
    EventDispatcher::Token _settingsToken = 0;
    std::shared_ptr<IconImage> _board;
    std::shared_ptr<HeaderLogo> _logo;
    QString _refreshedStoryID;
};

} // namespace kestro
