/*
 * Hosts the player's canvas in a scroll container and brings the editor up in timed steps. begin
 * sizes the view, builds its parts and hides it, with a black backdrop in the parent; startEditing
 * sets the tool and zooms to the canvas group; showEditor fades the view in and drops the
 * backdrop. Delayed steps and handlers added through listen carry a watch that dispose ends, so
 * they do not run on a disposed view. The controller is looked up again through editor() at each
 * use, because it may be gone.
 */
#include "EditorView.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/lists/ScrollContainer.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"

#include <algorithm>
#include <cmath>

namespace kestro {

// Weak references, so that the class-wide pointers do not keep a bar alive after its view has let
// it go.
std::weak_ptr<AppBar> EditorView::s_editAppBar;
std::weak_ptr<AppBar> EditorView::s_contextAppBar;

EditorView::EditorView(EditorController &controller, std::shared_ptr<Story> story)
    : View(&controller), _editor(controller.weak_from_this()), _story(std::move(story))
{
}

EditorView::~EditorView()
{
    // A view dropped without being disposed still takes back what it put on
    // the editor and on the shared component displays.
    takeBack();
}

// Runs from dispose and again from the destructor, so each step has to bear a second run: by then
// the listener lists are empty and no backdrop is left.
void EditorView::takeBack()
{
    cancelHold();
    dropOverlays();
    stopCanvasListeners();
    for (auto *list : {&_ownListeners, &_doubleTap, &_groupEdited, &_pan, &_holdWatch, &_zoomWatch})
        stopAll(*list);
    holdCanvas(false);
    removeBackdrop();
}

void EditorView::listen(std::vector<Listening> &into, const std::shared_ptr<EventDispatcher> &source,
                        const QString &type, std::function<void(Event &)> handler)
{
    if (!source)
        return;
    // The watch is taken when subscribing and tested at each event, so an event that still arrives
    // after the view's steps have ended is dropped before the handler touches the view.
    const Lifetime::Watch alive = stepWatch();
    const EventDispatcher::Token token =
        source->addEventListener(type, [alive, handler = std::move(handler)](Event &e) {
            if (!alive.expired())
                handler(e);
        });
    into.push_back({source, token});
}

void EditorView::stopAll(std::vector<Listening> &listening)
{
    // The list is emptied before the first removal, so a call that comes in meanwhile finds
    // nothing to remove twice. A source that no longer exists fails to lock and is skipped.
    std::vector<Listening> taken;
    taken.swap(listening);
    for (const Listening &one : taken)
        if (auto source = one.source.lock())
            source->removeEventListener(one.token);
}

// ---- set-up and life ------------------------------------------------------

void EditorView::buildView()
{
    View::buildView();
    drawBackground();
    Logger::Instance().info(QStringLiteral("EditorView built"));
}

void EditorView::drawBackground()
{
    graphics().clear();
    graphics().beginFill(0x000000, 1);
    // At least one unit each way, so the rectangle is not empty while the view has no size. begin
    // draws it again once the size is set.
    graphics().drawRect(0, 0, std::max(1.0, viewWidth()), std::max(1.0, viewHeight()));
    graphics().endFill();
}

// Our views have no background style of their own: while the canvas opens,
// a black backdrop laid in the parent just below it stands for the parent's
// background turned black, and taking it away gives the parent its own back.
void EditorView::putBackdrop()
{
    DisplayObjectContainer *holder = parent();
    if (!holder)
        return;
    // Taking an earlier backdrop out first keeps it to one at most, and the view's index below is
    // then read without it.
    removeBackdrop();
    _backdrop = std::make_shared<Shape>();
    _backdrop->setName(QStringLiteral("EditorBackdrop"));
    _backdrop->setMouseEnabled(false);
    double w = viewWidth(), h = viewHeight();
    // The larger measure wins in each direction: a view of 400 by 600 in a parent of 500 by 550
    // gets a backdrop of 500 by 600.
    if (auto *box = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(holder))) {
        w = std::max(w, box->componentWidth());
        h = std::max(h, box->componentHeight());
    }
    _backdrop->graphics().beginFill(0x000000, 1);
    _backdrop->graphics().drawRect(0, 0, std::max(1.0, w), std::max(1.0, h));
    _backdrop->graphics().endFill();
    // Going in at the view's own index pushes the view up by one: with the view at 3, the backdrop
    // takes 3 and the view moves to 4. A negative index becomes 0, the bottom.
    holder->addChildAt(_backdrop, std::max(0, holder->getChildIndex(this)));
}

