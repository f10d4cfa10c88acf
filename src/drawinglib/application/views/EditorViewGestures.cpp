// Overlays on the edited group's children, the presses that land on the
// canvas itself (pan, tap, double tap, press and hold), the Options chooser
// and the history buttons.

#include "EditorView.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/lists/ScrollContainer.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/QualityType.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/graphics/Container.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/MouseEvent.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchInputMode.h"

#include <algorithm>
#include <cmath>

namespace kestro {

// Matched against classDisplayName() exactly, so a child of any other kind gets no overlay through
// applyOverlaysToGroup. Passing no list to applyOverlaysToGroupForTypes lifts the filter.
const QStringList EditorView::OVERLAY_TYPES{QStringLiteral("Group"), QStringLiteral("Shape"),
                                            QStringLiteral("SketchGroup"), QStringLiteral("ImageGroup"),
                                            QStringLiteral("Text")};

namespace {

// Reads a numeric setting as a whole number, dropping the fraction: 250.9 gives 250. NaN and
// infinity give 0, because converting them to int is undefined.
int wholeSetting(const char *name)
{
    const double n = Configuration::Instance().getProperty(QLatin1String(name)).toNumber();
    return std::isfinite(n) ? int(n) : 0;
}

// Whether a press in this group may start the press-and-hold. No group leaves the kind empty,
// which matches neither name and gives false.
bool holdsOnIn(const std::shared_ptr<Group> &group)
{
    const QString kind = group ? group->classDisplayName() : QString();
    return kind == QLatin1String("Group") || kind == QLatin1String("Shape");
}

// The overlay a press began on: its target or the target's nearest overlay above it.
Overlay *overlayOf(const Event &event)
{
    // The walk starts at the target itself, so a press directly on an overlay finds it at once. A
    // target that is no display object casts to null and the loop never runs.
    for (auto *at = dynamic_cast<DisplayObject *>(event.target()); at; at = at->parent())
        if (auto *overlay = dynamic_cast<Overlay *>(at))
            return overlay;
    return nullptr;
}

// Builds one row of the chooser as a list of id and name records. The ids are the strings
// onContextSelect compares the answer with, so both places must change together.
Value row(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Value list = Value::list();
    for (const auto &[id, name] : entries)
        list.push(Value::record({{QStringLiteral("id"), QString::fromLatin1(id)},
                                 {QStringLiteral("name"), QString::fromLatin1(name)}}));
    return list;
}

} // namespace

// ---- overlays ------------------------------------------------------------------

void EditorView::applyOverlaysToGroup(const std::shared_ptr<Group> &group, bool editable)
{
    applyOverlaysToGroupForTypes(group, OVERLAY_TYPES, editable);
}

// Sets the group up for editing in three steps: listeners on its display, a redraw of its surface,
// then one overlay per eligible child. When not editable, the group still takes clicks, but the
// press listeners that start pans and holds are left out.
void EditorView::applyOverlaysToGroupForTypes(const std::shared_ptr<Group> &group,
                                              const std::optional<QStringList> &types, bool editable)
{
    auto controller = editor();
    if (!group || !controller || _disposed)
        return;
    // The earlier set is taken down first. Otherwise its click and press listeners would stay in
    // _canvasListeners beside the new ones and each press would be handled twice.
    if (_overlaysApplied)
        removeOverlays();
    _overlaysApplied = true;
    _overlayGroup = group;
    // Needed on each application, since removeOverlays also drops the double-tap listener.
    connectDoubleTap();
    const std::shared_ptr<DisplayObject> display = group->getComponent();
    DisplayObjectContainer *holder = display ? display->asContainer() : nullptr;
    listen(_canvasListeners, display, QString::fromLatin1(MouseEvent::CLICK),
           [this](Event &e) { onCanvasSelect(static_cast<MouseEvent &>(e)); });
    if (editable) {
        // Presses are heard on the Shell as well as on the group, so a pan or a deselecting press
        // can also begin outside the edited group.
        const std::shared_ptr<Group> shell = controller->shellGroup();
        for (const auto &pressed : {shell ? shell->getComponent() : nullptr, display})
            listen(_canvasListeners, pressed, QString::fromLatin1(MouseEvent::MOUSE_DOWN),
                   [this](Event &e) { onCanvasMouseDown(static_cast<MouseEvent &>(e)); });
    }
    _overlays.clear();
    // The surface is drawn at whole units with fractions cut off: a group of 320.7 by 200.2 is
    // drawn as 320 by 200.
    if (auto surface = group->container())
        surface->draw(std::trunc(group->width()), std::trunc(group->height()), true);
    // A SketchGroup stops here: its listeners and surface are in place, but its children get no
    // overlays. _overlaysApplied is already true, so a later removeOverlays still takes the
    // listeners off.
    if (!holder || group->classDisplayName() == QLatin1String("SketchGroup"))
        return;
    const std::weak_ptr<IOverlayHost> host = std::static_pointer_cast<IOverlayHost>(controller);
    for (const auto &child : group->getChildComponents()) {
        if (types && !types->contains(child->classDisplayName()))
            continue;
        const std::shared_ptr<DisplayObject> shown = child->getComponent();
        // Only a child whose display sits directly in the group's own display can take an overlay,
        // because the overlay is placed by its index there.
        if (!shown || shown->parent() != holder)
            continue;
        auto overlay = std::make_shared<Overlay>(child, host, editable);
        overlay->draw();
        if (_addOverlayHook)
            _addOverlayHook(overlay);
        // The hook may have changed the group's children.
        if (shown->parent() != holder)
            continue;
        // Each overlay goes directly above its component's display. getOverlay finds it by that
        // position alone, so nothing may be slipped between the two.
        holder->addChildAt(overlay, holder->getChildIndex(shown.get()) + 1);
        _overlays.push_back(overlay);
    }
}

// Only the first root component that is a Group gets overlays; roots of other kinds before it are
// passed over, and a frame without a Group changes nothing.
void EditorView::applyOverlays(const std::shared_ptr<Frame> &frame, bool editable)
{
    if (!frame)
        return;
    for (const auto &root : frame->components())
        if (auto group = std::dynamic_pointer_cast<Group>(root)) {
            applyOverlaysToGroup(group, editable);
            return;
        }
}

// Undoes applyOverlaysToGroupForTypes: the overlays, the canvas listeners and the double tap all
// go. The flag falls first, so getOverlay answers null while the overlays are being taken down.
void EditorView::removeOverlays()
{
    _overlaysApplied = false;
    dropOverlays();
    stopCanvasListeners();
    _overlayGroup.reset();
}

// The overlays leave whatever display holds them, also when their group has
// left the frame: the displays are shared by every frame and outlive the
// group, and the tool's hooks let go of each overlay here.
void EditorView::dropOverlays()
{
    // The list is emptied into a local before any hook runs, so a hook that looks at overlays() or
    // calls back into removal finds none and no overlay is dropped twice.
    std::vector<std::shared_ptr<Overlay>> taken;
    taken.swap(_overlays);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        const std::shared_ptr<Overlay> &overlay = *it;
        // The hook runs while the overlay is still in its holder and not yet disposed, so it can
        // still reach both.
        if (_removeOverlayHook)
            _removeOverlayHook(overlay);
        if (DisplayObjectContainer *holder = overlay->parent())
            holder->removeChild(overlay.get());
        // The component's display goes back to full opacity whatever alpha it had, so no dimming
        // is left on it once its overlay is gone.
        if (auto component = overlay->getComponent())
            if (auto shown = component->displayObject())
                shown->setAlpha(1);
        overlay->dispose();
    }
}

