#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestro {

// Turns the bytes of a picture from outside (a camera, a photo library, a
// file) into a bitmap. Every byte is untrusted: the size is read from the
// header first and a picture above the limits is refused before anything
// is allocated for its pixels.
class PictureDecoder {
public:
    static constexpr int MAX_SIDE = 16384;
    // 32 million pixels: 128 MB at four bytes a pixel.
    static constexpr qint64 MAX_PIXELS = qint64(32) * 1000 * 1000;
    // Files larger than this are not read at all.
    static constexpr qint64 MAX_BYTES = qint64(64) * 1024 * 1024;

    struct Result {
        QImage image;       // null when the bytes could not be decoded
        int orientation = 1; // the EXIF orientation value (1 when none)
        QString error;
    };

    // Decodes without applying the orientation.
    static Result decode(const QByteArray &bytes);
    // Reads the file (refusing one above MAX_BYTES) and decodes it.
    static Result decodeFile(const QString &path);
    // 3 turns by 180 degrees, 6 by 90 clockwise, 8 by 270; any other value
    // leaves the picture as it is.
    static QImage applyOrientation(const QImage &image, int orientation);
};

} // namespace kestro
