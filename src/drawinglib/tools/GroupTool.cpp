/*
 * Turns presses on the edited group into a rubber band, and taps on overlays into changes of a
 * multiple selection. Activation listens for presses on the group's display object; a press puts a
 * rectangle into the group and adds move, release and leave listeners to the stage, and the
 * release takes both away again before it picks children. Overlay taps come by another path,
 * through hooks the view calls for its overlays. Listeners hold a plain pointer to the tool and
 * check a lifetime watch before using it, so none of them keeps the tool alive.
 */
#include "GroupTool.h"

#include "IToolHost.h"

#include "applib/managers/Configuration.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/common/QualityType.h"
#include "drawinglib/common/SelectMode.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/components/Rectangle.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/events/OverlayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// Geometry is kept as generic property values; this reads one as a double for the arithmetic in
// onMouseUp.
double number(const Component &component, const QString &name)
{
    return component.getProperty(name).toNumber();
}
} // namespace

// Construction takes two steps because the hooks need a weak pointer to the tool, which exists
// only once a shared pointer owns it. A tool made directly with the constructor has no overlay
// hooks.
std::shared_ptr<GroupTool> GroupTool::create(std::weak_ptr<IToolHost> controller)
{
    auto tool = std::make_shared<GroupTool>(std::move(controller));
    tool->installHooks(tool);
    return tool;
}

GroupTool::GroupTool(std::weak_ptr<IToolHost> controller) : Tool(std::move(controller), Tool::GROUP_TOOL)
{
    // A setting replaces the default from the header only if it is defined and converts to a
    // finite number, so a text that is no number leaves the default in place.
    Configuration &configuration = Configuration::Instance();
    const Value color = configuration.getProperty(QStringLiteral("HighlightColor"));
    if (!color.isUndefined() && std::isfinite(color.toNumber()))
        highlightColor = color.toUInt();
    const Value border = configuration.getProperty(QStringLiteral("SelectBorderSize"));
    if (!border.isUndefined() && std::isfinite(border.toNumber()))
        selectBorderSize = border.toUInt();
}

GroupTool::~GroupTool()
{
    // Overlays, stage and group display can outlive the tool, so every listener still held is
    // removed here. Locking the weak pointer skips overlays that are already gone.
    stopBand();
    stopPresses();
    for (auto &[key, entry] : _overlayTokens)
        if (auto overlay = entry.first.lock())
            overlay->removeEventListener(entry.second);
}

void GroupTool::installHooks(const std::weak_ptr<GroupTool> &self)
{
    auto view = editorView();
    if (!view)
        return;
    // The hooks capture the tool weakly: the view holds them, and a shared pointer in them would
    // keep the tool alive as long as the view keeps the hook.
    view->setAddOverlayListenersMethod([self](const std::shared_ptr<Overlay> &overlay) {
        auto tool = self.lock();
        if (!tool || !overlay)
            return;
        const Lifetime::Watch alive = tool->_lifetime.watch();
        GroupTool *raw = tool.get();
        const auto token = overlay->addEventListener(OverlayEvent::SELECT, [raw, alive](Event &event) {
            if (!alive.expired())
                raw->onSelectOverlay(static_cast<OverlayEvent &>(event));
        });
        // The address is only the lookup key. The weak pointer stored beside it is what gets used
        // later, so a destroyed overlay is never reached through its old address.
        tool->_overlayTokens[overlay.get()] = {overlay, token};
    });
    view->setRemoveOverlayListenersMethod([self](const std::shared_ptr<Overlay> &overlay) {
        auto tool = self.lock();
        if (!tool)
            return;
        const auto it = tool->_overlayTokens.find(overlay.get());
        if (it == tool->_overlayTokens.end())
            return;
        if (auto alive = it->second.first.lock())
            alive->removeEventListener(it->second.second);
        tool->_overlayTokens.erase(it);
    });
}