void EditorView::stopCanvasListeners()
{
    stopAll(_canvasListeners);
    stopAll(_doubleTap);
}

// Safe to call repeatedly: with a listener already connected, or before the host exists, it does
// nothing, so one double tap is not handled twice.
void EditorView::connectDoubleTap()
{
    if (!_doubleTap.empty() || !_host)
        return;
    listen(_doubleTap, _host, QString::fromLatin1(MouseEvent::DOUBLE_CLICK),
           [this](Event &e) { onCanvasDoubleClick(static_cast<MouseEvent &>(e)); });
}

// Brings each overlay's selected state in line with the controller's selection, then draws it.
// While the canvas is held as a picture it only marks the overlays stale, and holdCanvas(false)
// calls back here once the picture is let go.
void EditorView::redrawOverlays()
{
    if (isCanvasHeld()) {
        _overlaysStale = true;
        return;
    }
    auto controller = editor();
    // Each overlay starts unselected and is selected again only on a match. Components are
    // compared by id rather than by pointer, so a different object with the same id still counts
    // as selected.
    for (const auto &overlay : _overlays) {
        overlay->setSelected(false);
        const auto component = overlay->getComponent();
        if (controller && component)
            for (const auto &selected : controller->selected())
                if (selected && selected->id() == component->id()) {
                    overlay->select();
                    break;
                }
        overlay->draw();
    }
}