void EditorView::removeBackdrop()
{
    // The member is emptied first, while the local pointer keeps the shape alive until the parent
    // has let it go.
    const std::shared_ptr<Shape> backdrop = std::move(_backdrop);
    if (backdrop)
        if (DisplayObjectContainer *holder = backdrop->parent())
            holder->removeChild(backdrop.get());
}

void EditorView::begin()
{
    auto controller = editor();
    if (!controller || _disposed)
        return;
    // The size comes before everything that is built, since the background and the history buttons
    // are laid out from the view's width and height.
    Configuration &config = Configuration::Instance();
    setPercentSize(false);
    setViewSize(config.nativeAppWidth(), config.nativeAppHeight());
    drawBackground();
    buildEditor();
    // The backdrop belongs to the parent, so it stays on screen when the next line hides the view.
    putBackdrop();
    setVisible(false);
    Helper::sleep(START_MS, [this] { startEditing(); }, stepWatch());
}

void EditorView::buildEditor()
{
    setAlpha(0);
    fadeInView(0.25, 1);
    // The canvas host has to come before prepareFrames, which takes its measures from the host and
    // does nothing without one.
    buildPlayerCanvas();
    buildAppBars();
    buildHistoryButtons();
    prepareFrames();
    if (auto controller = editor())
        listen(_ownListeners, controller, EditorEvent::COMPONENT_SELECT, [this](Event &e) { onComponentSelect(e); });
}

// The first step after begin: the selector tool on the Canvas, zoomed to and
// live; the view then fades in.
void EditorView::startEditing()
{
    auto controller = editor();
    if (!controller)
        return;
    controller->setTool(controller->makeTool(Tool::SELECTOR_TOOL));
    if (auto canvas = controller->canvasGroup()) {
        controller->editGroup(canvas);
        zoomToComponent(canvas);
    }
    renderAsComponents();
    Helper::sleep(SHOW_MS, [this] { showEditor(); }, stepWatch());
}

void EditorView::showEditor()
{
    setAlpha(0);
    setVisible(true);
    // The fade can outlast the view, so its end checks the watch before it touches the backdrop.
    // Until then the backdrop stays behind the half-transparent view.
    const Lifetime::Watch alive = stepWatch();
    fadeInView(0.1, 1, [this, alive] {
        if (!alive.expired())
            removeBackdrop();
    });
}

void EditorView::buildPlayerCanvas()
{
    Configuration &config = Configuration::Instance();
    // Whole units only, with the app bar's height taken off: a height of 800.5 and a bar of 50
    // give 750.
    const double w = std::trunc(double(config.nativeAppWidth()));
    const double h = std::trunc(double(config.nativeAppHeight()) - double(config.appBarHeight()));
    _host = std::make_shared<ScrollContainer>();
    _host->setName(QStringLiteral("PlayerCanvas"));
    // The container's own dragging and scrolling are off; the scroll positions are set through
    // this view's methods instead.
    _host->setDragEnabled(false);
    _host->setVerticalScrollEnabled(false);
    _host->setHorizontalScrollEnabled(false);
    for (const char *type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP})
        listen(_ownListeners, _host, QString::fromLatin1(type), [this](Event &e) { onPlayerCanvasMouseFocus(e); });
    addChild(_host);
    // Without a controller, or with a player that is no ComponentPlayer, there is no canvas and
    // the host stays empty.
    if (const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay()) {
        canvas->setPosition(0, 0);
        _host->content()->addChild(canvas);
    }
    connectZoomWatch();
    _host->setPosition(0, 0);
    _host->setSize(w, h);
    _host->setContentSize(w, h);
    _initialScale = 1;
    if (auto controller = editor())
        controller->setCurrentScale(1);
}