// Returns false only if the base class refuses. Without a controller the tool still counts as
// active but listens to nothing.
bool GroupTool::activate()
{
    if (!Tool::activate())
        return false;
    auto controller = editor();
    auto view = editorView();
    if (!controller)
        return true;
    auto group = controller->currentGroup();
    if (auto shown = group ? group->displayObject() : nullptr) {
        // Drops the listener of an earlier activation first, since the group's display object may
        // be another one now and _pressToken has room for a single token.
        stopPresses();
        const Lifetime::Watch alive = _lifetime.watch();
        _pressSource = shown;
        _pressToken = shown->addEventListener(QString::fromLatin1(MouseEvent::MOUSE_DOWN), [this, alive](Event &e) {
            if (!alive.expired())
                onMouseDown(e);
        });
    }
    if (view && controller->editorQuality() == QualityType::LOW)
        view->renderAsComponents();
    if (view)
        view->removeOverlays();
    // The old selection is cleared and the mode switched before overlays are applied, so the new
    // overlays start from an empty selection in multi mode.
    controller->clearSelection();
    controller->setSelectMode(SelectMode::MULTI);
    if (group && view)
        view->applyOverlaysToGroup(group, false);
    return true;
}

bool GroupTool::deactivate()
{
    if (!Tool::deactivate())
        return false;
    // Listeners go first, so that nothing done below can start or continue a band.
    stopPresses();
    stopBand();
    auto controller = editor();
    auto view = editorView();
    if (view)
        view->removeOverlays();
    if (controller)
        controller->clearSelection();
    // The rectangle must leave its parent before the pointer is reset, because takeBandOut finds
    // the parent through it.
    takeBandOut();
    _rectangle.reset();
    if (controller) {
        controller->setSelectMode(SelectMode::SINGLE);
        if (view && controller->editorQuality() == QualityType::LOW)
            view->renderAsComponents();
    }
    return true;
}

// Token 0 means that no press listener is held, so calling this twice does no harm.
void GroupTool::stopPresses()
{
    if (auto source = _pressSource.lock(); source && _pressToken)
        source->removeEventListener(_pressToken);
    _pressToken = 0;
    _pressSource.reset();
}

// Ends the listening only; the rectangle stays in the group until takeBandOut.
void GroupTool::stopBand()
{
    if (auto stage = _bandStage.lock())
        for (EventDispatcher::Token token : _bandTokens)
            stage->removeEventListener(token);
    _bandTokens.clear();
    _bandStage.reset();
}

// Removes the band from the model but keeps the object in _rectangle, because onMouseUp still
// reads its geometry afterwards. The next press replaces it.
void GroupTool::takeBandOut()
{
    if (!_rectangle)
        return;
    if (auto parent = _rectangle->parent())
        parent->removeChildComponent(_rectangle);
}

