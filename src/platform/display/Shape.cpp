/*
 * Ties the drawing's two change callbacks to content and plain invalidation, and forwards
 * painting.
 */
#include "Shape.h"

namespace kestro {

Shape::Shape() : _graphics([this] { invalidateContent(); }, [this] { invalidate(); }) {}

void Shape::paintContent(QPainter &painter, bool shapeOnly) const
{
    _graphics.paint(painter, shapeOnly);
}

} // namespace kestro