void EditorView::prepareFrames()
{
    if (!_host || !_story)
        return;
    const double w = std::trunc(_host->componentWidth());
    const double h = std::trunc(_host->componentHeight());
    // Each frame holds its own copy of the tree, so the layout is written to every one of them.
    // Frames without components, or whose first root is no group, are skipped.
    for (const auto &frame : _story->frames()) {
        if (!frame || frame->components().empty())
            continue;
        auto shell = std::dynamic_pointer_cast<Group>(frame->components().front());
        if (!shell)
            continue;
        shell->setProperty(PropertyNames::RAW_LEFT, 0);
        shell->setProperty(PropertyNames::RAW_TOP, 0);
        shell->setProperty(PropertyNames::RAW_WIDTH, w);
        shell->setProperty(PropertyNames::RAW_HEIGHT, h);
        shell->setProperty(PropertyNames::GROUP_BACKGROUND_COLOR, SHELL_COLOR);
        if (auto base = shell->getChildComponentAtIndex(0)) {
            // Centres the base in the host: a base 300 wide in a host of 400 starts at 50, and one
            // 500 wide starts at -50, overlapping both sides equally.
            base->setProperty(PropertyNames::RAW_LEFT, w / 2 - base->width() / 2);
            base->setProperty(PropertyNames::RAW_TOP, h / 2 - base->height() / 2);
        }
    }
}

void EditorView::buildHistoryButtons()
{
    const double side = Configuration::Instance().appButtonHeight();
    const double width = viewWidth();
    // Puts the button's centre 25 units above the middle of the view.
    const double y = viewHeight() / 2 - 25 - side / 2;
    const auto make = [&](const QString &name, double x, double iconShift, void (EditorView::*handler)(Event &)) {
        auto button = std::make_shared<AppButton>(controller());
        button->setName(name);
        button->setSize(side, side);
        button->setPosition(x, y);
        button->selectable = false;
        button->showTips = false;
        button->delayTips = false;
        button->backgroundAlpha = 1;
        button->setVisible(false);
        addChild(button);
        button->buildView();
        if (IconImage *icon = button->image()) {
            icon->setSize(side / 2 + 10, side / 2 + 10);
            icon->setPosition(side / 2 - icon->componentWidth() / 2 + iconShift,
                              side / 2 - icon->componentHeight() / 2);
        }
        listen(_ownListeners, button, QString::fromLatin1(DisplayEvent::SELECT), [this, handler](Event &e) {
            (this->*handler)(e);
        });
        return button;
    };
    // Both buttons hang over the view's edge, and the shift brings the icon back in. For any side
    // length the undo icon's centre lands at -18 + 30 = 12 from the left edge, and the redo icon's
    // as far from the right.
    _undoButton = make(QStringLiteral("Undo"), -side / 2 - 18, 30, &EditorView::onUndoSelect);
    _redoButton = make(QStringLiteral("Redo"), width - side / 2 + 18, -30, &EditorView::onRedoSelect);
}

void EditorView::updateHistoryButtons()
{
    auto controller = editor();
    if (!controller)
        return;
    if (_undoButton)
        _undoButton->setVisible(!controller->executionStack().empty());
    if (_redoButton)
        _redoButton->setVisible(!controller->redoStack().empty());
}

void EditorView::hideHistoryButtons()
{
    for (AppButton *button : {_undoButton.get(), _redoButton.get()})
        if (button)
            button->setVisible(false);
}

// Showing goes by the stacks again, so a button with nothing to undo or redo stays hidden.
void EditorView::showHistoryButtons()
{
    updateHistoryButtons();
}

void EditorView::setAppBars(std::shared_ptr<AppBar> edit, std::shared_ptr<AppBar> context,
                            std::shared_ptr<AppBar> frames)
{
    _editAppBar = std::move(edit);
    _contextAppBar = std::move(context);
    _frameAppBar = std::move(frames);
    s_editAppBar = _editAppBar;
    s_contextAppBar = _contextAppBar;
}

void EditorView::dispose()
{
    if (_disposed)
        return;
    // Set before the teardown, so that a nested dispose returns at once and tips, snapshots,
    // loading forms and crop forms are refused from here on.
    _disposed = true;
    // Every pending step, timer and subscription of the view ends here.
    _steps.end();
    // Comes after the watch has ended, so events set off by the teardown no longer reach the
    // handlers.
    takeBack();
    removeRedraw();
    View::dispose();
    clearMask();
    _maskStrips.clear();
    _snapshot.reset();
    // The bars go with the view: the class-wide references read empty now.
    _editAppBar.reset();
    _contextAppBar.reset();
    _frameAppBar.reset();
    _undoButton.reset();
    _redoButton.reset();
}

// ---- player host, zoom and scroll ---------------------------------------------

