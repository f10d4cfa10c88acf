/*
 * Traces a plain rectangle from the local origin at the given size.
 */
#include "Rectangle.h"

#include "platform/display/Graphics.h"

namespace kestro {

void Rectangle::traceShape(Graphics &g, double width, double height) const
{
    g.drawRect(0, 0, width, height);
}

} // namespace kestro
