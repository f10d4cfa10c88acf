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

BackgroundImageEncoder::BackgroundImageEncoder(QByteArray format, int quality, int stepIntervalMs, int stepPixels)
    : m_format(std::move(format)), m_quality(quality), m_interval(std::max(1, stepIntervalMs)),
      m_stepPixels(std::max(1, stepPixels))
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
    m_source = image.convertToFormat(QImage::Format_ARGB32);
    m_input = QImage(m_source.size(), inputFormat(m_format));
    if (m_input.isNull())
        return false;
    m_nextRow = 0;
    m_position = 0;
    m_length = 4 * qint64(m_source.width()) * qint64(m_source.height());
    m_onProgress = std::move(onProgress);
    m_onComplete = std::move(onComplete);
    m_timer = Clock::instance().start(m_interval, true, [this] { step(); }, m_lifetime.watch());
    return true;
}

void BackgroundImageEncoder::cancel()
{
    if (m_timer)
        Clock::instance().cancel(m_timer);
    m_timer = 0;
    m_source = QImage();
    m_input = QImage();
    m_onComplete = nullptr;
}

void BackgroundImageEncoder::step()
{
    // Callers may drop their last reference from a callback; stay alive until done.
    std::shared_ptr<BackgroundImageEncoder> keep;
    try {
        keep = shared_from_this();
    } catch (const std::bad_weak_ptr &) {
    }

    const int width = m_source.width();
    const int rows = std::max(1, m_stepPixels / width);
    const int end = std::min(m_source.height(), m_nextRow + rows);
    const QImage block = m_source.copy(0, m_nextRow, width, end - m_nextRow).convertToFormat(m_input.format());
    for (int y = m_nextRow; y < end; ++y)
        std::copy_n(block.constScanLine(y - m_nextRow), m_input.bytesPerLine(), m_input.scanLine(y));
    m_nextRow = end;
    m_position = 4 * qint64(width) * qint64(end);

    const bool done = m_nextRow >= m_source.height();
    QByteArray bytes;
    Complete complete;
    if (done) {
        Clock::instance().cancel(m_timer);
        m_timer = 0;
        bytes = write();
        m_source = QImage();
        m_input = QImage();
        complete = std::move(m_onComplete);
        m_onComplete = nullptr;
    }
    // Copies: a callback may cancel or restart this encoder.
    if (Progress progress = m_onProgress)
        progress(m_position, m_length);
    if (complete)
        complete(bytes);
}

QByteArray BackgroundImageEncoder::write() const
{
    if (isJpeg(m_format))
        return JpegWriter::write(m_input, m_quality);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, m_format);
    writer.setQuality(m_quality);
    if (!writer.write(m_input))
        return {};
    return bytes;
}

} // namespace kestro
