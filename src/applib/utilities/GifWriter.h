#pragma once

#include <QByteArray>
#include <QImage>

#include <deque>
#include <memory>

struct GifFileType;

namespace kestro {

// Builds an animated GIF in memory, one frame at a time. Each frame gets its own
// palette of up to 256 colours, quantised with libimagequant; pixels that are
// less than half opaque become the frame's one transparent colour. The first
// frame fixes the picture's size: later frames are cut or padded (transparent)
// to it.
//
// Frames are quantised on a small pool of threads shared by every writer, one
// thread per frame, while the caller goes on; they are written in the order
// given. The quantiser's own threads are bounded to one per frame, so several
// GIFs made at once share the pool instead of each starting a thread per core.
class GifWriter {
public:
    // The quality/speed trade-off is given as a neural-net style sample factor
    // (1 best and slowest, 10 the usual, 30 fastest), mapped onto the
    // quantiser's speed scale of 1 to 10: 1 to 1, the usual 10 to 16 to 7
    // (the fastest that does not posterise), 30 to 10.
    static int speedForSampleFactor(int sampleFactor);
    // How many frames are quantised at once, over all writers.
    static int poolThreads();

    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Starts a new GIF, dropping any unfinished one. delayMs is rounded to the
    // format's hundredths of a second; loop makes it repeat forever, otherwise
    // it plays once.
    void begin(int delayMs, bool loop, int sampleFactor);
    // Takes a copy of the picture for the GIF and returns once it is queued
    // (waiting only while many frames are still in hand). False (and nothing
    // added) for a null or empty picture, before begin, or once the writer has
    // failed. A frame that the quantiser cannot reduce fails the writer when
    // its turn to be written comes: finish then gives nothing.
    bool addFrame(const QImage &image);
    // Waits for the frames in hand and gives the GIF's bytes; empty when no
    // frame was added or writing failed. The writer is then idle until the next
    // begin.
    QByteArray finish();

    bool isStarted() const { return _started; }
    int frameCount() const { return _frames; } // taken since begin
    bool hasFailed() const { return _failed; }

private:
    struct Pending;

    bool open(int width, int height);
    void close();
    void drop();
    void dropPending();
    // Writes the oldest frame in hand, waiting for it when wait is set;
    // false when it is not ready (and wait is not set).
    bool writeOldest(bool wait);

    GifFileType *_gif = nullptr;
    QByteArray _bytes;
    std::deque<std::shared_ptr<Pending>> _pending;
    qint64 _pendingPixels = 0;
    bool _started = false;
    bool _failed = false;
    bool _loop = true;
    int _delayCs = 0;
    int _speed = 4;
    int _frames = 0;
    int _width = 0;
    int _height = 0;
};

} // namespace kestro
