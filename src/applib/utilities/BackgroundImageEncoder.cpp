/*
 * Spreads the encoding of one picture over ticks of a repeating Clock timer. start takes a 32-bit
 * copy and allocates an equally large image in the writer's format; each step converts a band of
 * rows from one to the other and reports progress. The step that reaches the last row stops the
 * timer, encodes, frees both images and hands over the bytes. A non-zero timer id is what marks
 * the encoder as running.
 */
#include "BackgroundImageEncoder.h"

#include "JpegWriter.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>

namespace kestro {

namespace {
// The form the writer consumes without converting: no alpha for JPEG.
bool isJpeg(const QByteArray &format)
{
    const QByteArray f = format.toLower();
    return f == "jpg" || f == "jpeg";
}

QImage::Format inputFormat(const QByteArray &format)
{
    return isJpeg(format) ? QImage::Format_RGB888 : QImage::Format_ARGB32;
}
} // namespace

// Interval and block size are raised to at least 1, so zero or negative arguments still give a
// ticking timer and steps that advance.
BackgroundImageEncoder::BackgroundImageEncoder(QByteArray format, int quality, int stepIntervalMs, int stepPixels)
    : _format(std::move(format)), _quality(quality), _interval(std::max(1, stepIntervalMs)),
      _stepPixels(std::max(1, stepPixels))
{
}

BackgroundImageEncoder::~BackgroundImageEncoder()
{
    cancel();
}

bool BackgroundImageEncoder::start(const QImage &image, Progress onProgress, Complete onComplete)
{
    if (isRunning() || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return false;
    // Reads see the picture as it was handed over, whatever its owner does next.
    _source = image.convertToFormat(QImage::Format_ARGB32);
    // The new image's pixels are uninitialised; the steps overwrite every row before write reads
    // them.
    _input = QImage(_source.size(), inputFormat(_format));
    if (_input.isNull())
        return false;
    _nextRow = 0;
    _position = 0;
    // Widened before multiplying, so a large picture's byte count does not overflow int.
    _length = 4 * qint64(_source.width()) * qint64(_source.height());
    _onProgress = std::move(onProgress);
    _onComplete = std::move(onComplete);
    _timer = Clock::instance().start(_interval, true, [this] { step(); }, _lifetime.watch());
    return true;
}

// May be called when idle or repeatedly. The completion is dropped without being called, while
// position and length keep their last values.
void BackgroundImageEncoder::cancel()
{
    if (_timer)
        Clock::instance().cancel(_timer);
    _timer = 0;
    _source = QImage();
    _input = QImage();
    _onComplete = nullptr;
}

void BackgroundImageEncoder::step()
{
    // Callers may drop their last reference from a callback; stay alive until done.
    std::shared_ptr<BackgroundImageEncoder> keep;
    // An encoder not owned by a shared_ptr throws here and runs without the extra reference.
    try {
        keep = shared_from_this();
    } catch (const std::bad_weak_ptr &) {
    }

    const int width = _source.width();
    // Whole rows only, at least one: 65536 pixels at width 1000 make 65 rows, and a row wider than
    // the block size is still read in one step.
    const int rows = std::max(1, _stepPixels / width);
    const int end = std::min(_source.height(), _nextRow + rows);
    const QImage block = _source.copy(0, _nextRow, width, end - _nextRow).convertToFormat(_input.format());
    // Both images have the same width and format, hence the same row stride, so a full stride can
    // be copied, padding included.
    for (int y = _nextRow; y < end; ++y)
        std::copy_n(block.constScanLine(y - _nextRow), _input.bytesPerLine(), _input.scanLine(y));
    _nextRow = end;
    _position = 4 * qint64(width) * qint64(end);

    const bool done = _nextRow >= _source.height();
    QByteArray bytes;
    Complete complete;
    if (done) {
        // Stopped before the callbacks run, so isRunning is already false there and a callback can
        // call start again.
        Clock::instance().cancel(_timer);
        _timer = 0;
        bytes = write();
        _source = QImage();
        _input = QImage();
        // Taken out before progress is called, so a restart from that callback can install its own
        // completion without losing this one.
        complete = std::move(_onComplete);
        _onComplete = nullptr;
    }
    // Copies: a callback may cancel or restart this encoder.
    if (Progress progress = _onProgress)
        progress(_position, _length);
    if (complete)
        complete(bytes);
}

QByteArray BackgroundImageEncoder::write() const
{
    if (isJpeg(_format))
        return JpegWriter::write(_input, _quality);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, _format);
    writer.setQuality(_quality);
    if (!writer.write(_input))
        return {};
    return bytes;
}

} // namespace kestro