// Looks at the display directly above the component's own and returns it if it is an Overlay. A
// component that is topmost, has no parent display or has something else above it gives null.
std::shared_ptr<Overlay> EditorView::getOverlay(const std::shared_ptr<Component> &component) const
{
    const std::shared_ptr<DisplayObject> shown = component ? component->displayObject() : nullptr;
    DisplayObjectContainer *holder = shown ? shown->parent() : nullptr;
    if (!_overlaysApplied || !holder)
        return nullptr;
    const int above = holder->getChildIndex(shown.get()) + 1;
    if (above >= holder->numChildren())
        return nullptr;
    return std::dynamic_pointer_cast<Overlay>(holder->childAt(above));
}

void EditorView::clearSelection()
{
    auto controller = editor();
    if (!controller)
        return;
    // At LOW quality the live components are put back before the overlays, because
    // applyOverlaysToGroupForTypes attaches overlays only to children whose displays are in the
    // group's display.
    if (controller->editorQuality() == QualityType::LOW)
        renderAsComponents();
    if (auto group = controller->currentGroup())
        applyOverlaysToGroup(group);
}

// Turns an index among components into an index among displays, since overlays and other displays
// share the holder. Nothing moves if the component's display is not in this group, the index is
// negative or it exceeds the components shown.
void EditorView::setComponentIndexInEditor(const std::shared_ptr<Group> &group,
                                           const std::shared_ptr<Component> &component, int index)
{
    DisplayObjectContainer *holder = nullptr;
    if (group)
        if (const auto shown = group->displayObject())
            holder = shown->asContainer();
    const std::shared_ptr<DisplayObject> moved = component ? component->displayObject() : nullptr;
    if (!holder || !moved || moved->parent() != holder || index < 0)
        return;
    int seen = 0;
    for (int i = 0; i < holder->numChildren(); ++i) {
        // A display counts as a component when its name is the id of one of the group's children.
        // With displays named a, x, b, where a and b are child ids, index 1 skips x and lands on
        // position 2.
        const QString name = holder->getChildAt(i)->name();
        const bool isComponent = std::any_of(group->getChildComponents().begin(), group->getChildComponents().end(),
                                             [&name](const auto &child) { return child->id() == name; });
        if (!isComponent)
            continue;
        if (seen++ == index) {
            holder->setChildIndex(moved.get(), i);
            return;
        }
    }
}

// ---- presses on the canvas ----------------------------------------------------------

// Moves and releases reach the view wherever the finger goes over it; a
// second press while the watch is on adds nothing.
void EditorView::watchPointer(std::vector<Listening> &into, PointerHandler onMove, PointerHandler onUp)
{
    if (!into.empty())
        return;
    const auto self = std::static_pointer_cast<DisplayObject>(shared_from_this());
    for (const auto &watched : {std::pair{MouseEvent::MOUSE_MOVE, onMove}, std::pair{MouseEvent::MOUSE_UP, onUp}}) {
        // Copied into a local so the lambda keeps its own member pointer; the loop's pair is gone
        // by the time an event arrives.
        const PointerHandler handler = watched.second;
        listen(into, self, QString::fromLatin1(watched.first),
               [this, handler](Event &e) { (this->*handler)(static_cast<MouseEvent &>(e)); });
    }
}