void GroupTool::onMouseDown(Event &event)
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    const auto *mouse = dynamic_cast<const MouseEvent *>(&event);
    auto shown = group ? group->displayObject() : nullptr;
    if (!group || !mouse || !shown)
        return;
    // If an earlier band never got its release, its listeners and rectangle are removed before
    // _rectangle is overwritten; otherwise the old rectangle would stay in the group.
    stopBand();
    takeBandOut();
    const double scale = controller->currentScale() > 0 ? controller->currentScale() : 1;
    // Dividing by the current scale keeps the border equally thick on screen at any zoom. With a
    // border of 8, an initial scale of 0.5 and a current scale of 2, t is 2, which shows as 4; at
    // scale 1, t is 4 and shows as 4 again. A scale of zero or less counts as 1 to keep the
    // division valid.
    const double t = selectBorderSize * controller->initialScale() / scale;
    // Stage coordinates become coordinates of the group, the same space as its children's LEFT and
    // TOP, so onMouseUp can compare them directly.
    const QPointF p = shown->globalToLocal(mouse->stagePosition());
    _initialPoint = p;
    _rectangle = std::make_shared<Rectangle>();
    _rectangle->create();
    // Starting at 1 by 1 means that a press released without a move falls under the tap limit of
    // 10 in onMouseUp.
    _rectangle->setProperty(PropertyNames::WIDTH, 1);
    _rectangle->setProperty(PropertyNames::HEIGHT, 1);
    _rectangle->setProperty(PropertyNames::LEFT, p.x());
    _rectangle->setProperty(PropertyNames::TOP, p.y());
    _rectangle->setProperty(PropertyNames::COLOR, highlightColor);
    _rectangle->setProperty(PropertyNames::THICKNESS, t);
    _rectangle->setProperty(PropertyNames::ALPHA, 1);
    _rectangle->setProperty(PropertyNames::BACKGROUND_ALPHA, 0);
    _rectangle->draw();
    // The band lies under the finger; releases go to what it covers.
    if (auto band = _rectangle->displayObject())
        band->setMouseEnabled(false);
    group->addChildComponent(_rectangle);

    Stage *stage = shown->stage();
    if (!stage)
        return;
    // Moves and releases are heard on the stage rather than on the group, so a drag that runs off
    // the group still updates and ends the band.
    std::shared_ptr<DisplayObject> onStage = stage->shared_from_this();
    _bandStage = onStage;
    const Lifetime::Watch alive = _lifetime.watch();
    _bandTokens.push_back(onStage->addEventListener(QString::fromLatin1(MouseEvent::MOUSE_MOVE),
                                                    [this, alive](Event &e) {
                                                        if (!alive.expired())
                                                            onMouseMove(e);
                                                    }));
    // Every release and every leave ends the band, so that it never stays in
    // the model (a frame added next would copy it into the kest); only the
    // releases that reach the edited group or nothing of a component select.
    _bandTokens.push_back(onStage->addEventListener(QString::fromLatin1(MouseEvent::MOUSE_UP),
                                                    [this, alive](Event &e) {
                                                        if (!alive.expired())
                                                            onMouseUp(e, false);
                                                    }));
    _bandTokens.push_back(onStage->addEventListener(QString::fromLatin1(MouseEvent::MOUSE_LEAVE),
                                                    [this, alive](Event &e) {
                                                        if (!alive.expired())
                                                            onMouseUp(e, true);
                                                    }));
}

void GroupTool::onMouseMove(Event &event)
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    auto shown = group ? group->displayObject() : nullptr;
    const auto *mouse = dynamic_cast<const MouseEvent *>(&event);
    if (!_rectangle || !shown || !mouse)
        return;
    // The band spans the press point and the pointer whichever way the drag goes. Pressed at (100,
    // 80) and now at (40, 120), it gets LEFT 40, WIDTH 60, TOP 80 and HEIGHT 40, so width and
    // height are never negative.
    const QPointF q = shown->globalToLocal(mouse->stagePosition());
    const QPointF p = _initialPoint;
    _rectangle->setProperty(PropertyNames::LEFT, std::min(p.x(), q.x()), true);
    _rectangle->setProperty(PropertyNames::WIDTH, std::abs(q.x() - p.x()));
    _rectangle->setProperty(PropertyNames::TOP, std::min(p.y(), q.y()), true);
    _rectangle->setProperty(PropertyNames::HEIGHT, std::abs(q.y() - p.y()));
    _rectangle->redraw();
}

