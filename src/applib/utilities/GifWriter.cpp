#include "GifWriter.h"

#include "GifQuantiser.h"

#include <QThread>
#include <QThreadPool>

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <new>
#include <vector>

namespace kestro {

namespace {
int writeToBuffer(GifFileType *gif, const GifByteType *data, int length)
{
    auto *out = static_cast<QByteArray *>(gif->UserData);
    out->append(reinterpret_cast<const char *>(data), length);
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject *p) const { GifFreeMapObject(p); }
};

// Frames in hand per writer: enough to keep the pool busy, and no more than
// a bounded amount of picture memory however large the frames are.
constexpr int PENDING_FRAMES_PER_THREAD = 2;
constexpr qint64 PENDING_PIXELS = qint64(1) << 24;
// Every thread of the pool holds one frame's quantiser state (about 12 MB for
// a 600 x 600 page), however many GIFs are being made: on a machine of many
// cores the pool stops here, and memory stays bounded.
constexpr int MAX_POOL_THREADS = 16;

// Made once and kept, with its threads, for the whole run: nothing is left
// running in it once its writers are gone, and a pool torn down at exit would
// have its threads still ending while the process does (which the leak
// checker's thread walk cannot take).
QThreadPool &quantiserPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(GifWriter::poolThreads());
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

struct Quantised {
    bool ok = false;
    GifQuantiser::Frame frame;
};

// One quantised frame as a whole picture of the GIF, with its own palette.
bool writeFrame(GifFileType *gif, GifQuantiser::Frame &frame, int delayCs)
{
    // A colour map's size must be a power of two, at least 2.
    int mapSize = 2;
    while (mapSize < int(frame.palette.size()))
        mapSize *= 2;
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < frame.palette.size(); ++i) {
        const QRgb c = frame.palette[i];
        colours[i] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    const std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(mapSize, colours.data()));
    if (!map)
        return false;

    GraphicsControlBlock gcb;
    // Every frame is a whole picture: clear it before the next, so that frame's
    // see-through pixels never show this one.
    gcb.DisposalMode = DISPOSE_BACKGROUND;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delayCs;
    gcb.TransparentColor = frame.transparent < 0 ? NO_TRANSPARENT_COLOR : frame.transparent;
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&gcb, extension);
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extensionLength), extension) == GIF_OK
        && EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, map.get()) == GIF_OK;
    for (int y = 0; ok && y < frame.height; ++y)
        ok = EGifPutLine(gif, frame.indexes.data() + size_t(y) * size_t(frame.width), frame.width) == GIF_OK;
    return ok;
}
} // namespace

struct GifWriter::Pending {
    std::future<Quantised> quantised;
    qint64 pixels = 0;
    std::atomic<bool> dropped{false}; // let go by the writer: not quantised if not yet begun
};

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

int GifWriter::poolThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, MAX_POOL_THREADS);
}

GifWriter::GifWriter() = default;

GifWriter::~GifWriter()
{
    drop();
}

void GifWriter::close()
{
    if (_gif) {
        int error = 0;
        EGifCloseFile(_gif, &error);
        _gif = nullptr;
    }
}

// Frames not yet begun are skipped, those being quantised are waited for: no
// work of a writer outlives it.
void GifWriter::dropPending()
{
    for (const auto &pending : _pending)
        pending->dropped = true;
    for (const auto &pending : _pending)
        pending->quantised.wait();
    _pending.clear();
    _pendingPixels = 0;
}

void GifWriter::drop()
{
    dropPending();
    close();
    _bytes.clear();
}

void GifWriter::begin(int delayMs, bool loop, int sampleFactor)
{
    drop();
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
    // The frame is read on another thread after this returns, and the
    // caller's picture may wrap a buffer that it fills again: take pixels of
    // the writer's own now.
    QImage frame = image.convertToFormat(QImage::Format_RGBA8888);
    if (frame.size() != QSize(_width, _height))
        frame = frame.copy(0, 0, _width, _height); // outside the picture reads as transparent
    else if (frame.constBits() == image.constBits())
        frame = frame.copy();

    const qint64 pixels = qint64(_width) * _height;
    const size_t mostFrames = size_t(poolThreads() * PENDING_FRAMES_PER_THREAD);
    while (!_pending.empty() && (_pending.size() >= mostFrames || _pendingPixels + pixels > PENDING_PIXELS))
        writeOldest(true);
    if (_failed)
        return false;

    auto promise = std::make_shared<std::promise<Quantised>>();
    auto pending = std::make_shared<Pending>();
    pending->quantised = promise->get_future();
    pending->pixels = pixels;
    quantiserPool().start([promise, pending, frame = std::move(frame), speed = _speed] {
        Quantised q;
        try {
            // One quantiser thread per frame: the pool spreads the frames.
            if (!pending->dropped)
                q.ok = GifQuantiser::quantise(frame, speed, 1, q.frame);
        } catch (const std::bad_alloc &) {
            q.ok = false;
        }
        promise->set_value(std::move(q));
    });
    _pending.push_back(std::move(pending));
    _pendingPixels += pixels;
    ++_frames;
    // Write what is ready, so the GIF grows while the caller goes on.
    while (!_pending.empty() && writeOldest(false)) {
    }
    return true;
}

bool GifWriter::writeOldest(bool wait)
{
    const std::shared_ptr<Pending> oldest = _pending.front();
    if (!wait && oldest->quantised.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    _pending.pop_front();
    _pendingPixels -= oldest->pixels;
    Quantised quantised = oldest->quantised.get();
    if (!_failed && !(quantised.ok && writeFrame(_gif, quantised.frame, _delayCs))) {
        _failed = true;
        // Nothing more goes into a GIF that cannot be finished.
        dropPending();
    }
    return true;
}

QByteArray GifWriter::finish()
{
    while (!_pending.empty())
        writeOldest(true);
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