// Arms two independent watches: a pan, when nothing is selected, and a hold, when the group's kind
// allows one. Both may run from the same press, and moving too far ends the hold while the pan
// goes on.
void EditorView::onCanvasMouseDown(MouseEvent &event)
{
    auto controller = editor();
    if (!controller)
        return;
    // A press ends a pinch that was pausing: what it selects shows at once.
    if (_settleTimer)
        holdCanvas(false);
    // Tested before the selection is cleared below, so a press that drops a selection does not pan
    // as well; the next press on the empty canvas does. The pan anchor is in the view's units,
    // while the hold anchor is in stage units.
    if (controller->selected().empty()) {
        watchPointer(_pan, &EditorView::onCanvasMouseMove, &EditorView::onCanvasMouseUp);
        _panAnchor = globalToLocal(event.stagePosition());
    }
    // Groups of other kinds have no press-and-hold, so the press just clears the selection. A pan
    // armed above stays armed.
    if (!holdsOnIn(controller->currentGroup())) {
        controller->clearSelection();
        return;
    }
    _holdAnchor = event.stagePosition();
    watchPointer(_holdWatch, &EditorView::onMouseMoveForPopup, &EditorView::onMouseUpForPopup);
    const Overlay *overlay = overlayOf(event);
    // Read at the press and captured by value, so the timer depends neither on the overlay still
    // existing nor on later changes of selection.
    const bool onSelected = overlay && overlay->selected();
    // A second press replaces the running hold, so only one timer can open the chooser. A negative
    // delay setting counts as 0.
    cancelHold();
    _holdTimer = Helper::sleep(
        std::max(0, wholeSetting("PopUpToolDelay")),
        [this, onSelected] {
            _holdTimer = 0;
            onPopUpToolDelay(onSelected);
        },
        stepWatch());
    // Pressing beside the overlays deselects. Presses on an overlay leave the selection alone
    // here.
    if (!overlay)
        controller->clearSelection();
}

// Scrolls against the finger's movement so the canvas follows it. With a scroll position of 100,
// an anchor at x 40 and the finger now at 55, the new position is 100 - 15 = 85, kept between 0
// and the maximum.
void EditorView::onCanvasMouseMove(MouseEvent &event)
{
    auto controller = editor();
    if (!controller)
        return;
    const QPointF at = globalToLocal(event.stagePosition());
    // At or below the initial scale there is nothing to pan: the scale is set to the initial one
    // and the scroll positions are left alone.
    if (controller->currentScale() <= controller->initialScale()) {
        controller->setCurrentScale(controller->initialScale());
        return;
    }
    // The upper bound is raised to at least 0, because std::clamp is undefined when its upper
    // bound is below its lower one.
    const auto clamp = [](double v, double maximum) { return std::clamp(v, 0.0, std::max(0.0, maximum)); };
    holdCanvas(true);
    setHorizontalScrollPosition(
        clamp(horizontalScrollPosition() - (at.x() - _panAnchor.x()), maxHorizontalScrollPosition()));
    setVerticalScrollPosition(clamp(verticalScrollPosition() - (at.y() - _panAnchor.y()), maxVerticalScrollPosition()));
    redrawMask();
    // Moved along at each step, so the next move adds only its own distance instead of the whole
    // way since the press.
    _panAnchor = at;
}

void EditorView::onCanvasMouseUp(MouseEvent &)
{
    if (isMaskShowing())
        redrawMask();
    stopPan();
}

void EditorView::stopPan()
{
    stopAll(_pan);
    // A running settle timer means a zoom gesture is still pausing and needs the picture. Its
    // callback lets go later, since _pan is empty by then.
    if (!_settleTimer)
        holdCanvas(false);
}

// ---- the canvas held as one picture during a gesture ------------------------------
//
// A pan or a pinch changes only the canvas's place and scale, every frame:
// the canvas is then shown as one picture of it, moved and scaled, instead of
// sampling every component's picture anew at each step, and painted as it is
// once the gesture ends (the release, the zoom's last phase, or a pause).

void EditorView::connectZoomWatch()
{
    if (!_zoomWatch.empty() || !_host)
        return;
    listen(_zoomWatch, _host, QString::fromLatin1(GestureEvent::GESTURE_ZOOM), [this](Event &e) { onZoomGesture(e); });
}

