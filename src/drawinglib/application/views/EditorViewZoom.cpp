// The edited group's look on the canvas: zoom and centring, the fades of the
// components around its path, and the edit mask with its border.

#include "EditorView.h"

#include "applib/application/views/lists/ScrollContainer.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/graphics/DrawingSurface.h"
#include "drawinglib/utilities/DrawingHelper.h"
#include "platform/display/Sprite.h"

#include <QLineF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr auto finiteOr = &DrawingHelper::finiteOr;

// The centre of what a display shows, in its own units: a component's box.
QPointF localCentre(const DisplayObject &display)
{
    // A declared or component box is preferred, and the measured bounds are the last resort. A box
    // of 200 by 100 gives (100, 50); measured bounds need not start at 0,0, so their own centre is
    // taken.
    if (const auto *surface = dynamic_cast<const DrawingSurface *>(&display))
        return {surface->declaredWidth() / 2, surface->declaredHeight() / 2};
    if (const auto *box = dynamic_cast<const UIComponent *>(&display))
        return {box->componentWidth() / 2, box->componentHeight() / 2};
    return display.localBounds().center();
}

} // namespace

// ---- points and turns --------------------------------------------------------

QPointF EditorView::getComponentPointFromCanvas(const std::shared_ptr<Component> &component, bool upright) const
{
    // Adds up the origins from the component to the Shell, the Shell's own included, or to the
    // topmost parent if no Shell is met. Components without a display add nothing. The sum takes
    // no account of the canvas's scale; centreOn multiplies that in later.
    QPointF sum;
    for (std::shared_ptr<Component> at = component; at; at = at->parent()) {
        const std::shared_ptr<DisplayObject> display = at->displayObject();
        if (display) {
            QPointF origin(display->x(), display->y());
            if (upright && display->rotation() != 0) {
                // Where the origin would stand with the display turned back to
                // 0 about its centre: the centre stays, the box is unturned.
                const QPointF centre = localCentre(*display);
                // A box of 100 by 40 at (200, 100), unscaled and turned by 90 degrees, has its
                // centre (50, 20) at (180, 150) in its parent. Taking the unturned half box away
                // gives an upright origin of (130, 130).
                const QPointF scaled(centre.x() * display->scaleX(), centre.y() * display->scaleY());
                origin = display->transformMatrix().map(centre) - scaled;
            }
            sum += origin;
        }
        if (at->id() == DrawingConstants::SHELL_GROUP)
            break;
    }
    return sum;
}

void EditorView::rotateComponentToGroup(DisplayObject &target, const std::shared_ptr<Group> &group, bool inverse,
                                        std::optional<QPointF> pivot) const
{
    // Angles add up along the path: groups at 30 and 15 degrees give 45, or -45 with inverse. With
    // no group the sum stays 0, and with no pivot the target turns about its own centre.
    double sum = 0;
    if (group)
        for (const auto &on : DrawingHelper::getComponentPath(group))
            sum += finiteOr(on->angle(), 0);
    Helper::rotateComponent(target, inverse ? -sum : sum, pivot ? pivot : std::optional<QPointF>(localCentre(target)));
}

// ---- zoom and centring ---------------------------------------------------------

void EditorView::zoomToComponent(const std::shared_ptr<Component> &component)
{
    auto controller = editor();
    if (!component || !controller || !_host || _disposed)
        return;
    const double hostW = _host->componentWidth();
    const double hostH = _host->componentHeight();
    // The upright origin is used because the canvas is turned so that the edited group stands
    // straight; its plain origin would be off by the turn.
    const QPointF point = getComponentPointFromCanvas(component, true);
    const double width = component->width();
    const double height = component->height();
    double w = 0;
    double h = 0;
    double scale = 0;
    // The longer side is fitted to its share of the host, and the other follows in proportion. If
    // w comes to 800 for a component of 400 by 200, h is 400 and the scale 2. A square takes the
    // second branch and is fitted to the height.
    if (width > height) {
        w = std::trunc(hostW * ZOOM_SHARE);
        h = std::trunc(w * height / width);
        scale = w / width;
    } else {
        h = std::trunc(hostH * ZOOM_SHARE);
        w = std::trunc(h * width / height);
        scale = h / height;
    }
    // A component without a size (0 by 0, or none at all) has no scale of its
    // own: the canvas keeps the one it has.
    if (!std::isfinite(scale) || scale <= 0)
        scale = controller->currentScale();
    // For a 0 by 0 component w is 0 / 0, not a number, which would spoil the scroll position
    // computed in centreOn.
    if (!std::isfinite(w))
        w = 0;
    if (!std::isfinite(h))
        h = 0;
    // Zooming never makes the canvas smaller than its natural size, however large the component
    // is.
    if (scale < 1)
        scale = 1;
    controller->setCurrentScale(scale);
    // The strips were drawn for the old scale, so they are emptied at once; centreOn brings them
    // back after the scroll. The centring waits for its own step, and the point and sizes are
    // captured by value because the locals are gone by then.
    clearMask();
    Helper::sleep(ZOOM_CENTRE_MS, [this, point, w, h] { centreOn(point, w, h); }, stepWatch());
}

