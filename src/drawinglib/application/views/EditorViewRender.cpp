// The canvas's render modes: the groups around the edited one flattened into
// pictures with the edited one live above them, the template as one picture,
// and the faint tracing picture laid over a group while it is drawn again.

#include "EditorView.h"

#include "applib/application/views/lists/ScrollContainer.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/EditorMode.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/utilities/DrawingHelper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr auto finiteOr = &DrawingHelper::finiteOr;

// The largest side a captured picture is drawn at; a deeper zoom shows it a
// little softer instead of asking for a picture the size of a wall.
constexpr double MAX_CAPTURE_SIDE = 4096;

// The player canvas turned for a capture, and put back as it stood on every
// way out.
class CanvasTurn {
public:
    explicit CanvasTurn(DisplayObject &canvas)
        : _canvas(canvas), _x(canvas.x()), _y(canvas.y()), _scaleX(canvas.scaleX()), _scaleY(canvas.scaleY()),
          _rotation(canvas.rotation())
    {
    }
    ~CanvasTurn()
    {
        _canvas.setRotation(_rotation);
        _canvas.setScaleX(_scaleX);
        _canvas.setScaleY(_scaleY);
        _canvas.setPosition(_x, _y);
    }
    // A copy would write the same state back a second time, at the end of its own scope.
    CanvasTurn(const CanvasTurn &) = delete;
    CanvasTurn &operator=(const CanvasTurn &) = delete;

private:
    DisplayObject &_canvas;
    double _x, _y, _scaleX, _scaleY, _rotation;
};

// Null when there is no component, when it has no display object yet, or when its display is not a
// container; callers test this one result for all three.
DisplayObjectContainer *holderOf(const std::shared_ptr<Component> &component)
{
    const std::shared_ptr<DisplayObject> shown = component ? component->displayObject() : nullptr;
    return shown ? shown->asContainer() : nullptr;
}

void removeChildrenNamed(DisplayObjectContainer &holder, const QString &name)
{
    // The lookup is repeated after each removal, so several children with the same name all go.
    // The pointer is not used after the removal, which may have released the child.
    while (DisplayObject *child = holder.getChildByName(name))
        holder.removeChild(child);
}

} // namespace

void EditorView::renderAsImage()
{
    auto controller = editor();
    // Once rendered as an image, further calls do nothing until renderAsComponents clears the
    // flag.
    if (_renderedAsImage || _isRendering || !controller || _disposed)
        return;
    Logger::Instance().info(QStringLiteral("rendering as image"));
    _renderedAsImage = true;

    const std::shared_ptr<Group> templ = controller->templateGroup();
    DisplayObjectContainer *templateHolder = holderOf(templ);
    if (templ && templateHolder && templ->classDisplayName() != QLatin1String("ImageGroup")) {
        std::shared_ptr<Bitmap> picture;
        if (templateHolder->width() >= 1 && templateHolder->height() >= 0)
            picture = std::make_shared<Bitmap>(Helper::renderComponentAsBitmap(*templateHolder));
        // The children are hidden one by one, not their holder, because the picture goes into that
        // same holder and would vanish with it. This comes after the capture, which needs them
        // visible.
        for (const auto &child : templ->getChildComponents())
            if (const auto shown = child->displayObject())
                shown->setVisible(false);
        removeTemplateBitmap();
        if (picture) {
            picture->setName(DrawingConstants::TEMPLATE_BITMAP_NAME);
            _templateBitmap = picture;
            templateHolder->addChild(picture);
        }
    }

    // The loop below steps down before its body runs, so the bounds need care. With a path of
    // five, i starts at 4 and the body sees 3, 2 and 1: the edited group at 4 and the Shell at 0
    // are left out. A path of two or fewer gives no round at all.
    const DrawingHelper::Path path = DrawingHelper::getComponentPath(controller->currentGroup());
    // From the edited group's parent up to Base; neither the Shell nor the
    // edited group itself is flattened.
    for (size_t i = path.size() >= 2 ? path.size() - 1 : 0; i-- > 1;)
        if (auto group = std::dynamic_pointer_cast<Group>(path[i]))
            renderAsImageGroup(group);
}

