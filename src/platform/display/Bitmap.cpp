#include "Bitmap.h"

#include <QPainter>

namespace kestro {

Bitmap::Bitmap(QImage image, bool smoothing) : m_image(std::move(image)), m_smoothing(smoothing) {}

void Bitmap::setBitmapData(QImage image)
{
    m_image = std::move(image);
    invalidateContent();
}

void Bitmap::setSmoothing(bool smoothing)
{
    if (m_smoothing != smoothing) {
        m_smoothing = smoothing;
        invalidateContent();
    }
}

QRectF Bitmap::contentBounds() const
{
    return m_image.isNull() ? QRectF() : QRectF(0, 0, m_image.width(), m_image.height());
}

void Bitmap::paintContent(QPainter &painter, bool shapeOnly) const
{
    if (m_image.isNull())
        return;
    if (shapeOnly) {
        // A picture clips by its alpha.
        QImage alpha = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&alpha);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(alpha.rect(), Qt::black);
        p.end();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smoothing);
        painter.drawImage(QPointF(0, 0), alpha);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smoothing);
    painter.drawImage(QPointF(0, 0), m_image);
}

} // namespace kestro