void EditorView::centreOn(QPointF point, double w, double h)
{
    // Checked again, since this runs after a delay in which the editor or the host may have gone.
    auto controller = editor();
    if (!controller || !_host)
        return;
    const double border = EDIT_BORDER_THICKNESS / 2.0;
    const double scale = controller->currentScale();
    // Half of the free room is left before the box. Leaving the border aside, a point at 300 with
    // scale 2 lies at 600; a host of 1000 and a box of 800 leave 200, so the position is 500 and
    // the box has 100 on either side. The result is held between 0 and the maximum, so near an
    // edge the box is not centred.
    const auto place = [](double at, double room, double maximum) {
        double position = at - room / 2;
        if (position < 0)
            position = 0;
        position = std::trunc(position);
        return position > maximum ? maximum : position;
    };
    const double x = place(point.x() * scale, _host->componentWidth() - w - border, maxHorizontalScrollPosition());
    const double y = place(point.y() * scale, _host->componentHeight() - h - border, maxVerticalScrollPosition());
    setVerticalScrollPosition(y);
    setHorizontalScrollPosition(x);
    // The mask is placed from where the group stands in the view, so it is drawn only after the
    // scroll positions are set.
    Helper::sleep(
        ZOOM_MASK_MS,
        [this] {
            createMask();
            redrawMask();
        },
        stepWatch());
}

void EditorView::setLockZoom(bool on)
{
    // Scale and scroll are noted on every call, whether the lock is turned on or off. While it is
    // on, drawEditGroup restores these values instead of zooming to the group.
    _lockZoom = on;
    auto controller = editor();
    _lockScale = controller ? controller->currentScale() : 1;
    _lockHorizontal = horizontalScrollPosition();
    _lockVertical = verticalScrollPosition();
}

// ---- the edited group ------------------------------------------------------------

void EditorView::drawEditGroup(const std::shared_ptr<Group> &group)
{
    auto controller = editor();
    if (!group || !controller || !_host || _disposed)
        return;
    const std::shared_ptr<DisplayObject> display = group->getComponent();
    if (!display)
        return;
    // The group may still be dimmed from when it was a mere neighbour of an earlier edited group.
    display->setAlpha(1);
    group->redraw();
    applyHiddenGroupView(group);
    // A group without a parent has no neighbours to fade and is not zoomed to; neither its bounds
    // nor the later unfade are set up.
    if (!group->parent())
        return;
    applyFadeToParentComponents(group);
    if (!_lockZoom) {
        zoomToComponent(group);
    } else {
        controller->setCurrentScale(_lockScale);
        setHorizontalScrollPosition(_lockHorizontal);
        setVerticalScrollPosition(_lockVertical);
    }
    // Follows the zoom or the restored lock, because the bounds are drawn for the scale that has
    // just been set.
    group->showBounds(controller->currentScale());
    // The waiting step holds the group weakly, so it does not keep a removed group alive. The
    // listener is added only after the delay, so a change of group announced before that does not
    // reach it.
    const std::weak_ptr<Group> drawn = group;
    Helper::sleep(GROUP_EDITED_DELAY_MS, [this, drawn] { armGroupEdited(drawn); }, stepWatch());
}

void EditorView::applyHiddenGroupView(const std::shared_ptr<Group> &group)
{
    for (const auto &child : group->getChildComponents()) {
        const std::shared_ptr<DisplayObject> shown = child->displayObject();
        if (!shown)
            continue;
        // Every child is shown first, hidden ones included, so that a hidden component can still
        // be seen with its special look while its group is edited.
        shown->setVisible(true);
        if (!child->visible())
            child->applyHiddenView(true);
    }
}

