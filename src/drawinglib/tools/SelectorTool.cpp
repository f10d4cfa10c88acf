/*
 * Selects one component at a time and turns overlay gestures into commands for the editor's
 * history. The view calls the installed hooks to attach or detach this tool's listeners on an
 * overlay; activation adds two more listeners, for zoom gestures and for the editor's selection
 * event. Moves, resizes and rotations become property commands, while removal and double taps act
 * on the controller and view and then rebuild the overlays. In low quality a selection also makes
 * the view render components again, and a shared record of the current component keeps the delayed
 * selection handler from repeating that work.
 */
#include "SelectorTool.h"

#include "IToolHost.h"

#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/common/QualityType.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/events/OverlayEvent.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/input/GestureEvent.h"

namespace kestro {

namespace {
// Upper limit of the scale reached by a zoom gesture; the lower limit is the controller's initial
// scale.
constexpr double MAX_SCALE = 15;
} // namespace

// The hooks need a weak pointer to the finished tool, so they are installed after construction and
// not in the constructor.
std::shared_ptr<SelectorTool> SelectorTool::create(std::weak_ptr<IToolHost> controller)
{
    auto tool = std::make_shared<SelectorTool>(std::move(controller));
    tool->installHooks(tool);
    return tool;
}

SelectorTool::SelectorTool(std::weak_ptr<IToolHost> controller)
    : Tool(std::move(controller), Tool::SELECTOR_TOOL)
{
}

SelectorTool::~SelectorTool()
{
    // Both the editor's dispatcher and the overlays may outlive the tool, so its listeners are
    // taken off them here.
    stopListening();
    for (auto &[key, entry] : _overlayTokens)
        if (auto overlay = entry.first.lock())
            for (EventDispatcher::Token token : entry.second)
                overlay->removeEventListener(token);
}

void SelectorTool::installHooks(const std::weak_ptr<SelectorTool> &self)
{
    auto view = editorView();
    if (!view)
        return;
    // Captured weakly, so the hooks held by the view do not keep the tool alive and do nothing
    // once it is gone.
    view->setAddOverlayListenersMethod([self](const std::shared_ptr<Overlay> &overlay) {
        if (auto tool = self.lock())
            tool->applyOverlayListeners(overlay);
    });
    view->setRemoveOverlayListenersMethod([self](const std::shared_ptr<Overlay> &overlay) {
        if (auto tool = self.lock())
            tool->removeOverlayListeners(overlay);
    });
}

bool SelectorTool::activate()
{
    // The base result is ignored, so activating an already active tool still clears the selection
    // and rebuilds the overlays. The token checks below keep such a repeat from registering the
    // listeners twice.
    Tool::activate();
    auto controller = editor();
    auto view = editorView();
    if (!controller)
        return true;
    if (view)
        view->removeOverlays();
    controller->clearSelection();
    if (auto group = controller->currentGroup(); group && view)
        view->applyOverlaysToGroup(group);
    const Lifetime::Watch alive = _lifetime.watch();
    if (view && !_zoomToken)
        if (std::shared_ptr<DisplayObject> source = view->gestureTarget()) {
            // The source is remembered so that stopListening removes the token from the very
            // object that issued it, even if the view names another target by then.
            _gestureSource = source;
            _zoomToken = source->addEventListener(QString::fromLatin1(GestureEvent::GESTURE_ZOOM),
                                                  [this, alive](Event &event) {
                                                      if (!alive.expired())
                                                          onGestureZoom(static_cast<GestureEvent &>(event).scaleX);
                                                  });
        }
    if (!_selectToken)
        _selectToken = controller->events().addEventListener(EditorEvent::COMPONENT_SELECT, [this, alive](Event &event) {
            if (!alive.expired())
                onEditorComponentSelect(static_cast<EditorEvent &>(event).component);
        });
    return true;
}

bool SelectorTool::deactivate()
{
    if (!Tool::deactivate())
        return false;
    // Done while the group can still be reached through the controller, so children hidden behind
    // a snapshot are visible again when the next tool starts.
    removeSnapshot();
    auto controller = editor();
    if (auto view = editorView())
        view->removeOverlays();
    if (controller)
        controller->clearSelection();
    stopListening();
    return true;
}

// Zeroing the tokens is what lets the next activate register again. If the source or the
// controller is gone, only the token is forgotten.
void SelectorTool::stopListening()
{
    if (auto source = _gestureSource.lock(); source && _zoomToken)
        source->removeEventListener(_zoomToken);
    _zoomToken = 0;
    if (auto controller = editor(); controller && _selectToken)
        controller->events().removeEventListener(_selectToken);
    _selectToken = 0;
}

void SelectorTool::removeSnapshot()
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    auto shown = group ? group->displayObject() : nullptr;
    DisplayObjectContainer *holder = shown ? shown->asContainer() : nullptr;
    if (!holder)
        return;
    // Children are made visible only if a snapshot was found; without one their visibility is left
    // as it is.
    if (DisplayObject *snapshot = holder->getChildByName(QStringLiteral("Snapshot"))) {
        holder->removeChild(snapshot);
        for (const auto &child : holder->children())
            child->setVisible(true);
    }
}

