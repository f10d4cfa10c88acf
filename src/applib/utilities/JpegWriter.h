#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestro {

// Writes a picture as a baseline JPEG through TurboJPEG, reading the
// picture's own rows where their layout is one TurboJPEG takes (32-bit RGB
// and ARGB, RGB888, RGBX8888/RGBA8888, 8-bit grey), so most pictures are
// never converted first. Quality has the meaning Qt's writer gives it (libjpeg's
// scale, 0 read as 1, 4:2:0 colour subsampling); grey pictures stay grey.
class JpegWriter {
public:
    // Empty for a null or empty picture, or when the library refuses it
    // (then error, when given, gets the library's reason).
    static QByteArray write(const QImage &image, int quality, QString *error = nullptr);
};

} // namespace kestro
