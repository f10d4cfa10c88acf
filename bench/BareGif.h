#pragma once

// The GIF benchmarks' shared parts: the bare libraries making a GIF, and the
// mean error of a GIF against the pictures it was made from.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QList>

#include <gif_lib.h>
#include <libimagequant.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace kestro::bench {

// Mean absolute error per colour channel (0-255) of a GIF's frames against
// the sources, over every pixel of every frame; -1 when the GIF does not
// hold one frame of the same size per source.
inline double meanError(const QList<QImage> &sources, const QByteArray &gif)
{
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    double sum = 0;
    double channels = 0;
    for (const QImage &source : sources) {
        QImage back;
        if (!reader.read(&back) || back.size() != source.size())
            return -1;
        back = back.convertToFormat(QImage::Format_ARGB32);
        const QImage src = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < src.height(); ++y) {
            const QRgb *a = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            const QRgb *b = reinterpret_cast<const QRgb *>(back.constScanLine(y));
            for (int x = 0; x < src.width(); ++x)
                sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x]))
                    + std::abs(qBlue(a[x]) - qBlue(b[x]));
        }
        channels += 3.0 * src.width() * src.height();
    }
    return channels > 0 ? sum / channels : -1;
}

inline int appendToBuffer(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// The bare libraries doing a GIF's work, frame after frame on the calling
// thread: quantise each frame's RGBA rows at the speed (the library's own
// threads as it sets them), remap, and write the frame with its palette.
// Empty when the quantiser fails.
inline QByteArray bareGif(const QList<QImage> &rgbaFrames, int speed)
{
    if (rgbaFrames.isEmpty())
        return {};
    const int w = rgbaFrames.first().width(), h = rgbaFrames.first().height();
    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, appendToBuffer, &error);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 8, 0, nullptr);
    std::vector<GifByteType> indexes(size_t(w) * size_t(h));
    bool ok = true;
    for (const QImage &rgba : rgbaFrames) {
        liq_attr *attr = liq_attr_create();
        liq_set_speed(attr, speed);
        liq_image *image = liq_image_create_rgba(attr, rgba.constBits(), w, h, 0);
        liq_result *result = nullptr;
        ok = liq_image_quantize(image, attr, &result) == LIQ_OK
            && liq_write_remapped_image(result, image, indexes.data(), indexes.size()) == LIQ_OK;
        if (ok) {
            const liq_palette *palette = liq_get_palette(result);
            GifColorType colours[256] = {};
            for (unsigned i = 0; i < palette->count; ++i)
                colours[i] = GifColorType{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
            ColorMapObject *map = GifMakeMapObject(256, colours);
            const unsigned char control[4] = {0, 4, 0, 0}; // 40 ms, as the renders
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
            EGifPutImageDesc(gif, 0, 0, w, h, false, map);
            for (int y = 0; y < h; ++y)
                EGifPutLine(gif, indexes.data() + size_t(y) * size_t(w), w);
            GifFreeMapObject(map);
        }
        if (result)
            liq_result_destroy(result);
        liq_image_destroy(image);
        liq_attr_destroy(attr);
        if (!ok)
            break;
    }
    EGifCloseFile(gif, &error);
    return ok ? bytes : QByteArray();
}

} // namespace kestro::bench
