#include "Sprite.h"

namespace kestro {

Sprite::Sprite() : m_graphics([this] { invalidateContent(); }, [this] { invalidate(); }) {}

void Sprite::paintContent(QPainter &painter, bool shapeOnly) const
{
    m_graphics.paint(painter, shapeOnly);
}

} // namespace kestro
