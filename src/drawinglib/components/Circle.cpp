/*
 * Traces the ellipse from the box's own origin, filling its width and height.
 */
#include "Circle.h"

#include "platform/display/Graphics.h"

namespace kestro {

void Circle::traceShape(Graphics &g, double width, double height) const
{
    g.drawEllipse(0, 0, width, height);
}

} // namespace kestro
