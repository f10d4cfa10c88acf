/*
 * Puts up the main view, leaves the screen to the welcome controller until AppEvent::BEGIN
 * arrives, then runs the board, the link listener and the editor. A kest reaches the editor
 * through handOff(), either straight from createNew() or through loadStory(), which first fetches
 * the frames; closeEditor() undoes that on publish, cancel or disposal. The Lifetime watch,
 * _disposed and _openGeneration keep late answers out, while _isEditing keeps a second kest from
 * opening over the first. begin() has to run first, because it creates the main view that the
 * other methods look up.
 */
#include "MainController.h"

#include "KestroEditorController.h"
#include "WelcomeController.h"
#include "application/models/AppLink.h"
#include "application/views/MainView.h"
#include "application/views/forms/StoriesForm.h"
#include "applib/application/controllers/IApplicationContainer.h"
#include "applib/application/models/User.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/events/AuthEvent.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "events/AppEvent.h"
#include "managers/KestroService.h"

namespace kestro {

namespace {

Value arg(const ValueList &args)
{
    return args.empty() ? Value() : args.front();
}

// An answer counts as failed when it is no record at all, or when its status field is present and
// false. A record without a status passes: {story: s} is a success, {status: false, story: s} is a
// failure.
bool failed(const Value &result)
{
    return !result.isRecord() || (result.has(QStringLiteral("status")) && !result.get(QStringLiteral("status")).toBool());
}

} // namespace

MainController::MainController() = default;

// Covers a controller destroyed without dispose(): the listeners and the release timer capture a
// bare this, so they must not outlive it. Retired controllers whose timer has not fired yet are
// released together with _retired.
MainController::~MainController()
{
    if (_logoutToken && application())
        application()->removeEventListener(_logoutToken);
    stopListeningForLinks();
    Helper::cancel(_releaseTimer);
}

std::shared_ptr<MainView> MainController::mainView() const
{
    return std::static_pointer_cast<MainView>(_view);
}

// Start-up step 5.
void MainController::begin()
{
    if (_parentView)
        _parentView->positionBanner();
    auto view = std::make_shared<MainView>(this);
    _view = view;
    if (_parentView) {
        view->setViewSize(_parentView->viewWidth(), _parentView->viewHeight());
        _parentView->addChild(view);
    }
    _welcomeController = std::make_shared<WelcomeController>();
    _welcomeController->setParentController(this);
    _welcomeController->registerView(_parentView);
    // Subscribed before the welcome controller's begin() below, so a sign-in that completes during
    // that call is still heard.
    _beginToken = _welcomeController->addEventListener(AppEvent::BEGIN, [this](Event &) { onAppBegin(); });
    if (ApplicationController *root = application())
        _logoutToken = root->addEventListener(AuthEvent::LOGOUT, [this](Event &event) {
            const auto *auth = event.as<AuthEvent>();
            onLogout(auth && auth->resignin);
        });
    _welcomeController->begin();
}

void MainController::onAppBegin()
{
    if (_disposed)
        return;
    // The welcome controller is sending this event: it is disposed now and
    // kept (with its view, which a reset link's dialog still needs) until this
    // controller goes.
    _welcomeController->removeEventListener(_beginToken);
    _beginToken = 0;
    _welcomeController->dispose();
    beginLoggedIn();
}

// A second call shows the stories again but adds no second link listener, since _linkToken is
// already set. The stories come first because the hub may hand over the launch address as soon as
// the listener is added.
void MainController::beginLoggedIn()
{
    showStories();
    if (_linkToken)
        return;
    const Lifetime::Watch alive = watch();
    _linkToken = Invocation::instance().addListener([this, alive](const QUrl &url) {
        if (!alive.expired() && !_disposed)
            openUrn(url);
    });
}

void MainController::showStories()
{
    if (auto view = mainView())
        view->showStories();
}

// Zeroing the token lets both dispose() and the destructor call this without removing the listener
// twice.
void MainController::stopListeningForLinks()
{
    if (_linkToken)
        Invocation::instance().removeListener(_linkToken);
    _linkToken = 0;
}

// ---- app links

void MainController::openUrn(const QUrl &url)
{
    const AppLink link(url);
    if (link.target() == AppLink::Target::Render)
        openRender(link.storyID(), link.renderUid(), QStringLiteral("Loading..."));
    else if (link.target() == AppLink::Target::Story)
        openLinkedStory(link.storyID());
}

// Opening a link takes two server calls: getStory() fetches the record, then loadStory() fetches
// its frames and hands it over. The lambda can hold a bare this because getStory() drops the
// answer once the controller is destroyed or disposed.
void MainController::openLinkedStory(const QString &id)
{
    if (_isEditing) {
        showTip(SAVE_FIRST);
        return;
    }
    auto view = mainView();
    if (!view)
        return;
    view->showLoading();
    // If this request takes number 4 and another kest is asked for meanwhile, the counter stands
    // at 5 and the answer for 4 is dropped without hiding the loading sign, which now belongs to
    // the newer request.
    const int generation = ++_openGeneration;
    getStory(id, [this, generation](std::shared_ptr<Story> story) {
        if (generation != _openGeneration)
            return;
        if (auto v = mainView())
            v->hideLoading();
        if (!story) {
            showTip(OPEN_FAILED);
            return;
        }
        loadStory(story);
    });
}

void MainController::openRender(const QString &storyID, const QString &renderUid, const QString &label)
{
    if (_isEditing) {
        showTip(SAVE_FIRST);
        return;
    }
    if (auto view = mainView())
        view->showRender(storyID, renderUid, label);
}

void MainController::showTip(const QString &text)
{
    // dispose() leaves the main view in place, so without the _disposed test a late message could
    // still land on a screen whose session has ended.
    auto view = mainView();
    if (!view || _disposed)
        return;
    view->addForm(std::make_shared<HelperTipForm>(this, text, false, TIP_MS), false);
}

// ---- the editor

void MainController::createNew()
{
    if (_isEditing || _disposed)
        return;
    Media::Instance().clear();
    auto story = std::make_shared<Story>();
    story->create(1);
    handOff(story);
}

void MainController::loadStory(const std::shared_ptr<Story> &story)
{
    auto view = mainView();
    if (!story || _isEditing || _disposed || !view)
        return;
    view->showLoading();
    const int generation = ++_openGeneration;
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getFrames")),
                             {Value(story), Value::callback([this, alive, generation, story](const ValueList &a) {
                                  // A later opening, the editor or a sign-out overtook this one.
                                  if (alive.expired() || _disposed || generation != _openGeneration)
                                      return;
                                  // Hidden before the checks below, so that the failure path
                                  // clears it too.
                                  if (auto v = mainView())
                                      v->hideLoading();
                                  const Value result = arg(a);
                                  std::shared_ptr<Story> loaded = failed(result)
                                                                      ? nullptr
                                                                      : result.get(QStringLiteral("story")).objectAs<Story>();
                                  // A kest always has a frame: one without any cannot be edited.
                                  if (!loaded || loaded->frames().empty() || _isEditing) {
                                      showTip(OPEN_FAILED);
                                      return;
                                  }
                                  // Someone else's kest (or a duplicate, whose creator the board
                                  // cleared) becomes a new kest derived from it.
                                  const auto user = current_user();
                                  // With user 5 signed in, kest 12 by user 3 gets parent 12 and
                                  // loses its own id and user, while a kest by user 5 keeps both.
                                  // The parent must be set first, because it is read from the id
                                  // that is cleared afterwards.
                                  if (!user || loaded->userID() != user->id()) {
                                      loaded->setParentID(loaded->getProperty(QStringLiteral("id")));
                                      loaded->setUserID(Value::null());
                                      loaded->setId(Value::null());
                                  }
                                  handOff(loaded);
                              })});
}

