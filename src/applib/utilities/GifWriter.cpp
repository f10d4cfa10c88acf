#include "GifWriter.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kestro {

namespace {
int writeToBuffer(GifFileType *gif, const GifByteType *data, int length)
{
    auto *out = static_cast<QByteArray *>(gif->UserData);
    out->append(reinterpret_cast<const char *>(data), length);
    return length;
}

struct LiqDeleter {
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_image *p) const { liq_image_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
};

struct MapDeleter {
    void operator()(ColorMapObject *p) const { GifFreeMapObject(p); }
};

// One frame reduced to palette indexes.
struct IndexedFrame {
    std::vector<GifByteType> indexes;
    std::unique_ptr<ColorMapObject, MapDeleter> map;
    int transparent = NO_TRANSPARENT_COLOR;
};

bool quantise(const QImage &frame, int speed, IndexedFrame &out)
{
    QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width();
    const int h = rgba.height();
    // GIF has one transparent colour and no partial alpha: settle each pixel
    // either way first, so all see-through pixels share one palette entry.
    for (int y = 0; y < h; ++y) {
        uchar *row = rgba.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uchar *px = row + 4 * x;
            if (px[3] < 128)
                px[0] = px[1] = px[2] = px[3] = 0;
            else
                px[3] = 255;
        }
    }

    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr || liq_set_speed(attr.get(), speed) != LIQ_OK)
        return false;
    // The quantiser reads the rows in place; 4-byte pixels leave no row padding.
    std::vector<void *> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = rgba.scanLine(y);
    std::unique_ptr<liq_image, LiqDeleter> image(liq_image_create_rgba_rows(attr.get(), rows.data(), w, h, 0));
    if (!image)
        return false;
    liq_result *raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return false;
    std::unique_ptr<liq_result, LiqDeleter> result(raw);

    out.indexes.assign(size_t(w) * size_t(h), 0);
    if (liq_write_remapped_image(result.get(), image.get(), out.indexes.data(), out.indexes.size()) != LIQ_OK)
        return false;
    // Read after remapping, which may refine the palette.
    const liq_palette *palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0)
        return false;

    // A colour map's size must be a power of two, at least 2.
    int mapSize = 2;
    while (mapSize < int(palette->count))
        mapSize *= 2;
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType{0, 0, 0});
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color &c = palette->entries[i];
        colours[i] = GifColorType{c.r, c.g, c.b};
        if (c.a < 128 && out.transparent == NO_TRANSPARENT_COLOR)
            out.transparent = int(i);
    }
    out.map.reset(GifMakeMapObject(mapSize, colours.data()));
    return out.map != nullptr;
}
} // namespace

int GifWriter::speedForSampleFactor(int sampleFactor)
{
    // Measured on kest pages and many-colour pictures: speeds 1 to 7 give the
    // same pages (and photos within 6% mean error), 7 in half the time of 4
    // and 5; from 8 on the quantiser posterises and pages lose ten times as
    // much. So the usual factors (10 to 16) take 7; 1 to 10 run from the best
    // to it, and 17 to 30 on towards the fastest.
    const int factor = std::clamp(sampleFactor, 1, 30);
    if (factor <= 10)
        return 1 + ((factor - 1) * 6 + 4) / 9;
    return std::min(10, 7 + (factor - 10) * 3 / 20);
}

GifWriter::~GifWriter()
{
    close();
}

void GifWriter::close()
{
    if (_gif) {
        int error = 0;
        EGifCloseFile(_gif, &error);
        _gif = nullptr;
    }
}

void GifWriter::begin(int delayMs, bool loop, int sampleFactor)
{
    close();
    _bytes.clear();
    _started = true;
    _failed = false;
    _loop = loop;
    _delayCs = std::clamp(int(std::lround(std::max(0, delayMs) / 10.0)), 0, 0xffff);
    _speed = speedForSampleFactor(sampleFactor);
    _frames = 0;
    _width = _height = 0;
}

bool GifWriter::open(int width, int height)
{
    if (width > 0xffff || height > 0xffff)
        return false;
    int error = 0;
    _gif = EGifOpen(&_bytes, writeToBuffer, &error);
    if (!_gif)
        return false;
    EGifSetGifVersion(_gif, true);
    // No global colour map: every frame carries its own palette.
    if (EGifPutScreenDesc(_gif, width, height, 8, 0, nullptr) != GIF_OK)
        return false;
    if (_loop) {
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType repeatForever[] = {1, 0, 0};
        if (EGifPutExtensionLeader(_gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK
            || EGifPutExtensionBlock(_gif, sizeof app, app) != GIF_OK
            || EGifPutExtensionBlock(_gif, sizeof repeatForever, repeatForever) != GIF_OK
            || EGifPutExtensionTrailer(_gif) != GIF_OK)
            return false;
    }
    _width = width;
    _height = height;
    return true;
}

bool GifWriter::addFrame(const QImage &image)
{
    if (!_started || _failed || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return false;
    if (!_gif && !open(image.width(), image.height())) {
        _failed = true;
        return false;
    }
    QImage frame = image.convertToFormat(QImage::Format_ARGB32);
    if (frame.size() != QSize(_width, _height))
        frame = frame.copy(0, 0, _width, _height); // outside the picture reads as transparent

    IndexedFrame indexed;
    if (!quantise(frame, _speed, indexed)) {
        _failed = true;
        return false;
    }

    GraphicsControlBlock gcb;
    // Every frame is a whole picture: clear it before the next, so that frame's
    // see-through pixels never show this one.
    gcb.DisposalMode = DISPOSE_BACKGROUND;
    gcb.UserInputFlag = false;
    gcb.DelayTime = _delayCs;
    gcb.TransparentColor = indexed.transparent;
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&gcb, extension);
    bool ok = EGifPutExtension(_gif, GRAPHICS_EXT_FUNC_CODE, int(extensionLength), extension) == GIF_OK
        && EGifPutImageDesc(_gif, 0, 0, _width, _height, false, indexed.map.get()) == GIF_OK;
    for (int y = 0; ok && y < _height; ++y)
        ok = EGifPutLine(_gif, indexed.indexes.data() + size_t(y) * size_t(_width), _width) == GIF_OK;
    if (!ok) {
        _failed = true;
        return false;
    }
    ++_frames;
    return true;
}

QByteArray GifWriter::finish()
{
    QByteArray out;
    if (_gif) {
        int error = 0;
        const bool closed = EGifCloseFile(_gif, &error) == GIF_OK;
        _gif = nullptr;
        if (closed && !_failed && _frames > 0)
            out = _bytes;
    }
    _bytes.clear();
    _started = false;
    _frames = 0;
    return out;
}

} // namespace kestro