void EditorView::renderAsImageGroup(const std::shared_ptr<Group> &group)
{
    auto controller = editor();
    DisplayObjectContainer *holder = holderOf(group);
    if (!controller || !holder)
        return;
    Logger::Instance().info(QStringLiteral("rendering ") + group->id() + QStringLiteral(" as image"));

    // The group's child that leads to the edited group. It is hidden for the capture, so the
    // picture shows only the surroundings; otherwise the edited group would appear twice, once in
    // the picture and once live above it. It stays null when no group on the path has this group
    // as its parent.
    std::shared_ptr<DisplayObject> pathChild;
    for (const auto &on : DrawingHelper::getComponentPath(controller->currentGroup()))
        if (on->parent() == group && std::dynamic_pointer_cast<Group>(on)) {
            pathChild = on->displayObject();
            break;
        }
    if (pathChild)
        pathChild->setVisible(false);
    // An earlier flattened picture must go before the capture, or it would be drawn into the new
    // one.
    removeChildrenNamed(*holder, DrawingConstants::BITMAP_CONTAINER);

    std::shared_ptr<Bitmap> picture;
    // The canvas is turned back by the summed angles of the group's path, so the group stands
    // upright and can be cut out as a plain rectangle. The block ends right after the capture,
    // which puts the canvas back before the children are rearranged.
    if (const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay()) {
        const CanvasTurn turn(*canvas);
        rotateComponentToGroup(*canvas, group, true, QPointF(_host ? _host->componentWidth() / 2 : 0,
                                                             _host ? _host->componentHeight() / 2 : 0));
        picture = renderGroupAsImage(group);
    }
    auto flattened = std::make_shared<Sprite>();
    flattened->setName(DrawingConstants::BITMAP_CONTAINER);
    if (picture) {
        picture->setName(QStringLiteral("bitmap"));
        flattened->addChild(picture);
    }
    // The tracing picture stays as it is, and so do masking children, which shape what others
    // show. The new sprite is not added yet, so this loop cannot hide it.
    for (const auto &child : holder->children())
        if (child.get() != _redrawContainer.get() && !child->isMasking())
            child->setVisible(false);
    // The picture takes the path child's place and the child goes directly above it. With the
    // child at index 2, it is removed, the picture goes in at 2 and the child returns at 3. The
    // shared pointer keeps the child alive while it has no parent.
    if (pathChild && pathChild->parent() == holder) {
        const int index = holder->getChildIndex(pathChild.get());
        pathChild->setVisible(true);
        holder->removeChild(pathChild.get());
        holder->addChildAt(flattened, index);
        holder->addChildAt(pathChild, index + 1);
    } else {
        holder->addChild(flattened);
    }
}

std::shared_ptr<Bitmap> EditorView::renderGroupAsImage(const std::shared_ptr<Group> &group)
{
    auto controller = editor();
    const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay();
    const std::shared_ptr<DisplayObject> shown = group ? group->displayObject() : nullptr;
    if (!canvas || !shown || !_host || !canvas->parent())
        return nullptr;
    // The picture covers the box of a reference group centred on this one, not just the group's
    // own box. The reference is the parent, or the Shell for the canvas group; a group with
    // neither is its own reference, which makes both margins 0.
    std::shared_ptr<Group> reference =
        group->id() == DrawingConstants::CANVAS_GROUP ? controller->shellGroup() : group->parent();
    if (!reference)
        reference = group;
    const double width = finiteOr(group->width(), 0);
    const double height = finiteOr(group->height(), 0);
    // Margins on each side, in group units. A group 200 wide in a reference 800 wide gives dx =
    // 300, so the cut is 200 + 600 = 800 wide. A group larger than its reference gives a negative
    // margin and a cut smaller than the group.
    const double dx = (finiteOr(reference->width(), width) - width) / 2;
    const double dy = (finiteOr(reference->height(), height) - height) / 2;
    const double scale = controller->currentScale();

    // The group's origin in the scaled canvas's units (its holder's).
    const QPointF p = canvas->parent()->globalToLocal(shown->localToGlobal(QPointF(0, 0)));
    const QRectF cut(p.x() - dx * scale, p.y() - dy * scale, (width + 2 * dx) * scale, (height + 2 * dy) * scale);
    // Written as a negated test so that a size that is not a number is refused too; every
    // comparison with one is false.
    if (!(cut.width() >= 1 && cut.height() >= 1))
        return nullptr;
    // Shrinks only, never enlarges. A cut of 8192 by 2048 gives 0.5 and a picture of 4096 by 1024.
    // The lower bound of 1 below matters for thin cuts: 10000 by 2 gives 0.4096, and a height of
    // 0.8 would truncate to 0.
    const double resolution = std::min(1.0, MAX_CAPTURE_SIDE / std::max(cut.width(), cut.height()));
    const int w = std::max(1, int(std::trunc(cut.width() * resolution)));
    const int h = std::max(1, int(std::trunc(cut.height() * resolution)));

    // Only the cut is drawn, where it lies over the canvas's picture (the
    // host's box at this scale); whatever lies outside that picture is white.
    const QTransform toCut =
        QTransform::fromTranslate(-cut.x(), -cut.y()) * QTransform::fromScale(resolution, resolution);
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    // Drawn as the screen draws the canvas at this scale, from the pictures
    // it keeps of every component: only the cut is drawn.
    Renderer::capture(picture, *canvas, canvas->transformMatrix() * toCut);
    // The host's box in the picture's pixels. toCut moves the cut's corner to 0,0 first and
    // shrinks afterwards, so the offset is in unshrunk units.
    const QRectF whole = toCut.mapRect(QRectF(0, 0, _host->componentWidth() * scale, _host->componentHeight() * scale));
    if (!whole.contains(QRectF(0, 0, w, h))) {
        QPainterPath outside;
        outside.addRect(QRectF(0, 0, w, h));
        outside.addRect(whole);
        // With the odd-even rule the area inside both rectangles counts as outside the path, so
        // only the part of the picture beyond the host's box is painted white.
        outside.setFillRule(Qt::OddEvenFill);
        QPainter painter(&picture);
        painter.fillPath(outside, Qt::white);
        // The painter must let go of the image before it is handed on to the bitmap.
        painter.end();
    }

    auto bitmap = std::make_shared<Bitmap>(picture, true);
    // Brings the pixels back to group units, so the bitmap fits when added to the group's own
    // display. 800 units captured at scale 2 are 1600 pixels, giving a scale of 0.5. Dividing by
    // the whole-number w and h also makes up for what truncation cut off.
    bitmap->setPosition(-dx, -dy);
    bitmap->setScaleX((width + 2 * dx) / w);
    bitmap->setScaleY((height + 2 * dy) / h);
    return bitmap;
}