// The parent controller, the view factory and both listeners are set before registerView() and
// edit(), so the editor starts fully wired. _isEditing is raised after the view test, since
// returning with the flag up would block later openings.
void MainController::handOff(const std::shared_ptr<Story> &story)
{
    auto view = mainView();
    if (!view)
        return;
    _isEditing = true;
    auto editor = std::make_shared<KestroEditorController>(story, std::make_shared<ComponentPlayer>(story));
    editor->setParentController(this);
    if (_editorViewFactory)
        editor->setViewFactory(_editorViewFactory);
    _editorController = editor;
    // A shared pointer captured in the editor's own listeners would make the editor keep itself
    // alive. The weak one also identifies the sender: once closeEditor() has emptied
    // _editorController, an event from the old editor no longer matches and is dropped.
    const std::weak_ptr<EditorController> weak = editor;
    _publishToken = editor->addEventListener(EditorEvent::PUBLISH, [this, weak](Event &event) {
        if (weak.lock() != _editorController)
            return;
        const auto *editorEvent = event.as<EditorEvent>();
        const Value id = editorEvent ? editorEvent->value : event.data;
        onEditorPublish(id.isNullish() ? QString() : id.toString());
    });
    _cancelToken = editor->addEventListener(EditorEvent::CANCEL, [this, weak](Event &) {
        if (weak.lock() == _editorController)
            onEditorCancel();
    });
    editor->registerView(view);
    editor->edit();
    view->detach(editor->view().get());
}

