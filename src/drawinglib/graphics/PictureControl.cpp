/*
 * Lays one bitmap child out in a declared box. Changes to the box, the ratio setting or the
 * picture end in layout(), which asks shownRect() for the target rectangle and moves and scales
 * only the bitmap. The static decode functions lead files and byte arrays into one QImageReader
 * path and touch no control.
 */
#include "PictureControl.h"

#include "DrawingSurface.h"

#include "applib/managers/Logger.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cmath>

namespace kestro {

PictureControl::PictureControl() : _picture(std::make_shared<Bitmap>(QImage(), true))
{
    addChild(_picture);
}

void PictureControl::setWidth(double width)
{
    _width = DrawingSurface::clampSize(width, "width");
    layout();
}

void PictureControl::setHeight(double height)
{
    _height = DrawingSurface::clampSize(height, "height");
    layout();
}

void PictureControl::setMaintainAspectRatio(bool keep)
{
    _keepRatio = keep;
    layout();
}

void PictureControl::setSource(const QImage &picture)
{
    _picture->setBitmapData(picture);
    layout();
}

bool PictureControl::load(const QString &path)
{
    const QImage picture = decodeFile(path);
    if (picture.isNull())
        return false;
    setSource(picture);
    return true;
}

QImage PictureControl::decode(QIODevice &device)
{
    // The limit is process-wide in Qt; every decode sets the same value.
    QImageReader::setAllocationLimit(ALLOCATION_LIMIT_MB);
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    QImage picture;
    if (!reader.read(&picture)) {
        Logger::Instance().warn(QStringLiteral("Picture not decoded: ") + reader.errorString());
        return {};
    }
    return picture;
}

QImage PictureControl::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return decode(buffer);
}

QImage PictureControl::decodeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::Instance().warn(QStringLiteral("Picture file not opened: ") + path);
        return {};
    }
    return decode(file);
}

QRectF PictureControl::shownRect(double w, double h, double cw, double ch, bool stretch)
{
    // The negated comparison also rejects NaN, for which these comparisons are false; infinity
    // would pass it, so the box sizes are tested separately.
    if (!(w > 0 && h > 0 && cw > 0 && ch > 0) || !std::isfinite(w) || !std::isfinite(h))
        return {};
    if (stretch)
        return {0, 0, w, h};
    double sw = w;
    double sh = h;
    // A box wider in proportion than the picture is limited by its height: 100 × 100 in 200 × 100
    // gives 2 > 1, so sw is 100 and x is 50. Otherwise the width limits: 400 × 100 in the same box
    // gives sh 50 and y 25.
    if (w / cw > h / ch)
        sw = cw * h / ch;
    else
        sh = ch * w / cw;
    return {w / 2 - sw / 2, h / 2 - sh / 2, sw, sh};
}

QRectF PictureControl::shownRect() const
{
    return shownRect(_width, _height, contentWidth(), contentHeight(), !_keepRatio);
}

Shape &PictureControl::maskShape()
{
    if (!_mask) {
        _mask = std::make_shared<Shape>();
        _mask->setName(QStringLiteral("mask"));
        addChild(_mask);
        setMask(_mask);
    }
    return *_mask;
}

void PictureControl::layout()
{
    const QRectF shown = shownRect();
    // Leaving here also keeps the divisions below from a content size of zero. The bitmap is only
    // hidden, and the next layout with a usable rectangle shows it again.
    if (shown.isEmpty()) {
        _picture->setVisible(false);
        return;
    }
    _picture->setPosition(shown.x(), shown.y());
    _picture->setScaleX(shown.width() / contentWidth());
    _picture->setScaleY(shown.height() / contentHeight());
    _picture->setVisible(true);
}

} // namespace kestro
