#pragma once

#include "Bitmap.h"
#include "platform/Clock.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QImageReader;

namespace kestro {

// An animated GIF on the display list: a picture that shows the file's frames
// in a loop, each for the file's own delay, on the clock. Frames are decoded
// one at a time with Qt's GIF reader, the next one while the current one
// shows, so at most one decoded frame waits ahead of the screen whatever the
// file's length. The reader composes each frame onto the whole canvas, so a
// frame is a full picture of the GIF's size.
//
// It sends FIRST_FRAME when the first frame is on screen, DECODED once every
// frame has been decoded (the end of the first pass) and DECODE_ERROR when a
// frame cannot be read (the frames shown so far then keep looping, or the
// player stops when there were none).
class GifPlayer : public Bitmap {
public:
    static constexpr const char *FIRST_FRAME = "gifFirstFrame";
    static constexpr const char *DECODED = "gifDecoded";
    static constexpr const char *DECODE_ERROR = "gifDecodeError";
    // A frame that states no delay (or 0) shows this long, as browsers do.
    static constexpr int DEFAULT_DELAY_MS = 100;
    // The largest canvas played: the file's header names its size, and each
    // frame (and the one ahead) takes four bytes a pixel of it.
    static constexpr int MAX_SIDE = 4096;
    static constexpr qint64 MAX_PIXELS = qint64(8) * 1000 * 1000;

    GifPlayer();
    ~GifPlayer() override;

    // Takes the file and shows its first frame at once; false (and nothing
    // shown) when no frame can be read or the canvas is larger than the
    // bounds above. Playing starts with play().
    bool load(const QByteArray &bytes);
    void play();
    void stop();
    bool isPlaying() const { return _timer != 0; }
    // Stops for good and lets go of the file.
    void dispose();

    // The GIF's canvas size from its header; empty before a load.
    QSize gifSize() const { return _size; }
    // The shown frame, counted from 0 in the file's order.
    int frameIndex() const { return _index; }
    // The frames of the file, once a whole pass has been decoded; 0 before.
    int frameCount() const { return _decoded ? _count : 0; }
    bool isDecoded() const { return _decoded; }
    // How long the shown frame stays.
    int currentDelay() const { return _delay; }
    // Decoded frames waiting to be shown (never more than one).
    int framesAhead() const { return _next.isNull() ? 0 : 1; }
    // How many frames were decoded since the load, loops included.
    int decodes() const { return _decodes; }
    QString errorString() const { return _error; }

private:
    bool openReader();
    // Reads the frame after the shown one into _next; false when none could be read.
    bool decodeNext();
    void advance();
    void fail(const QString &error);

    QByteArray _bytes;
    QBuffer _buffer;
    std::unique_ptr<QImageReader> _reader;
    QSize _size;
    // Position in the file of the next frame the reader gives.
    int _readIndex = 0;
    QImage _next;
    int _nextDelay = DEFAULT_DELAY_MS;
    int _nextIndex = 0;
    int _index = 0;
    int _delay = DEFAULT_DELAY_MS;
    int _count = 0;
    int _decodes = 0;
    bool _decoded = false;
    bool _failed = false;
    QString _error;
    Clock::TimerId _timer = 0;
};

} // namespace kestro
