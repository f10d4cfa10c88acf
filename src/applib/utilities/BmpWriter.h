#pragma once

#include <QByteArray>
#include <QImage>

namespace kestro {

// Writes a picture as an uncompressed 32-bit Windows bitmap with the 40-byte
// information header: rows bottom-up, each pixel blue, green, red, alpha.
class BmpWriter {
public:
    static constexpr int FILE_HEADER_SIZE = 14;
    static constexpr int INFO_HEADER_SIZE = 40;
    static constexpr int PIXEL_OFFSET = FILE_HEADER_SIZE + INFO_HEADER_SIZE;

    // Empty for a null or empty picture, or one too large for the format's
    // 32-bit size fields.
    static QByteArray write(const QImage &image);
};

} // namespace kestro
