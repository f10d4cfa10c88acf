#include "Shape.h"

namespace kestro {

Shape::Shape() : m_graphics([this] { invalidateContent(); }, [this] { invalidate(); }) {}

void Shape::paintContent(QPainter &painter, bool shapeOnly) const
{
    m_graphics.paint(painter, shapeOnly);
}

} // namespace kestro