// Each step holds the canvas and restarts the settle timer, so steps at 0 and 100 ms let go at 250
// ms. An End phase lets go at once. In both cases an armed pan keeps the picture, and stopPan
// releases it.
void EditorView::onZoomGesture(Event &event)
{
    const auto *gesture = dynamic_cast<const GestureEvent *>(&event);
    if (_settleTimer)
        Helper::cancel(_settleTimer);
    _settleTimer = 0;
    if (gesture && gesture->phase == GestureEvent::Phase::End) {
        if (_pan.empty())
            holdCanvas(false);
        return;
    }
    holdCanvas(true);
    _settleTimer = Helper::sleep(
        GESTURE_SETTLE_MS,
        [this] {
            _settleTimer = 0;
            if (_pan.empty())
                holdCanvas(false);
        },
        stepWatch());
}

// The single place where the canvas is held or released. Releasing also cancels a pending settle
// timer and draws overlays left stale in the meantime; a disposed view can release but not hold.
void EditorView::holdCanvas(bool held)
{
    if (!held && _settleTimer) {
        Helper::cancel(_settleTimer);
        _settleTimer = 0;
    }
    if (const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay())
        canvas->setHeldAsPicture(held && !_disposed);
    // This must follow the release above: redrawOverlays would otherwise still see a held canvas
    // and just mark itself stale again.
    if (!held && _overlaysStale) {
        _overlaysStale = false;
        if (!_disposed)
            redrawOverlays();
    }
}

bool EditorView::isCanvasHeld() const
{
    const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay();
    return canvas && canvas->isHeldAsPicture();
}

// Gives up the hold once the finger strays beyond the range on either axis, measured from the
// press, so slow drift adds up. With a range of 10, a shift of 10 by 10 still holds and 11 on one
// axis ends it.
void EditorView::onMouseMoveForPopup(MouseEvent &event)
{
    const double range = wholeSetting("MovementDelayRange");
    const QPointF at = event.stagePosition();
    if (std::abs(at.x() - _holdAnchor.x()) > range || std::abs(at.y() - _holdAnchor.y()) > range) {
        cancelHold();
        stopHoldWatch();
    }
}

void EditorView::onMouseUpForPopup(MouseEvent &)
{
    cancelHold();
    stopHoldWatch();
}

void EditorView::stopHoldWatch()
{
    stopAll(_holdWatch);
}

void EditorView::cancelHold()
{
    if (_holdTimer)
        Helper::cancel(_holdTimer);
    _holdTimer = 0;
}

// Runs when the hold time is up. Unless the hold began on a selected overlay the selection is
// cleared first, and since the chooser's rows follow the selection, it then offers Paste instead
// of Copy and the layer moves.
void EditorView::onPopUpToolDelay(bool onSelectedOverlay)
{
    stopHoldWatch();
    auto controller = editor();
    if (!controller)
        return;
    if (!onSelectedOverlay)
        controller->clearSelection();
    showPopupDelayForm(onSelectedOverlay);
}

// A tap on the bare group deselects. Only the group's own display or the redraw container counts
// as the target, so clicks that come up from overlays or children leave the selection as it is.
void EditorView::onCanvasSelect(MouseEvent &event)
{
    connectDoubleTap();
    auto controller = editor();
    const std::shared_ptr<Group> group = controller ? controller->currentGroup() : nullptr;
    const std::shared_ptr<DisplayObject> display = group ? group->displayObject() : nullptr;
    const auto *target = event.target();
    if (!display || (target != display.get() && (!_redrawContainer || target != _redrawContainer.get())))
        return;
    controller->clearSelection();
    for (const auto &overlay : _overlays) {
        overlay->setSelected(false);
        overlay->draw();
    }
}

// The listener sits on the host and hears double taps from anywhere inside it, so the target is
// checked: only one on the edited group's own display zooms to the group and restarts the current
// tool.
void EditorView::onCanvasDoubleClick(MouseEvent &event)
{
    auto controller = editor();
    const std::shared_ptr<Group> group = controller ? controller->currentGroup() : nullptr;
    const std::shared_ptr<DisplayObject> display = group ? group->displayObject() : nullptr;
    if (!display || event.target() != display.get())
        return;
    zoomToComponent(group);
    if (const std::shared_ptr<Tool> tool = controller->currentTool()) {
        tool->deactivate();
        tool->activate();
    }
}

