/*
 * Adds an arrowhead and an optional drop shadow to the stroke that Sketch paints. A full repaint
 * runs the base stroke first, then looks back through the stored points for a steady head
 * direction; a live step strokes the newest segment and takes the direction from that segment
 * alone. Both paths meet in drawHead, which reads colour, alpha and thickness from the property
 * map at each call.
 */
#include "SketchArrow.h"

#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/graphics/StrokeDecoration.h"

#include <QtMath>

#include <cmath>

namespace kestro {

SketchArrow::SketchArrow() : SHADOW_SIZE(StrokeDecoration::shadowSize()) {}

std::shared_ptr<Graphic> SketchArrow::buildSurface()
{
    return StrokeDecoration::surfaceWithHead(_arrow);
}

Graphic *SketchArrow::headLayer()
{
    return StrokeDecoration::headLayer(surface(), _arrow);
}

void SketchArrow::drawHead(Graphic &layer, double x, double y, double direction)
{
    const double thickness = _properties.get(PropertyNames::THICKNESS).toNumber();
    StrokeDecoration::drawArrowhead(layer, x, y, direction, _properties.get(PropertyNames::COLOR).toUInt(),
        _properties.get(PropertyNames::ALPHA).toNumber(), Value(thickness + 2).toUInt(), thickness);
}

void SketchArrow::redraw()
{
    Sketch::redraw();
    Graphic *graphic = surface();
    if (!graphic)
        return;
    const bool shadow = Helper::toBoolean(_properties.get(PropertyNames::SHADOW));
    // Removal comes before the early returns below, so a stroke too short for a head still loses
    // its old shadow; turning the shadow on waits until the head is drawn.
    if (!shadow)
        StrokeDecoration::applyShadow(*graphic, false, 0);
    const std::vector<double> numbers = readPoints(_properties.get(PropertyNames::POINTS));
    // Six numbers are three points, so a full repaint draws a head from the fourth point on.
    if (numbers.size() <= 6)
        return;
    Graphic *layer = headLayer();
    if (!layer)
        return;
    // Index of the last complete point's x: 9 numbers give (4 - 1) * 2 = 6, and the odd number at
    // index 8 is ignored.
    const size_t last = (numbers.size() / 2 - 1) * 2;
    const double px = numbers[last];
    const double py = numbers[last + 1];
    // The direction comes from the nearest earlier point far enough away that
    // the jitter of a finger's last moves does not turn the head.
    double qx = numbers[0];
    double qy = numbers[1];
    // With the last point at (100, 50), an earlier (95, 45) is within reach on both axes and is
    // passed over, while (85, 48) is 15 away in x and is taken. If no point qualifies, the first
    // point set above stays.
    for (size_t i = last; i >= 2; i -= 2) {
        const double x = numbers[i - 2];
        const double y = numbers[i - 1];
        if (std::abs(px - x) > DIRECTION_REACH || std::abs(py - y) > DIRECTION_REACH) {
            qx = x;
            qy = y;
            break;
        }
    }
    drawHead(*layer, px, py, qRadiansToDegrees(std::atan2(py - qy, px - qx)));
    if (shadow)
        StrokeDecoration::applyShadow(*graphic, true, REPAINT_SHADOW_DISTANCE);
}

void SketchArrow::drawLastPoint()
{
    if (!_component)
        getComponent();
    Graphic *graphic = surface();
    double p[4];
    if (!graphic || !lastTwoPoints(p))
        return;
    graphic->graphics().moveTo(p[0], p[1]);
    graphic->graphics().lineTo(p[2], p[3]);
    drawArrow({p[0], p[1], p[2], p[3]});
}

void SketchArrow::drawArrow(const std::vector<double> &segment)
{
    Graphic *graphic = surface();
    Graphic *layer = headLayer();
    if (!graphic || !layer || segment.size() < 4)
        return;
    layer->setPosition(segment[2], segment[3]);
    if (segment.size() == 4)
        drawHead(*layer, segment[2], segment[3],
                 qRadiansToDegrees(std::atan2(segment[3] - segment[1], segment[2] - segment[0])));
    if (Helper::toBoolean(_properties.get(PropertyNames::SHADOW)))
        StrokeDecoration::applyShadow(*graphic, true, SHADOW_SIZE);
}

} // namespace kestro