// leaving is true when the pointer left the stage. A leave selects whatever the target is, while a
// release on a component outside the edited group only removes the band.
void GroupTool::onMouseUp(Event &event, bool leaving)
{
    // The listeners go first, so a leave that follows the release cannot handle the same band
    // again.
    stopBand();
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    auto shown = group ? group->displayObject() : nullptr;
    if (!_rectangle || !controller || !group || !shown) {
        takeBandOut();
        return;
    }
    // Where the release landed: on the edited group (or something in it),
    // on nothing of a component, or on a component outside the edited group.
    DisplayObject *target = nullptr;
    if (const auto *display = dynamic_cast<const DisplayEvent *>(&event))
        target = display->targetObject();
    auto *shownContainer = shown->asContainer();
    const bool inGroup = target && shownContainer && shownContainer->contains(target);
    const bool onStageOnly = !target || target == shown->stage();
    // Out of the model on every release, forwarded or not.
    takeBandOut();
    if (!leaving && !inGroup && !onStageOnly)
        return;
    // Climbs from the target towards the group's display object; the target may be a part nested
    // inside an overlay, so checking the target alone is not enough.
    const bool onOverlay = [&] {
        for (DisplayObject *at = target; at && at != shown.get(); at = at->parent())
            if (dynamic_cast<Overlay *>(at))
                return true;
        return false;
    }();
    const bool onBand = target && _rectangle->displayObject() && target == _rectangle->displayObject().get();

    const Rectangle &R = *_rectangle;
    const double rl = number(R, PropertyNames::LEFT), rt = number(R, PropertyNames::TOP);
    const double rw = number(R, PropertyNames::WIDTH), rh = number(R, PropertyNames::HEIGHT);
    std::vector<std::shared_ptr<Component>> candidates;
    // The band must already be out of the group here, or it would pass its own test and be
    // selected as a child.
    for (const auto &child : group->getChildComponents()) {
        const double cl = number(*child, PropertyNames::LEFT), ct = number(*child, PropertyNames::TOP);
        const double cw = number(*child, PropertyNames::WIDTH), ch = number(*child, PropertyNames::HEIGHT);
        // A child must lie wholly inside the band widened by 50 on each side, and the comparisons
        // are strict. For a band from 100 to 300 across, a child from 60 to 330 passes because 60
        // > 50 and 330 < 350, while one starting at 50 fails.
        if (cl > rl - BAND_MARGIN && ct > rt - BAND_MARGIN && cl + cw < rl + rw + BAND_MARGIN &&
            ct + ch < rt + rh + BAND_MARGIN)
            candidates.push_back(child);
    }
    // Children found are selected without clearing first, so this code drops nothing that was
    // selected before.
    if (!candidates.empty()) {
        for (const auto &candidate : candidates)
            controller->select(candidate);
    } else if (!onOverlay && !onBand && rw < 10 && rh < 10) {
        // Only a tap-sized band on empty ground clears the selection; a larger drag that catches
        // nothing leaves it alone. Taps on an overlay are excluded because onSelectOverlay handles
        // those.
        controller->clearSelection();
    }
}

// In single mode the tapped component replaces the selection. In any other mode the tap toggles
// it, with the overlay's own selected flag deciding the branch below.
void GroupTool::onSelectOverlay(OverlayEvent &event)
{
    auto controller = editor();
    auto overlay = event.overlay();
    auto component = overlay ? overlay->getComponent() : nullptr;
    if (!controller || !component)
        return;
    if (controller->selectMode() == SelectMode::SINGLE) {
        controller->clearSelection();
        controller->select(component);
        return;
    }
    auto &selected = controller->selected();
    // Matched by id and not by pointer, since each frame holds its own copy of a component under
    // the same id.
    const auto found = std::find_if(selected.begin(), selected.end(), [&](const std::shared_ptr<Component> &one) {
        return one->id() == component->id();
    });
    // A component already in the selection is being tapped off, so the flag is forced to false and
    // the code below takes the removing branch.
    if (found != selected.end())
        overlay->setSelected(false);
    if (overlay->selected()) {
        controller->select(component);
    } else {
        if (found != selected.end())
            selected.erase(found);
        // Erasing from the vector tells nobody, so the event is sent by hand. Its listeners
        // therefore also hear COMPONENT_SELECT when a component was deselected.
        EditorEvent changed(EditorEvent::COMPONENT_SELECT, component);
        controller->events().dispatchEvent(changed);
    }
}

} // namespace kestro
