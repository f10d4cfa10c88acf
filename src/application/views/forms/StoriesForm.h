#pragma once

#include "applib/application/views/forms/Form.h"
#include "platform/Clock.h"
#include "platform/Value.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class AppButton;
class HeaderLogo;
class HelperTipForm;
class IFrameUploadStatus;
class MainController;
class Render;
class SettingsModal;
class Story;
class StoryList;
class StoryView;
class ToggleSliderView;
class UIComponent;

// The signed-in user's home screen: their kests, in the server's order, as
// tilted pictures pinned to a cork board two to a row, loaded 18 at a time
// as the user scrolls. The header carries the logo and the Settings button; a
// round Add button floats at the bottom right. After a publish the board
// offers the render chooser (Video or Image) and hands the new render to the
// viewer. It also carries out what the tiles and the render viewer ask on the
// main controller: show, edit, re-render, delete and duplicate.
//
// The render chooser's answer is bound to the kest it was opened for, and so
// is everything that follows from it (the render's creation, its update once
// the frame uploader waits, the viewer): a tile tapped meanwhile changes none
// of it. A duplicate and an edit hand the editor a copy of the kest, never the
// record the cache keeps. A delete drops the tile at once; when the server
// refuses it, the board is loaded again and says so.
class StoriesForm : public Form {
public:
    static constexpr int PER_PAGE = 18;
    static constexpr int CHECK_MS = 50;
    static constexpr int ADD_TIP_MS = 15000;
    static constexpr int PIN_TIP_MS = 10000;
    static constexpr int PIN_TIP_SHOW_MS = 250;
    static constexpr int DELETE_FAILED_MS = 3000;
    static constexpr double SETTINGS_SIDE = 96;
    static constexpr double SETTINGS_ICON = 64;
    // The built-in cork board's size and the frame around its edge (12 wide,
    // and its smoothed edge).
    static constexpr double CORK_WIDTH = 750;
    static constexpr double CORK_HEIGHT = 1314;
    static constexpr double CORK_FRAME = 14;
    static constexpr double ADD_MARGIN = 50;
    static inline const QString ADD_TIP_ID = QStringLiteral("kest_add");
    static inline const QString ADD_TIP = QStringLiteral("Create kests by tapping the\nplus button below");
    static inline const QString PIN_TIP = QStringLiteral("Tap the kest to see options \n or tap a kest to edit");
    static inline const QString DELETE_FAILED = QStringLiteral("This kest could not be deleted.");
    static inline const QString STORY_VIEW = QStringLiteral("kestro::StoryView");
    static inline const QString EMPTY_VIEW = QStringLiteral("kestro::EmptyView");

    // The grid of the board's cells, from the board's width.
    struct Grid {
        double margin;       // top and bottom
        double sideMargin;   // left and right
        double columnGap;
        double rowGap;
        double columnWidth;  // a tile's picture area
        double rowHeight;
        double cellWidth;    // a cell carries its tile and its share of the gaps
        double cellHeight;
        double bottomExtra;  // added under the last row: the bottom margin and the last labels
    };
    static Grid gridFor(double width);

    // What the board reads of the frame uploader before it marks a new
    // render ready: the app's FrameUploader, unless a test gives another.
    static void setUploadStatus(std::shared_ptr<IFrameUploadStatus> status);
    static int uploadStatus();

    explicit StoriesForm(MainController *controller);
    ~StoriesForm() override;

    MainController *main() const;

    void buildView() override;
    void dispose() override;
    // The board is the signed-in screen itself: Back does not close it.
    void onKeyDown(KeyboardEvent &event) override;

    // Loads the next page (the list calls it as the user nears the end).
    void load(bool force = false);
    // Loads again from the first page; with a kest id (the kest just
    // published), opens the render chooser for it over the reloading board.
    void refresh(const QString &storyID = QString());
    void appendStories(const std::vector<std::shared_ptr<Story>> &stories);
    void showShareSelect();
    void showAddKestTip();
    void buildNewButton();
    void buildStoryList();

    // Offered, reached by nothing in the app.
    void updateStoryView(const std::shared_ptr<Story> &story, const std::shared_ptr<Render> &render);
    std::shared_ptr<Story> getStoryFromID(const QString &id) const;
    void showDeleteSelect();
    void showPinTip();

    StoryList *list() const { return _list.get(); }
    AppButton *settingsButton() const { return _settingsButton.get(); }
    AppButton *addButton() const { return _addButton.get(); }
    HeaderLogo *logo() const { return _logo.get(); }
    SettingsModal *settingsModal() const { return _settingsModal.get(); }
    ToggleSliderView *renderChooser() const { return _renderChooser.get(); }
    UIComponent *corkBoard() const { return _corkBoard.get(); }
    // The tile of the kest, or null.
    StoryView *storyView(const QString &id) const;
    const QString &currentStoryID() const { return _currentStoryID; }
    // The kest id of the last refresh (empty without one).
    const QString &refreshedStoryID() const { return _refreshedStoryID; }
    bool isFirstLoad() const { return _firstLoad; }

private:
    void requestPage();
    void onPage(int generation, const Value &result);
    void layCorkBoard();
    void onSettingsSelect();
    void onAddSelect();
    void onRenderChosen(const QString &storyID, const Value &answer);
    void onRenderCreated(const QString &storyID, const Value &result);
    void markReady(const QString &storyID, const std::shared_ptr<Render> &render);
    void onShow(const QString &id);
    void onEdit(const QString &id);
    void onDelete(const QString &id);
    void onDeleted(bool deleted);
    void onDuplicate(const std::shared_ptr<Story> &story);
    void dropTile(const QString &id);
    void listen();
    void stopListening();
    Value row(const std::shared_ptr<Story> &story) const;
    static QImage corkBoardPicture(const QSize &size);
    Value emptyRow() const;

    Grid _grid{};
    std::shared_ptr<StoryList> _list;
    std::shared_ptr<UIComponent> _corkBoard;
    QImage _corkPicture;
    std::shared_ptr<AppButton> _settingsButton;
    std::shared_ptr<AppButton> _addButton;
    std::shared_ptr<UIComponent> _addRing;
    std::shared_ptr<HeaderLogo> _logo;
    std::shared_ptr<SettingsModal> _settingsModal;
    std::shared_ptr<ToggleSliderView> _renderChooser;
    std::shared_ptr<HelperTipForm> _pinTip;
    QString _currentStoryID;
    QString _refreshedStoryID;
    bool _firstLoad = true;
    // Counts reloads: a page asked for before the last one started is dropped.
    int _generation = 0;
    Clock::TimerId _listCheck = 0;
    EventDispatcher::Token _settingsToken = 0;
    EventDispatcher::Token _addToken = 0;
    EventDispatcher::Token _tutorialToken = 0;
    std::vector<EventDispatcher::Token> _mainTokens;
    bool _listening = false;
};

} // namespace kestro