void MainController::closeEditor()
{
    _isEditing = false;
    // Moving the pointer out empties _editorController before the editor is disposed, so an event
    // sent during its disposal fails the sender test in handOff(). With no editor open, just the
    // flag is reset.
    const std::shared_ptr<EditorController> editor = std::move(_editorController);
    if (!editor)
        return;
    editor->removeEventListener(_publishToken);
    editor->removeEventListener(_cancelToken);
    _publishToken = _cancelToken = 0;
    editor->dispose();
    // It may be the one sending the event that closes it.
    retire(editor);
}

void MainController::onEditorPublish(const QString &storyID)
{
    closeEditor();
    auto view = mainView();
    if (!view)
        return;
    view->attach();
    if (const auto &board = view->storiesForm())
        board->refresh(storyID);
}

void MainController::onEditorCancel()
{
    closeEditor();
    if (auto view = mainView())
        view->attach();
    // A fresh event goes to the root after the editor is closed and the view attached, so
    // listeners there find isEditing() already false.
    if (ApplicationController *root = application()) {
        EditorEvent cancel(EditorEvent::CANCEL);
        root->dispatchEvent(cancel);
    }
}

// A zero-delay, one-shot timer lets the current call stack unwind before the reference held here
// goes. Controllers retired before it fires share that timer and are released together.
void MainController::retire(std::shared_ptr<ApplicationController> controller)
{
    _retired.push_back(std::move(controller));
    if (_releaseTimer)
        return;
    _releaseTimer = Clock::instance().start(
        0, false,
        [this] {
            _releaseTimer = 0;
            _retired.clear();
        },
        watch());
}

// ---- server calls

void MainController::getStory(const QString &id, std::function<void(std::shared_ptr<Story>)> callback)
{
    // The callback gets null on a failed answer but does not run at all once this controller is
    // destroyed or disposed, so a caller must not count on being answered.
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getStory")),
                             {Value(id), Value::callback([this, alive, callback](const ValueList &a) {
                                  if (alive.expired() || _disposed || !callback)
                                      return;
                                  const Value result = arg(a);
                                  callback(failed(result) ? nullptr : result.get(QStringLiteral("story")).objectAs<Story>());
                              })});
}

void MainController::getRender(const QString &storyID, const QString &renderID,
                               std::function<void(const Value &render)> callback)
{
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getRender")),
                             {Value(storyID), Value(renderID), Value::callback([this, alive, callback](const ValueList &a) {
                                  if (alive.expired() || _disposed || !callback)
                                      return;
                                  const Value result = arg(a);
                                  callback(failed(result) ? Value() : result.get(QStringLiteral("render")));
                              })});
}

void MainController::deleteStory(const QString &id, std::function<void()> callback)
{
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("deleteStory")),
                             {Value(id), Value::callback([alive, callback](const ValueList &) {
                                  if (alive.expired())
                                      return;
                                  if (callback)
                                      callback();
                                  Logger::Instance().info(QStringLiteral("Story deleted."));
                              })});
}

// ---- sign-out

void MainController::onLogout(bool resignin)
{
    // Several requests can be refused at once; the first sets _ended and later ones return here.
    // _disposed stays false until the sign-out is answered, so it could not stop them alone.
    if (_ended || _disposed)
        return;
    _ended = true;
    // Replies still under way that answer 401 end nothing more (the sign-out
    // request's own among them).
    if (_logoutToken && application())
        application()->removeEventListener(_logoutToken);
    _logoutToken = 0;
    if (resignin)
        Alert::Instance().show(QStringLiteral("Logged Out"), QStringLiteral("Please sign in to continue."));
    const Lifetime::Watch alive = watch();
    Auth::Instance().signOut([this, alive] {
        if (alive.expired())
            return;
        // Popups go first, then both controllers are disposed, and beginCreation() comes last: it
        // rebuilds the tree, which may release this controller, so nothing may touch its members
        // afterwards. The second disposal of the welcome controller, inside dispose(), returns at
        // its guard.
        if (auto view = mainView())
            Helper::removeAllPopups(*view);
        if (_welcomeController)
            _welcomeController->dispose();
        dispose();
        if (IApplicationContainer *container = applicationContainer())
            container->beginCreation();
    });
}

void MainController::dispose()
{
    if (_disposed)
        return;
    // Set before the teardown, so that a callback triggered by one of the steps below finds the
    // controller already disposed.
    _disposed = true;
    if (_logoutToken && application())
        application()->removeEventListener(_logoutToken);
    _logoutToken = 0;
    stopListeningForLinks();
    if (_welcomeController) {
        _welcomeController->removeEventListener(_beginToken);
        _welcomeController->dispose();
    }
    _beginToken = 0;
    // A kest open or being saved ends with the session: its timers and answers
    // then reach nothing of the old tree.
    closeEditor();
    // The main view stays where it is: the rebuild empties the root view.
}

} // namespace kestro
