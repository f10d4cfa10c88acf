/*
 * Finds the counterpart of a component in another frame, measures several components as one padded
 * box, and turns text into a picture inside a container. The frame lookup runs in two steps:
 * getComponentPath climbs the parents to list the chain from the top down, and
 * getComponentFromPath follows the ids of that chain through the groups of the given frame. The
 * helpers share no state, so they can be called in any order.
 */
#include "DrawingHelper.h"

#include "applib/managers/Configuration.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/graphics/Graphic.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Renderer.h"
#include "platform/display/TextField.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestro {

// Climbs from the component to its topmost parent, then reverses the list so that index 0 is the
// top. A null component gives an empty path.
DrawingHelper::Path DrawingHelper::getComponentPath(const std::shared_ptr<Component> &component)
{
    Path path;
    for (std::shared_ptr<Component> at = component; at; at = at->parent())
        path.push_back(at);
    std::reverse(path.begin(), path.end());
    return path;
}

std::shared_ptr<Component> DrawingHelper::getComponentFromPath(const Path &path, const Frame &frame)
{
    if (frame.components().empty())
        return nullptr;
    // The first component stands for path[0], whose id is not compared, since roots correspond by
    // place; the loop therefore starts at 1. For [root, g, c] it asks the root for g's id, then
    // that group for c's id. A child that is not found makes current null and ends the walk.
    std::shared_ptr<Component> current = frame.components().front();
    for (size_t i = 1; i < path.size() && current; ++i) {
        if (auto group = std::dynamic_pointer_cast<Group>(current))
            current = group->getChildComponent(path[i]->id());
    }
    return current;
}

bool DrawingHelper::hasComponent(const std::shared_ptr<Component> &component, const Frame &frame)
{
    return getComponentFromPath(getComponentPath(component), frame) != nullptr;
}

double DrawingHelper::finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

Value DrawingHelper::findMinMaxOfComponents(const std::vector<std::shared_ptr<Component>> &components, bool displayBounds)
{
    const double pad = Group::GROUP_PADDING;
    // The minima start at the largest double so that the first box replaces them. With an empty
    // list they stay there, while the maxima stay 0.
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    double maxX = 0;
    double maxY = 0;
    for (const auto &component : components) {
        double l = component->left();
        double t = component->top();
        double w = component->width();
        double h = component->height();
        const std::shared_ptr<DisplayObject> display = component->displayObject();
        if (displayBounds && display) {
            // Measuring in the parent's coordinates puts displays under the same parent on one
            // scale; a display without a parent is measured in its own.
            const DisplayObject *space = display->parent() ? static_cast<const DisplayObject *>(display->parent()) : display.get();
            // The traced box, turned as shown; outline widths are no part of a component's size.
            const QRectF box = display->getRect(space);
            l = box.x();
            t = box.y();
            w = box.width();
            h = box.height();
        }
        // The running value has to stay the first argument: std::min and std::max return it when
        // the comparison with NaN is false, so a NaN position or size leaves the result untouched.
        // Left 10 and width 30 give 10 - pad and 40 + pad.
        minX = std::min(minX, l - pad);
        minY = std::min(minY, t - pad);
        maxX = std::max(maxX, l + w + pad);
        maxY = std::max(maxY, t + h + pad);
    }
    return Value::record({{QStringLiteral("minX"), minX},
                          {QStringLiteral("minY"), minY},
                          {QStringLiteral("maxX"), maxX},
                          {QStringLiteral("maxY"), maxY}});
}

std::shared_ptr<Bitmap> DrawingHelper::addTextAsBitmapToComponent(const QString &text, DisplayObjectContainer &container,
                                                                  double size, quint32 colour, bool centred, bool bold)
{
    const double fieldWidth = DrawingSurface::clampSize(container.width(), "width");
    // The height comes from the size as passed, whereas the font size goes through applySize. A
    // size of 20 asks for a field 35 high.
    const double fieldHeight = DrawingSurface::clampSize(size + 15, "height");
    TextField field;
    field.setWordWrap(true);
    field.setMultiline(true);
    TextFormat format;
    format.color = colour;
    format.size = Configuration::applySize(size);
    format.font = QStringLiteral("Trebuchet MS");
    format.bold = bold;
    if (centred)
        format.align = TextFormat::Align::Center;
    field.setDefaultTextFormat(format);
    field.setText(text);
    field.setWidth(fieldWidth);
    field.setHeight(fieldHeight);

    // Rounding up keeps a fractional last column or row: a width of 100.4 needs 101 pixels. The
    // fill is required because a new QImage holds uninitialised pixels.
    QImage picture(int(std::ceil(fieldWidth)), int(std::ceil(fieldHeight)), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    Renderer::draw(picture, field, QTransform(), true);
    auto bitmap = std::make_shared<Bitmap>(picture, true);
    // The container is measured before the picture is added, so the picture cannot influence its
    // own position. A container 100 high and a field 35 high give y = 32.5; x is 0 unless
    // clampSize changed the width.
    bitmap->setX(container.width() / 2 - fieldWidth / 2);
    bitmap->setY(container.height() / 2 - fieldHeight / 2);
    container.addChild(bitmap);
    return bitmap;
}

} // namespace kestro