// Each drawing of a group leaves one unfade, waiting for the next change of
// the edited group; it goes with the view.
void EditorView::armGroupEdited(const std::weak_ptr<Group> &group)
{
    auto controller = editor();
    if (!controller)
        return;
    // The listener needs its own token to remove itself, but the token is known only once listen
    // has returned. Both share this slot, which is filled from the entry that listen has just put
    // at the end of the list.
    auto token = std::make_shared<EventDispatcher::Token>(0);
    listen(_groupEdited, controller, EditorEvent::GROUP_EDITED, [this, group, token](Event &) {
        onGroupEdited(group, token);
    });
    *token = _groupEdited.back().token;
}

void EditorView::onGroupEdited(const std::weak_ptr<Group> &group, const std::shared_ptr<EventDispatcher::Token> &token)
{
    const auto it = std::find_if(_groupEdited.begin(), _groupEdited.end(),
                                 [&](const Listening &one) { return one.token == *token; });
    // Each listener works once: it is taken off its source, if that still exists, and its entry
    // leaves the list.
    if (it != _groupEdited.end()) {
        if (auto source = it->source.lock())
            source->removeEventListener(it->token);
        _groupEdited.erase(it);
    }
    if (auto drawn = group.lock())
        removeFadeToParentComponents(drawn);
    // Runs even when the drawn group no longer exists, since it deals with the group that is
    // current now.
    renderAsComponents();
}

std::vector<QString> EditorView::pathIds() const
{
    // Read from the controller at each call, so the result follows the current group, not the
    // component a caller is working on. It is empty without an editor.
    std::vector<QString> ids;
    if (auto controller = editor())
        for (const auto &on : DrawingHelper::getComponentPath(controller->currentGroup()))
            ids.push_back(on->id());
    return ids;
}

void EditorView::applyFadeToParentComponents(const std::shared_ptr<Component> &component)
{
    std::shared_ptr<Component> at = component;
    const std::vector<QString> path = pathIds();
    const auto onPath = [&path](const QString &id) { return std::find(path.begin(), path.end(), id) != path.end(); };
    while (at) {
        const std::shared_ptr<Group> parent = at->parent();
        // The climb ends below the base group, whose own children are therefore not faded. At each
        // level before that, the neighbours off the edited path are dimmed and those on it are
        // left alone.
        if (!parent || parent->id() == DrawingConstants::BASE_GROUP)
            return;
        for (const auto &child : parent->getChildComponents()) {
            const std::shared_ptr<DisplayObject> shown = child->displayObject();
            if (!shown || onPath(child->id()))
                continue;
            shown->setAlpha(EDIT_GROUP_BACKGROUND_ALPHA);
            // The mouse is turned off for the component and, if it is a container, for its
            // children as well, since the two are separate settings.
            shown->setMouseEnabled(false);
            if (DisplayObjectContainer *holder = shown->asContainer())
                holder->setMouseChildren(false);
        }
        at = parent;
    }
}

void EditorView::removeFadeToParentComponents(const std::shared_ptr<Component> &component)
{
    const std::shared_ptr<Group> parent = component ? component->parent() : nullptr;
    // The same stop as in applyFadeToParentComponents: the base group's children were not faded,
    // so there is nothing to undo.
    if (!parent || parent->id() == DrawingConstants::BASE_GROUP)
        return;
    const std::vector<QString> path = pathIds();
    for (const auto &child : parent->getChildComponents()) {
        const std::shared_ptr<DisplayObject> shown = child->displayObject();
        if (!shown)
            continue;
        if (std::find(path.begin(), path.end(), child->id()) == path.end()) {
            shown->setMouseEnabled(true);
            if (DisplayObjectContainer *holder = shown->asContainer())
                holder->setMouseChildren(true);
        }
        shown->setAlpha(1);
    }
}

// ---- the edit mask ---------------------------------------------------------------

std::vector<Sprite *> EditorView::maskStrips() const
{
    // Plain pointers that own nothing; they are good only as long as _maskStrips holds the strips.
    std::vector<Sprite *> strips;
    for (const auto &strip : _maskStrips)
        strips.push_back(strip.get());
    return strips;
}

