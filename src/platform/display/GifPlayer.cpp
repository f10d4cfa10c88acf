/*
 * Plays a GIF by keeping one decoded frame ready behind the shown one. Loading opens a reader over
 * the stored bytes and shows the first frame; after that, each timer tick advances to the waiting
 * frame, decodes the following one and arms the next tick. At the end of a pass the reader is
 * opened again from the start, which makes the loop.
 */
#include "GifPlayer.h"

#include "platform/Event.h"

#include <QImageReader>

namespace kestro {

GifPlayer::GifPlayer() : Bitmap(QImage(), false) {}

GifPlayer::~GifPlayer()
{
    Clock::instance().cancel(_timer);
}

bool GifPlayer::openReader()
{
    // The reader goes first because it reads from the buffer, which must be closed before its
    // bytes can be set again.
    _reader.reset();
    _buffer.close();
    _buffer.setBuffer(&_bytes);
    if (!_buffer.open(QIODevice::ReadOnly))
        return false;
    _reader = std::make_unique<QImageReader>(&_buffer, QByteArrayLiteral("gif"));
    _readIndex = 0;
    return _reader->canRead();
}

bool GifPlayer::load(const QByteArray &bytes)
{
    stop();
    _bytes = bytes;
    _next = QImage();
    _index = _count = _decodes = 0;
    _decoded = _failed = false;
    _error.clear();
    if (!openReader()) {
        _error = _reader ? _reader->errorString() : QStringLiteral("cannot read the GIF");
        _reader.reset();
        _size = QSize();
        setBitmapData(QImage());
        return false;
    }
    _size = _reader->size();
    // Both limits matter: 4096 by 4096 passes the side limit but has 16,777,216 pixels, over the
    // 8,000,000 allowed.
    if (_size.isEmpty() || _size.width() > MAX_SIDE || _size.height() > MAX_SIDE
        || qint64(_size.width()) * _size.height() > MAX_PIXELS) {
        _error = QStringLiteral("the GIF's canvas is empty or too large");
        _reader.reset();
        _size = QSize();
        setBitmapData(QImage());
        return false;
    }
    if (!decodeNext()) {
        _reader.reset();
        setBitmapData(QImage());
        return false;
    }
    // The first frame shows at once; the second is decoded behind it.
    advance();
    // A listener may drop the last outside reference, so this one keeps the player alive until the
    // dispatch returns.
    const std::shared_ptr<DisplayObject> keep = weak_from_this().lock();
    dispatchEvent(QString::fromLatin1(FIRST_FRAME));
    return true;
}

void GifPlayer::play()
{
    if (_timer || !_reader || bitmapData().isNull())
        return;
    // A picture of one frame has nothing to move to.
    if (_decoded && _count <= 1)
        return;
    // Frames differ in delay, so each gets its own timer. The id is cleared first, otherwise
    // play() would take the player as already running and return.
    _timer = Clock::instance().start(_delay, false, [this] {
        _timer = 0;
        advance();
        play();
    }, watch());
}

void GifPlayer::stop()
{
    Clock::instance().cancel(_timer);
    _timer = 0;
}

void GifPlayer::dispose()
{
    // The shown picture stays, but without a reader play() does nothing.
    stop();
    _reader.reset();
    _buffer.close();
    _bytes.clear();
    _next = QImage();
}

bool GifPlayer::decodeNext()
{
    if (!_reader)
        return false;
    if (_decoded && _count <= 1)
        return false;
    // The end of a pass starts the file again; the first end completes the decode.
    bool reopened = false;
    while (true) {
        if (_reader->canRead()) {
            QImage frame = _reader->read();
            // A frame of another size than the header's counts as broken.
            if (!frame.isNull() && frame.size() == _size) {
                _next = std::move(frame);
                const int delay = _reader->nextImageDelay();
                _nextDelay = delay > 0 ? delay : DEFAULT_DELAY_MS;
                _nextIndex = _readIndex++;
                ++_decodes;
                return true;
            }
            // A break at the third frame finds _readIndex at 2, so the first two go on looping; a
            // break at the first leaves nothing to play.
            if (_readIndex == 0) {
                fail(_reader->errorString());
                return false;
            }
            // A broken frame ends the pass: the frames before it keep playing.
            if (!_failed)
                fail(_reader->errorString());
        } else if (_readIndex == 0) {
            fail(_reader->errorString());
            return false;
        }
        // Only the first pass end fixes the count, so DECODED is sent once per load.
        if (!_decoded) {
            _decoded = true;
            _count = _readIndex;
            const std::shared_ptr<DisplayObject> keep = weak_from_this().lock();
            dispatchEvent(QString::fromLatin1(DECODED));
            // A DECODED listener may have disposed of the player.
            if (!_reader)
                return false;
        }
        // One reopening per call at most; openReader() resets _readIndex, so the loop continues
        // with frame 0.
        if (reopened || _count <= 1 || !openReader())
            return false;
        reopened = true;
    }
}

void GifPlayer::advance()
{
    // When no frame can be had, the current picture, index and delay stay as they are.
    if (_next.isNull() && !decodeNext())
        return;
    setBitmapData(std::move(_next));
    _next = QImage();
    _index = _nextIndex;
    _delay = _nextDelay;
    decodeNext();
}

void GifPlayer::fail(const QString &error)
{
    // State is set before the event so that listeners can read errorString().
    _failed = true;
    _error = error.isEmpty() ? QStringLiteral("cannot decode the GIF") : error;
    dispatchEvent(QString::fromLatin1(DECODE_ERROR));
}

} // namespace kestro