void EditorView::renderAsComponents()
{
    auto controller = editor();
    if (_isRendering || !controller || _disposed)
        return;
    Logger::Instance().info(QStringLiteral("rendering as components"));
    _renderedAsImage = false;
    const std::shared_ptr<Group> group = controller->currentGroup();
    DisplayObjectContainer *holder = holderOf(group);
    if (holder)
        removeChildrenNamed(*holder, DrawingConstants::BITMAP_CONTAINER);
    const bool editing = controller->editorMode() == EditorMode::EDITING;
    // The tracing picture survives only while editing, and then only if the editor is expanded or
    // the picture already lies in the current group.
    if (_isRedrawing) {
        const bool tracedHere = _redrawContainer && holder && _redrawContainer->parent() == holder;
        if (!editing || (!controller->isExpanded() && !tracedHere))
            removeRedraw();
    }
    if (!group)
        return;
    // Undoes the hiding done by renderAsImageGroup. While editing, each component is told whether
    // it is hidden and applies its own look for that; otherwise a hidden component is simply not
    // shown.
    for (const auto &child : group->getChildComponents()) {
        const std::shared_ptr<DisplayObject> shown = child->displayObject();
        if (!shown)
            continue;
        if (editing)
            child->applyHiddenView(!child->visible());
        else
            shown->setVisible(child->visible());
    }
}

void EditorView::removeTemplateBitmap()
{
    auto controller = editor();
    DisplayObjectContainer *holder = controller ? holderOf(controller->templateGroup()) : nullptr;
    if (!holder || !_templateBitmap)
        return;
    // The removal goes by name and _templateBitmap is only tested, so a repeated call finds no
    // child and does nothing.
    if (DisplayObject *made = holder->getChildByName(DrawingConstants::TEMPLATE_BITMAP_NAME))
        holder->removeChild(made);
}

void EditorView::renderFrame(const std::shared_ptr<Frame> &)
{
    auto controller = editor();
    if (!controller || _disposed)
        return;
    if (_overlaysApplied)
        redrawOverlays();
    const std::shared_ptr<Group> group = controller->currentGroup();
    if (group)
        group->showBounds(controller->currentScale());
    // Builds the tracing container afresh and adds it again, so it follows the group that is
    // current now.
    if (_isRedrawing && group)
        applyRedrawBitmapToGroup(group);
}

void EditorView::renderAsRedraw(const std::shared_ptr<Group> &group)
{
    auto controller = editor();
    // Comes before the capture, so that the old tracing picture is not drawn into the new one.
    // This method only takes the picture; applyRedrawBitmapToGroup puts it on show.
    removeRedraw();
    const std::shared_ptr<DisplayObjectContainer> canvas = playerDisplay();
    if (!canvas || !group)
        return;
    const CanvasTurn turn(*canvas);
    rotateComponentToGroup(*canvas, controller->currentGroup(), true,
                           QPointF(_host ? _host->componentWidth() / 2 : 0, _host ? _host->componentHeight() / 2 : 0));
    _redrawBitmap = renderGroupAsImage(group);
}

void EditorView::applyRedrawBitmapToGroup(const std::shared_ptr<Group> &group)
{
    // The old container leaves its parent before the pointer is replaced; afterwards nothing here
    // could find it, and it would stay on show under the new one.
    if (_redrawContainer)
        if (DisplayObjectContainer *was = _redrawContainer->parent())
            was->removeChild(_redrawContainer.get());
    _isRedrawing = true;
    _redrawContainer = std::make_shared<Sprite>();
    _redrawContainer->setName(DrawingConstants::REDRAW_CONTAINER);
    // The fade is set on the container, so the captured bitmap itself keeps its full opacity.
    _redrawContainer->setAlpha(0.2);
    if (_redrawBitmap)
        _redrawContainer->addChild(_redrawBitmap);
    if (DisplayObjectContainer *holder = holderOf(group))
        holder->addChild(_redrawContainer);
}

void EditorView::removeRedraw()
{
    // Only takes the container off the display. The captured bitmap is kept, so
    // applyRedrawBitmapToGroup can show it again without a new capture.
    _isRedrawing = false;
    if (_redrawContainer)
        if (DisplayObjectContainer *was = _redrawContainer->parent())
            was->removeChild(_redrawContainer.get());
}

} // namespace kestro
