/*
 * Ties the drawing's two change callbacks to content and plain invalidation, and forwards
 * painting.
 */
#include "Sprite.h"

namespace kestro {

Sprite::Sprite() : _graphics([this] { invalidateContent(); }, [this] { invalidate(); }) {}

void Sprite::paintContent(QPainter &painter, bool shapeOnly) const
{
    _graphics.paint(painter, shapeOnly);
}

} // namespace kestro