void EditorView::createMask()
{
    if (_disposed)
        return;
    clearMask();
    static const char *const names[] = {"MaskTop", "MaskBottom", "MaskLeft", "MaskRight"};
    // Starts at the present count, so the strips are made once and reused on later calls. Their
    // order matters: redrawMask pairs them by index with its boxes and draws the border on the
    // first.
    for (size_t i = _maskStrips.size(); i < 4; ++i) {
        auto strip = std::make_shared<Sprite>();
        strip->setName(QString::fromLatin1(names[i]));
        strip->setMouseEnabled(false);
        strip->setMouseChildren(false);
        _maskStrips.push_back(strip);
    }
    for (const auto &strip : _maskStrips) {
        // Each strip goes in directly above the host and pushes the earlier ones up. With the host
        // at 2 they end as right 3, left 4, bottom 5 and top 6, so the border, drawn on the top
        // strip, lies over the others. Without a host in this view they are simply added at the
        // end.
        const int host = _host && _host->parent() == this ? getChildIndex(_host.get()) : -1;
        if (strip->parent() == this)
            removeChild(strip.get());
        addChildAt(strip, host >= 0 ? host + 1 : numChildren());
    }
    redrawMask();
}

void EditorView::redrawMask()
{
    auto controller = editor();
    if (!isMaskShowing() || !controller || _disposed)
        return;
    const std::shared_ptr<Group> group = controller->currentGroup();
    const std::shared_ptr<DisplayObject> display = group ? group->displayObject() : nullptr;
    if (!display)
        return;
    const QPointF at = originInView(*display);
    const double scale = controller->currentScale();
    const double w = std::trunc(finiteOr(group->width(), 0) * scale);
    const double h = std::trunc(finiteOr(group->height(), 0) * scale);
    // The strips' drawing depends only on the box and the opacity: a pan
    // moves them, and only a new box or opacity draws them again.
    const MaskLook look{w, h, _maskAlpha};
    const bool redraw = !_maskLook || !(*_maskLook == look);
    const double m = MASK_MARGIN;
    // The boxes meet without overlapping, because two half-transparent layers would show as a
    // darker patch. With w = 200, h = 100 and m = 50, top covers y from -150 to 0 and bottom from
    // 100 to 250, both including the corners; left and right fill only the height between them.
    // Coordinates count from the group's origin.
    const QRectF boxes[] = {
        {-m, -(h + m), w + 2 * m, h + m}, // top
        {-m, h, w + 2 * m, h + m},        // bottom
        {-m, 0, m, h},                    // left
        {w, 0, w + m, h},                 // right
    };
    for (size_t i = 0; i < _maskStrips.size(); ++i) {
        Sprite &strip = *_maskStrips[i];
        // Set back to 0 before placing, because the strip still carries the turn of the previous
        // pass.
        strip.setRotation(0);
        strip.setPosition(at.x(), at.y());
        if (redraw) {
            Graphics &g = strip.graphics();
            g.clear();
            g.beginFill(0x000000, _maskAlpha);
            g.drawRect(boxes[i].x(), boxes[i].y(), boxes[i].width(), boxes[i].height());
            g.endFill();
            if (i == 0) {
                // The line is drawn centred on its path, so the path runs half a thickness outside
                // the box. With a thickness of 4 it lies 2 out and the ink covers 0 to 4, leaving
                // the group's own area free.
                const double b = EDIT_BORDER_THICKNESS / 2.0;
                g.lineStyle(EDIT_BORDER_THICKNESS, 0x000000, 0.9);
                g.moveTo(-b, -b);
                g.lineTo(w + b, -b);
                g.lineTo(w + b, h + b);
                g.lineTo(-b, h + b);
                g.lineTo(-b, -b);
            }
        }
        // Turned where the group turns, about its origin, so that the strips
        // and the border lie along a turned group's edges.
        rotateComponentToGroup(strip, group, false, QPointF(0, 0));
    }
    _maskLook = look;
}

void EditorView::clearMask()
{
    // Only the drawing goes; the strips stay in the view. Forgetting the look is essential:
    // otherwise redrawMask would find the same box and opacity and leave the strips empty.
    for (const auto &strip : _maskStrips)
        strip->graphics().clear();
    _maskLook.reset();
}

QPointF EditorView::originInView(const DisplayObject &display) const
{
    // Goes through global coordinates, so the scroll, scale and turn of everything between the
    // display and this view are counted.
    return globalToLocal(display.localToGlobal(QPointF(0, 0)));
}

} // namespace kestro