std::shared_ptr<DisplayObjectContainer> EditorView::playerDisplay() const
{
    // Looked up at each call rather than stored, so the result follows the controller's current
    // player.
    auto controller = editor();
    auto player = controller ? std::dynamic_pointer_cast<ComponentPlayer>(controller->player()) : nullptr;
    return player ? player->canvas() : nullptr;
}

double EditorView::canvasScale() const
{
    const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay();
    return canvas ? canvas->scaleX() : 1;
}

void EditorView::setCanvasScale(double scale)
{
    const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay();
    // A zero, negative, infinite or NaN scale leaves the canvas and the scroll positions as they
    // were.
    if (!canvas || !std::isfinite(scale) || scale <= 0)
        return;
    canvas->setScale(scale);
    if (!_host)
        return;
    // The content grows from the host's size, not from its previous content size, so repeated
    // calls do not multiply: a host of 400 by 700 at scale 2 gives 800 by 1400. It is set before
    // the maxima below are read, because they depend on it.
    _host->setContentSize(_host->componentWidth() * scale, _host->componentHeight() * scale);
    // The positions stay within the scaled canvas: a pinch moves them before
    // it scales, and past the canvas there is nothing to show.
    _host->setHorizontalScrollPosition(std::clamp(_host->horizontalScrollPosition(), 0.0,
                                                  _host->maxHorizontalScrollPosition()));
    _host->setVerticalScrollPosition(std::clamp(_host->verticalScrollPosition(), 0.0,
                                                _host->maxVerticalScrollPosition()));
}

double EditorView::horizontalScrollPosition() const
{
    return _host ? _host->horizontalScrollPosition() : 0;
}

// Passes the position on without limiting it here; setCanvasScale brings it back into range.
// Before the host exists the call does nothing.
void EditorView::setHorizontalScrollPosition(double position)
{
    if (_host)
        _host->setHorizontalScrollPosition(position);
}

double EditorView::verticalScrollPosition() const
{
    return _host ? _host->verticalScrollPosition() : 0;
}

void EditorView::setVerticalScrollPosition(double position)
{
    if (_host)
        _host->setVerticalScrollPosition(position);
}

double EditorView::maxHorizontalScrollPosition() const
{
    return _host ? _host->maxHorizontalScrollPosition() : 0;
}

double EditorView::maxVerticalScrollPosition() const
{
    return _host ? _host->maxVerticalScrollPosition() : 0;
}

// Gestures are taken on the host, which keeps its size while the canvas inside is scaled. Null
// until buildPlayerCanvas has run.
std::shared_ptr<DisplayObject> EditorView::gestureTarget() const
{
    return _host;
}

// ---- what the engine asks of its view --------------------------------------------

void EditorView::showTip(const QString &message, int durationMs)
{
    if (_disposed)
        return;
    addForm(std::make_shared<HelperTipForm>(controller(), message, false, durationMs), false);
}

void EditorView::tip(const QString &text)
{
    showTip(text, TIP_MS);
}

void EditorView::addSnapshot()
{
    // The old snapshot goes first, so that the new one does not picture it. This also happens when
    // the size check below then refuses a new one.
    removeSnapshot();
    if (_disposed || viewWidth() < 1 || viewHeight() < 1)
        return;
    std::shared_ptr<UIComponent> snapshot = createSnapshot(this);
    _snapshot = snapshot;
    addChild(snapshot);
}

void EditorView::removeSnapshot()
{
    const std::shared_ptr<DisplayObject> snapshot = std::move(_snapshot);
    // A snapshot that has meanwhile moved to another parent, or to none, is only released.
    if (snapshot && snapshot->parent() == this)
        removeChild(snapshot.get());
}

void EditorView::showLoading()
{
    showLoading(true);
}

void EditorView::showLoading(bool modal, double formAlpha, quint32 spinnerColor)
{
    if (!_disposed)
        View::showLoading(modal, formAlpha, spinnerColor);
}

void EditorView::hideLoading()
{
    // Not tied to _disposed, unlike showLoading, so a loading form can still be taken down after
    // dispose.
    View::hideLoading();
}

void EditorView::addCropForm(const std::shared_ptr<EventDispatcher> &form)
{
    // The form arrives as a plain dispatcher; one that is no Form is ignored, and so is any form
    // once the view is disposed.
    if (auto modal = std::dynamic_pointer_cast<Form>(form); modal && !_disposed)
        addModal(modal);
}

} // namespace kestro
