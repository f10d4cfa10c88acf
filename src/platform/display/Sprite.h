/*
 * Adds a drawing held by value to a container and answers the content queries from it alone.
 * Children are not counted in these answers; code that walks the tree, such as Stage's hit test,
 * visits them separately.
 */
#pragma once

#include "DisplayObjectContainer.h"
#include "Graphics.h"

namespace kestro {

// A container with a vector drawing of its own, beneath its children.
class Sprite : public DisplayObjectContainer {
public:
    Sprite();

    // Edits made through this reference reach the display object through the callbacks set in the
    // constructor.
    Graphics &graphics() { return _graphics; }
    const Graphics &graphics() const { return _graphics; }

    QRectF contentBounds() const override { return _graphics.bounds(); }
    QRectF contentRect() const override { return _graphics.shapeBounds(); }
    // Stage's pick asks this after the children, because the drawing lies beneath them.
    bool contentHit(QPointF local) const override { return _graphics.hit(local); }
    void paintContent(QPainter &painter, bool shapeOnly) const override;
    bool paintsConcurrently() const override { return true; }
    void readyForConcurrentPaint() const override { _graphics.readyForThreads(); }
    quint64 contentMark() const override { return _graphics.addedMark(); }
    bool paintAddedContent(QImage &image, const QTransform &toImage, quint64 since) const override
    {
        return _graphics.paintAdded(image, toImage, since);
    }
    std::shared_ptr<const ContentState> contentState() const override { return _graphics.state(); }
    bool contentStillIs(const ContentState &state) const override { return _graphics.isStill(state); }
    std::optional<QRectF> filledRect() const override { return _graphics.filledRect(); }

private:
    Graphics _graphics;
};

} // namespace kestro