// Switches touch input to gestures when nothing is selected; with a selection the mode is left as
// it was.
void EditorView::onComponentSelect(Event &)
{
    auto controller = editor();
    if (controller && controller->selected().empty())
        TouchInputMode::setMode(TouchInputMode::Mode::Gesture);
}

// Resets the edit and context bars and leaves the frame bar alone. Either may be null, as the base
// buildAppBars creates none.
void EditorView::onPlayerCanvasMouseFocus(Event &)
{
    for (AppBar *bar : {_editAppBar.get(), _contextAppBar.get()})
        if (bar) {
            bar->clearBars();
            bar->updateButtons();
        }
}

// ---- the Options chooser ---------------------------------------------------------------

void EditorView::showPopupDelayForm(bool)
{
    showContextForm();
}

// Offers Copy and a row of layer moves when something is selected, otherwise just Paste. The rows
// are fixed when the chooser opens, so onContextSelect checks the selection again.
void EditorView::showContextForm()
{
    auto controller = editor();
    if (!controller || _disposed)
        return;
    Value rows = Value::list();
    if (!controller->selected().empty()) {
        rows.push(row({{"Copy", "Copy"}}));
        rows.push(row({{"LayerFront", "To Front"},
                       {"LayerForward", "Forward"},
                       {"LayerBackward", "Backward"},
                       {"LayerBack", "To Back"}}));
    } else {
        rows.push(row({{"Paste", "Paste"}}));
    }
    auto chooser = std::make_shared<SelectView>(controller.get(), QStringLiteral("Options"), rows);
    chooser->setViewSize(viewWidth(), viewHeight());
    // The listener captures a bare this, so the watch is tested before it is used: an answer
    // arriving after the view was disposed or destroyed is dropped.
    const Lifetime::Watch alive = stepWatch();
    chooser->addEventListener(FormEvent::SELECT, [this, alive](Event &e) {
        if (!alive.expired())
            onContextSelect(static_cast<FormEvent &>(e).value);
    });
    addChild(chooser);
}

// Carries out the chosen row by its id; an unknown answer does nothing. Layer moves act on the
// first selected component only, and an empty selection ends them without a tip.
void EditorView::onContextSelect(const Value &answer)
{
    auto controller = editor();
    if (!controller)
        return;
    const QString value = answer.toString();
    if (value == QLatin1String("Copy")) {
        controller->copy(controller->selected());
        tip(QStringLiteral("Copied"));
        return;
    }
    if (value == QLatin1String("Paste")) {
        controller->paste();
        return;
    }
    using Move = void (EditorController::*)(const std::shared_ptr<Component> &);
    // Maps each layer id to the controller method that performs it, so a new layer move needs an
    // entry here and one in showContextForm.
    static const std::pair<const char *, Move> layers[] = {
        {"LayerFront", &EditorController::sendToFront},
        {"LayerForward", &EditorController::sendForward},
        {"LayerBackward", &EditorController::sendBackward},
        {"LayerBack", &EditorController::sendToBack},
    };
    for (const auto &[id, move] : layers) {
        if (value != QLatin1String(id))
            continue;
        if (controller->selected().empty())
            return;
        // Held: the layer change redraws the frame and may empty the selection.
        const std::shared_ptr<Component> first = controller->selected().front();
        ((*controller).*move)(first);
        tip(QStringLiteral("Order changed"));
        return;
    }
}

// ---- history buttons ---------------------------------------------------------------------

void EditorView::onUndoSelect(Event &)
{
    if (auto controller = editor()) {
        controller->undo();
        // Refreshed after the step, so the buttons reflect the history as the undo left it; redo
        // below keeps the same order.
        updateHistoryButtons();
    }
}

void EditorView::onRedoSelect(Event &)
{
    if (auto controller = editor()) {
        controller->redo();
        updateHistoryButtons();
    }
}

} // namespace kestro
