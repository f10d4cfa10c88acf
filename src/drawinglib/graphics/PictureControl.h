#pragma once

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Shape.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>

class QIODevice;

namespace kestro {

// Shows one picture in a box of a declared width and height: stretched to the
// box, or fitted inside it keeping the picture's proportions and centred. It
// knows whether it holds a picture yet and the picture's natural size, and
// can carry a mask shape, which is also its child. The box never scales what
// it shows: a new size lays the picture out again.
class PictureControl : public DisplayObjectContainer {
public:
    // Decoding refuses pictures that would need more than this many megabytes:
    // pictures come from the server and from the user's files.
    static constexpr int ALLOCATION_LIMIT_MB = 256;

    PictureControl();

    double controlWidth() const { return _width; }
    double controlHeight() const { return _height; }
    // Not finite or negative counts as 0; very large sizes are clamped.
    void setWidth(double width) override;
    void setHeight(double height) override;

    bool smoothing() const { return _picture->smoothing(); }
    void setSmoothing(bool smoothing) { _picture->setSmoothing(smoothing); }
    bool maintainAspectRatio() const { return _keepRatio; }
    void setMaintainAspectRatio(bool keep);

    // Shows the picture (shared, not copied); a null picture empties the control.
    void setSource(const QImage &picture);
    // Decodes a picture file (a packaged ":/…" resource or a local path) and
    // shows it; false, with the control unchanged, when it cannot be decoded.
    bool load(const QString &path);
    // Decodes through QImageReader, turned upright by its EXIF orientation and
    // within the allocation limit; a null picture when that fails.
    static QImage decode(QIODevice &device);
    static QImage decode(const QByteArray &bytes);
    static QImage decodeFile(const QString &path);

    bool hasContent() const { return !_picture->bitmapData().isNull(); }
    double contentWidth() const { return _picture->bitmapData().width(); }
    double contentHeight() const { return _picture->bitmapData().height(); }
    const Bitmap &picture() const { return *_picture; }

    // Where a picture of natural size cw × ch shows in a box of w × h: the
    // whole box when stretched, else the largest centred rectangle of the
    // picture's proportions. Empty when any size is not a positive number.
    static QRectF shownRect(double w, double h, double cw, double ch, bool stretch);
    QRectF shownRect() const;

    // The mask shape, made on the first call and kept: it masks the control
    // and stands among its children.
    Shape &maskShape();
    bool hasMask() const { return _mask != nullptr; }

private:
    void layout();

    double _width = 0;
    double _height = 0;
    bool _keepRatio = true;
    std::shared_ptr<Bitmap> _picture;
    std::shared_ptr<Shape> _mask;
};

} // namespace kestro
