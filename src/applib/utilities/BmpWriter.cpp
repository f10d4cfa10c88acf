/*
 * Builds the whole bitmap in one zero-filled buffer: header fields are put at fixed offsets in
 * little-endian order whatever the host's byte order, then the pixels follow from PIXEL_OFFSET.
 * Sizes are computed and checked in 64 bits before anything is allocated.
 */
#include "BmpWriter.h"

#include <limits>

namespace kestro {

namespace {
void putU16(char *out, quint16 v)
{
    out[0] = char(v & 0xff);
    out[1] = char(v >> 8);
}

void putU32(char *out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xff);
}
} // namespace

QByteArray BmpWriter::write(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const quint64 width = quint64(image.width());
    const quint64 height = quint64(image.height());
    const quint64 dataSize = 4 * width * height;
    const quint64 fileSize = PIXEL_OFFSET + dataSize;
    // A 32768 x 32768 picture has 4294967296 bytes of pixels, one more than 32 bits can hold, so
    // it is refused.
    if (fileSize > std::numeric_limits<quint32>::max() || fileSize > quint64(std::numeric_limits<qsizetype>::max()))
        return {};

    // Straight (not premultiplied) alpha, so the colour bytes are the picture's own.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Header fields not set below rely on this zero fill.
    QByteArray out(qsizetype(fileSize), '\0');
    char *p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    putU32(p + 2, quint32(fileSize));
    putU32(p + 10, PIXEL_OFFSET);
    putU32(p + 14, INFO_HEADER_SIZE);
    putU32(p + 18, quint32(width));
    // A positive height tells readers that the bottom row comes first, so it must agree with the
    // loop below.
    putU32(p + 22, quint32(height));
    putU16(p + 26, 1);
    putU16(p + 28, 32);
    putU32(p + 30, 0);
    putU32(p + 34, quint32(dataSize));

    char *dst = p + PIXEL_OFFSET;
    // Four-byte pixels fill each row to a multiple of four, so no padding is written between rows.
    for (int y = argb.height() - 1; y >= 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb px = row[x];
            *dst++ = char(qBlue(px));
            *dst++ = char(qGreen(px));
            *dst++ = char(qRed(px));
            *dst++ = char(qAlpha(px));
        }
    }
    return out;
}

} // namespace kestro