// ---- overlays ----------------------------------------------------------------

void SelectorTool::applyOverlayListeners(const std::shared_ptr<Overlay> &overlay)
{
    if (!overlay)
        return;
    // Applying to the same overlay twice would otherwise run every handler twice for each event,
    // for instance recording a move as two commands.
    removeOverlayListeners(overlay);
    const Lifetime::Watch alive = _lifetime.watch();
    auto &entry = _overlayTokens[overlay.get()];
    entry.first = overlay;
    // The handler is copied into the listener, while the references to entry and overlay are used
    // only during this call.
    const auto on = [&](const QString &type, void (SelectorTool::*handler)(OverlayEvent &)) {
        entry.second.push_back(overlay->addEventListener(type, [this, alive, handler](Event &event) {
            if (!alive.expired())
                (this->*handler)(static_cast<OverlayEvent &>(event));
        }));
    };
    on(OverlayEvent::SELECT, &SelectorTool::onSelectOverlay);
    on(OverlayEvent::MOVE, &SelectorTool::onMoveOverlay);
    // Resize and rotate share a handler because both carry their changes as lists of property
    // names with old and new values.
    on(OverlayEvent::RESIZE, &SelectorTool::onChangeOverlay);
    on(OverlayEvent::ROTATE, &SelectorTool::onChangeOverlay);
    on(OverlayEvent::REMOVE, &SelectorTool::onRemoveOverlay);
    on(OverlayEvent::DOUBLE_TAP, &SelectorTool::onDoubleTapOverlay);
}

void SelectorTool::removeOverlayListeners(const std::shared_ptr<Overlay> &overlay)
{
    // A null overlay is simply not found, as applyOverlayListeners never stores one.
    const auto it = _overlayTokens.find(overlay.get());
    if (it == _overlayTokens.end())
        return;
    if (auto alive = it->second.first.lock())
        for (EventDispatcher::Token token : it->second.second)
            alive->removeEventListener(token);
    _overlayTokens.erase(it);
}

// Does nothing unless the quality is low. The overlays are applied after the components are
// rendered and redrawn last, so they match what is then shown.
void SelectorTool::refreshLowQuality()
{
    auto controller = editor();
    auto view = editorView();
    if (!controller || !view || controller->editorQuality() != QualityType::LOW)
        return;
    view->renderAsComponents();
    if (auto group = controller->currentGroup())
        view->applyOverlaysToGroup(group);
    view->redrawOverlays();
}

void SelectorTool::onSelectOverlay(OverlayEvent &event)
{
    auto overlay = event.overlay();
    if (!overlay)
        return;
    // Noted here so that a selection event for the same component, handled 200 ms later in
    // onEditorComponentSelect, finds nothing new and skips a second refresh.
    _currentComponent = overlay->getComponent();
    handleSelect(overlay);
    refreshLowQuality();
}

void SelectorTool::handleSelect(const std::shared_ptr<Overlay> &overlay)
{
    auto controller = editor();
    if (!controller)
        return;
    controller->clearSelection();
    controller->select(overlay->getComponent());
}

void SelectorTool::onMoveOverlay(OverlayEvent &event)
{
    auto controller = editor();
    auto overlay = event.overlay();
    auto component = overlay ? overlay->getComponent() : nullptr;
    if (!controller || !component)
        return;
    // The component's present position is the new value and the event's point is the old one. A
    // drag from (10, 20) to (30, 45) gives TOP 45 with old value 20 and LEFT 30 with old value 10,
    // handed over together in one list.
    const QPointF start = event.selectPoint();
    controller->addCommand(std::vector<CommandPtr>{
        controller->propertyCommand(component, PropertyNames::TOP, component->getProperty(PropertyNames::TOP),
                                    start.y()),
        controller->propertyCommand(component, PropertyNames::LEFT, component->getProperty(PropertyNames::LEFT),
                                    start.x()),
    });
}

