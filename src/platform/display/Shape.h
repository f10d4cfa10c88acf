/*
 * Answers questions about bounds, hits and painting from one drawing held by value, so the object
 * itself keeps no geometry.
 */
#pragma once

#include "DisplayObject.h"
#include "Graphics.h"

namespace kestro {

// A vector drawing without children; presses on it go to its parent.
class Shape : public DisplayObject {
public:
    Shape();

    Graphics &graphics() { return m_graphics; }
    const Graphics &graphics() const { return m_graphics; }

    // In Stage's pick this turns a hit here into one without a target, which the parent takes over
    // if it accepts presses itself.
    bool isInteractive() const override { return false; }
    QRectF contentBounds() const override { return m_graphics.bounds(); }
    QRectF contentRect() const override { return m_graphics.shapeBounds(); }
    bool contentHit(QPointF local) const override { return m_graphics.hit(local); }
    void paintContent(QPainter &painter, bool shapeOnly) const override;
    bool paintsConcurrently() const override { return true; }
    quint64 contentMark() const override { return m_graphics.addedMark(); }
    bool paintAddedContent(QImage &image, const QTransform &toImage, quint64 since) const override
    {
        return m_graphics.paintAdded(image, toImage, since);
    }

private:
    // Its change callbacks are set in the constructor and call back into this object.
    Graphics m_graphics;
};

} // namespace kestro
