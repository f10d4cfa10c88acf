/*
 * Sets the size first, then paints the box from the clamped values read back.
 */
#include "Graphic.h"

namespace kestro {

void Graphic::draw(double w, double h)
{
    setWidth(w);
    setHeight(h);
    graphics().clear();
    graphics().beginFill(0, 0);
    graphics().drawRect(0, 0, declaredWidth(), declaredHeight());
    graphics().endFill();
}

} // namespace kestro
