#pragma once

#include "DisplayObject.h"

#include <QImage>

namespace kestro {

// A picture on the display list, drawn at its pixel size in its own units;
// presses on it go to its parent. Smoothing filters it when it is scaled.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(QImage image = {}, bool smoothing = false);

    const QImage &bitmapData() const { return _image; }
    void setBitmapData(QImage image);
    bool smoothing() const { return _smoothing; }
    void setSmoothing(bool smoothing);

    bool isInteractive() const override { return false; }
    bool cachesContent() const override { return false; }
    QRectF contentBounds() const override;
    bool contentHit(QPointF local) const override { return contentBounds().contains(local); }
    void paintContent(QPainter &painter, bool shapeOnly) const override;
    bool paintsConcurrently() const override { return true; }

private:
    QImage _image;
    bool _smoothing;
};

} // namespace kestro
