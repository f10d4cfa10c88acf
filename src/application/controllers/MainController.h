#pragma once

#include "applib/application/controllers/ApplicationController.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/invocation/Invocation.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class MainView;
class Story;
class WelcomeController;

// Runs everything under the root view: puts up the main view, runs the welcome
// controller until a user is signed in, then shows the board; opens kests in
// the editor (a new one, one's own, a remix of someone else's, a duplicate),
// takes the editor down when the kest is published or the editing cancelled,
// deletes kests, answers the app's links, and ends the session on a sign-out
// request or a refused token, rebuilding the controller tree.
//
// A controller that ends itself while it sends an event (the welcome
// controller's "AppBegin", the editor's "EditorPublish" and "EditorCancel") is
// let go only once that event has run its course. Answers that arrive for a
// disposed main controller, or for an editor it has taken down, are dropped.
class MainController : public ApplicationController {
public:
    static inline const QString SAVE_FIRST = QStringLiteral("Please save your progress first");
    static inline const QString OPEN_FAILED = QStringLiteral("This kest could not be opened.");
    static constexpr int TIP_MS = 3000;

    MainController();
    ~MainController() override;

    void begin();
    void beginLoggedIn();
    void showStories();
    void createNew();
    void loadStory(const std::shared_ptr<Story> &story);
    void openRender(const QString &storyID, const QString &renderUid = QString(),
                    const QString &label = QStringLiteral("Loading..."));
    void deleteStory(const QString &id, std::function<void()> callback = {});
    // Each callback gets the record, or null when the server answered none.
    void getStory(const QString &id, std::function<void(std::shared_ptr<Story>)> callback);
    void getRender(const QString &storyID, const QString &renderID, std::function<void(const Value &render)> callback);
    void dispose() override;

    std::shared_ptr<MainView> mainView() const;
    const std::shared_ptr<WelcomeController> &welcomeController() const { return _welcomeController; }
    const std::shared_ptr<EditorController> &editorController() const { return _editorController; }
    bool isEditing() const { return _isEditing; }
    bool isDisposed() const { return _disposed; }

    // How the editor's canvas view is made for a kest handed over; none until
    // the editor screen comes, when the editor runs without a canvas view.
    void setEditorViewFactory(EditorController::ViewFactory factory) { _editorViewFactory = std::move(factory); }

private:
    void onAppBegin();
    void openUrn(const QUrl &url);
    void openLinkedStory(const QString &id);
    void handOff(const std::shared_ptr<Story> &story);
    void closeEditor();
    void onEditorPublish(const QString &storyID);
    void onEditorCancel();
    void onLogout(bool resignin);
    void showTip(const QString &text);
    // Keeps the controller until the current event has run its course.
    void retire(std::shared_ptr<ApplicationController> controller);
    void stopListeningForLinks();

    std::shared_ptr<WelcomeController> _welcomeController;
    std::shared_ptr<EditorController> _editorController;
    EditorController::ViewFactory _editorViewFactory;
    std::vector<std::shared_ptr<ApplicationController>> _retired;
    bool _isEditing = false;
    bool _ended = false;
    bool _disposed = false;
    // Counts the kests asked for: only the answer to the latest one opens it.
    int _openGeneration = 0;
    EventDispatcher::Token _logoutToken = 0;
    EventDispatcher::Token _beginToken = 0;
    EventDispatcher::Token _publishToken = 0;
    EventDispatcher::Token _cancelToken = 0;
    Invocation::Token _linkToken = 0;
    Clock::TimerId _releaseTimer = 0;
};

} // namespace kestro
