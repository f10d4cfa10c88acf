/*
 * Holds one QImage and paints it at the local origin, either as it is or as a black silhouette for
 * clipping; both setters report changes through invalidateContent().
 */
#include "Bitmap.h"

#include <QPainter>

namespace kestro {

Bitmap::Bitmap(QImage image, bool smoothing) : _image(std::move(image)), _smoothing(smoothing) {}

void Bitmap::setBitmapData(QImage image)
{
    _image = std::move(image);
    invalidateContent();
}

void Bitmap::setSmoothing(bool smoothing)
{
    if (_smoothing != smoothing) {
        _smoothing = smoothing;
        invalidateContent();
    }
}

QRectF Bitmap::contentBounds() const
{
    return _image.isNull() ? QRectF() : QRectF(0, 0, _image.width(), _image.height());
}

void Bitmap::paintContent(QPainter &painter, bool shapeOnly) const
{
    if (_image.isNull())
        return;
    if (shapeOnly) {
        // A picture clips by its alpha.
        QImage alpha = _image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&alpha);
        // SourceIn keeps the alpha already in the image and replaces its colour with black, so a
        // half transparent pixel stays half transparent.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(alpha.rect(), Qt::black);
        // Painting on the image must end before it is drawn from.
        p.end();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, _smoothing);
        painter.drawImage(QPointF(0, 0), alpha);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, _smoothing);
    painter.drawImage(QPointF(0, 0), _image);
}

} // namespace kestro
