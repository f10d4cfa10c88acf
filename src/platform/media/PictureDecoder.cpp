/*
 * Decodes picture bytes in steps that go from cheap to costly: byte count, header size, then
 * pixels, each able to end with an error and a null image. The orientation is only reported beside
 * the pixels as stored; a caller turns them afterwards with applyOrientation. Files take the same
 * path once their bytes are read.
 */
#include "PictureDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

namespace kestro {

namespace {
// Maps Qt's transformation to the EXIF value from 1 to 8; an unknown one counts as 1, upright.
int orientationOf(QImageIOHandler::Transformations transformation)
{
    switch (int(transformation)) {
    case QImageIOHandler::TransformationNone:
        return 1;
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}
} // namespace

PictureDecoder::Result PictureDecoder::decode(const QByteArray &bytes)
{
    Result result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("no data");
        return result;
    }
    if (bytes.size() > MAX_BYTES) {
        result.error = QStringLiteral("too large");
        return result;
    }
    // QBuffer needs a non-const array; this copy shares the bytes until one side changes.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Were Qt to turn the picture itself, a caller applying the reported orientation would turn it
    // twice.
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid()) {
        result.error = QStringLiteral("not a picture");
        return result;
    }
    // The product is taken in 64 bits so it cannot overflow. 8000 x 4000 is exactly 32 million and
    // passes; 16384 x 16384 keeps to the side limit but fails on pixels.
    if (size.width() > MAX_SIDE || size.height() > MAX_SIDE ||
        qint64(size.width()) * size.height() > MAX_PIXELS) {
        result.error = QStringLiteral("picture too large");
        return result;
    }
    result.orientation = orientationOf(reader.transformation());
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        result.error = reader.errorString();
        return result;
    }
    // A header may lie about the size; the decoded picture must keep to it too.
    if (image.width() > MAX_SIDE || image.height() > MAX_SIDE ||
        qint64(image.width()) * image.height() > MAX_PIXELS) {
        result.error = QStringLiteral("picture too large");
        return result;
    }
    result.image = std::move(image);
    return result;
}

PictureDecoder::Result PictureDecoder::decodeFile(const QString &path)
{
    QFile file(path);
    Result result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    if (file.size() > MAX_BYTES) {
        result.error = QStringLiteral("too large");
        return result;
    }
    // The one extra byte lets decode refuse a file that grew past the limit after the size check.
    return decode(file.read(MAX_BYTES + 1));
}

QImage PictureDecoder::applyOrientation(const QImage &image, int orientation)
{
    int degrees = 0;
    if (orientation == 3)
        degrees = 180;
    else if (orientation == 6)
        degrees = 90;
    else if (orientation == 8)
        degrees = 270;
    // Mirrored orientations (2, 4, 5 and 7) also end here and come back unturned.
    if (!degrees || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(degrees));
}

} // namespace kestro
