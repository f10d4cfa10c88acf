/*
 * Draws the line through Line, then turns and places a head at its second end point on a separate
 * layer. The surface is built together with that layer, and _arrow refers to it weakly, so this
 * object doesn't keep it alive.
 */
#include "Arrow.h"

#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/graphics/StrokeDecoration.h"

#include <QtMath>

#include <cmath>

namespace kestro {

Arrow::Arrow() : SHADOW_SIZE(StrokeDecoration::shadowSize()) {}

std::shared_ptr<Graphic> Arrow::buildSurface()
{
    return StrokeDecoration::surfaceWithHead(_arrow);
}

Graphic *Arrow::headLayer()
{
    return StrokeDecoration::headLayer(surface(), _arrow);
}

void Arrow::redraw()
{
    Line::redraw();
    Graphic *graphic = surface();
    if (!graphic)
        return;
    const double t = getProperty(PropertyNames::THICKNESS).toNumber();
    const double x1 = getProperty(PropertyNames::X1).toNumber();
    const double y1 = getProperty(PropertyNames::Y1).toNumber();
    const double x2 = getProperty(PropertyNames::X2).toNumber();
    const double y2 = getProperty(PropertyNames::Y2).toNumber();
    if (Graphic *layer = headLayer()) {
        // The head points from the first end to the second: from (0,0) to (0,10), atan2(10, 0)
        // gives 90 degrees.
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        if (std::abs(dx) > HEAD_REACH || std::abs(dy) > HEAD_REACH)
            StrokeDecoration::drawArrowhead(*layer, x2, y2, qRadiansToDegrees(std::atan2(dy, dx)),
                                            getProperty(PropertyNames::COLOR).toUInt(),
                                            getProperty(PropertyNames::ALPHA).toNumber(), Value(t + 5).toUInt(), t);
        else
            layer->setPosition(x2, y2);
    }
    StrokeDecoration::applyShadow(*graphic, Helper::toBoolean(getProperty(PropertyNames::SHADOW)), SHADOW_SIZE);
}

} // namespace kestro