void SelectorTool::onChangeOverlay(OverlayEvent &event)
{
    auto controller = editor();
    auto overlay = event.overlay();
    auto component = overlay ? overlay->getComponent() : nullptr;
    if (!controller || !component)
        return;
    std::vector<CommandPtr> commands;
    // The three lists run in parallel: entry i of the names belongs to entry i of the new and old
    // values, so both value lists must be at least as long as the names.
    for (int i = 0; i < event.propertyNames().size(); ++i)
        commands.push_back(controller->propertyCommand(component, event.propertyNames()[i],
                                                       event.propertyValues()[size_t(i)],
                                                       event.oldPropertyValues()[size_t(i)]));
    controller->addCommand(commands);
}

void SelectorTool::onRemoveOverlay(OverlayEvent &event)
{
    auto controller = editor();
    auto overlay = event.overlay();
    auto component = overlay ? overlay->getComponent() : nullptr;
    if (!controller || !component)
        return;
    controller->removeComponent(component);
    controller->clearSelection();
    // Rebuilds the overlays from the group as it is after the removal, so none is left for the
    // removed component.
    if (auto view = editorView()) {
        view->removeOverlays();
        if (auto group = controller->currentGroup())
            view->applyOverlaysToGroup(group);
    }
}

void SelectorTool::onDoubleTapOverlay(OverlayEvent &event)
{
    auto controller = editor();
    auto view = editorView();
    auto overlay = event.overlay();
    auto component = overlay ? overlay->getComponent() : nullptr;
    if (!controller || !view || !component)
        return;
    // Kept to tell whether the zoom below changes anything. The exact comparison works because a
    // scale nobody set reads back as the same double.
    const double scale = controller->currentScale();
    view->zoomToComponent(component);
    // An unchanged scale is taken to mean that the view was already zoomed to this component, so
    // the double tap goes back to its parent instead. The zoom lock is lifted for that one call.
    if (controller->currentScale() == scale) {
        view->setLockZoom(false);
        view->zoomToComponent(component->parent());
        view->setLockZoom(true);
    }
    // Restarting the tool rebuilds its listeners and overlays after the zoom. The local shared
    // pointer keeps it alive through both calls.
    if (std::shared_ptr<Tool> tool = controller->currentTool()) {
        tool->deactivate();
        tool->activate();
    }
    // Must come after the restart, since deactivating and activating both clear the selection.
    controller->select(component);
}

void SelectorTool::onEditorComponentSelect(const std::shared_ptr<Component> &component)
{
    // Held weakly so that the wait does not keep a removed component alive.
    std::weak_ptr<Component> carried = component;
    Helper::sleep(
        200,
        [this, carried] {
            // The tool may have been deactivated during the 200 ms wait, and the overlays are then
            // no longer its concern.
            if (!_isActive)
                return;
            auto component = carried.lock();
            // Skips a component that is gone, and one already current, such as after
            // onSelectOverlay has done the refresh itself.
            if (!component || component == _currentComponent.lock())
                return;
            _currentComponent = component;
            auto controller = editor();
            auto group = controller ? controller->currentGroup() : nullptr;
            if (group && group->displayObject())
                refreshLowQuality();
        },
        _lifetime.watch());
}

void SelectorTool::onGestureZoom(double scaleX)
{
    auto controller = editor();
    auto view = editorView();
    // Zooming by gesture works only with nothing selected.
    if (!controller || !view || !controller->selected().empty())
        return;
    const double current = controller->currentScale();
    // The gesture's factor multiplies the current scale, and the result is then limited at both
    // ends. From 10 with a factor of 2 it would be 20 and becomes 15.
    double next = current * scaleX;
    if (next < controller->initialScale())
        next = controller->initialScale();
    if (next > MAX_SCALE)
        next = MAX_SCALE;
    if (auto group = controller->currentGroup()) {
        // Scrolls by the full growth of the group, worked out with the limited scale. Going from 1
        // to 1.5 with a height of 600 adds 300; at a limit next equals current and the position
        // stays put.
        view->setVerticalScrollPosition(view->verticalScrollPosition() + (next - current) * group->height());
        view->setHorizontalScrollPosition(view->horizontalScrollPosition() + (next - current) * group->width());
    }
    controller->setCurrentScale(next);
    // Overlays and mask are redrawn after the scale is set, so that they are drawn for the new
    // one.
    view->redrawOverlays();
    view->redrawMask();
}

} // namespace kestro
