/*
 * Turns pictures into BMP, GIF, PNG or JPEG bytes, either within the call or piece by piece as the
 * Clock runs. The direct PNG and JPEG forms share encodeNow; the background forms share
 * startBackground, which keeps a codec in _running until its completion callback passes the bytes
 * to finishBackground. All background work reports through one busy flag and one percentage. A
 * frame-by-frame GIF needs beginEncodeGIF, then encodeGIFFrame, then finishEncodeGIF on the shared
 * _gif, while encodeGIF drives a writer of its own.
 */
#include "Encoder.h"

#include "Configuration.h"
#include "Logger.h"
#include "applib/events/EncoderEvent.h"
#include "applib/utilities/BackgroundImageEncoder.h"
#include "applib/utilities/BmpWriter.h"
#include "applib/utilities/JpegWriter.h"
#include "platform/Clock.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
bool usable(const QImage &image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

QByteArray writeWithQt(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        Logger::Instance().warn(QStringLiteral("Encoder: %1 writer failed: %2")
                                    .arg(QLatin1String(format), writer.errorString()));
        // Anything written before the failure is dropped, so an empty array is the one sign of
        // failure that encodeNow has to test.
        return {};
    }
    return bytes;
}

// Rounds to the nearest whole percent: 1 of 3 gives 33, 2 of 3 gives 67. A total of zero or less
// gives 0 instead of a division by zero.
unsigned roundedPercent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return unsigned(std::lround(100.0 * double(done) / double(total)));
}
} // namespace

// The state of one encodeGIF call. The shared pointer handed from step to step keeps it alive
// between timers, and next counts the pictures already taken.
struct Encoder::GifRun {
    GifWriter writer;
    QList<QImage> pictures;
    qsizetype next = 0;
    GifCallback callback;
};

Encoder::Encoder() : _stepPixels(BackgroundImageEncoder::DEFAULT_STEP_PIXELS)
{
    // Read once, so a RenderQuality stored after this encoder was made does not change its JPEGs.
    _jpegQuality = readJpegQuality();
}

unsigned Encoder::readJpegQuality()
{
    const Value setting = Configuration::Instance().getProperty(QStringLiteral("RenderQuality"));
    const double quality = setting.toNumber();
    // A missing or unreadable setting would otherwise read as 0, the worst quality.
    if (setting.isNullish() || std::isnan(quality)) {
        Logger::Instance().warn(QStringLiteral("Encoder: RenderQuality is not a number; using %1").arg(DEFAULT_JPEG_QUALITY));
        return DEFAULT_JPEG_QUALITY;
    }
    // Clamped before the conversion, because a negative or very large double has no defined
    // unsigned value: 87.9 gives 87, -5 gives 0 and 250 gives 100.
    return unsigned(std::clamp(std::trunc(quality), 0.0, 100.0));
}

Encoder::~Encoder()
{
    stopJpegTimer();
    // The codecs' callbacks capture this without a lifetime watch, so they are cancelled while the
    // encoder still exists.
    for (const auto &codec : _running)
        codec->cancel();
}

QByteArray Encoder::encodeBitmap(const QImage &pixels)
{
    if (!usable(pixels)) {
        Logger::Instance().warn(QStringLiteral("Encoder: no picture to write as BMP"));
        return {};
    }
    return BmpWriter::write(pixels);
}

void Encoder::beginEncodeGIF(int delayMs, bool loop)
{
    _gif.begin(delayMs, loop, GIF_SAMPLE_FACTOR);
}

bool Encoder::encodeGIFFrame(const QImage &pixels)
{
    if (!_gif.isStarted()) {
        Logger::Instance().warn(QStringLiteral("Encoder: GIF frame given before beginEncodeGIF"));
        return false;
    }
    if (!_gif.addFrame(pixels)) {
        Logger::Instance().warn(QStringLiteral("Encoder: GIF frame not added"));
        return false;
    }
    return true;
}

QByteArray Encoder::finishEncodeGIF()
{
    return _gif.finish();
}

void Encoder::encodeGIF(const QList<QImage> &pictures, GifCallback callback, int delayMs, bool loop)
{
    // The whole list is checked first, so one empty picture means no progress events at all, just
    // the empty answer.
    const bool valid = !pictures.isEmpty() && std::all_of(pictures.begin(), pictures.end(), usable);
    if (!valid) {
        Logger::Instance().warn(QStringLiteral("Encoder: no GIF made: the list is empty or holds an empty picture"));
        if (callback)
            callback(QByteArray());
        return;
    }
    // A run of its own, so a frame-by-frame GIF under way is left alone.
    auto run = std::make_shared<GifRun>();
    run->writer.begin(delayMs, loop, GIF_BATCH_SAMPLE_FACTOR);
    run->pictures = pictures;
    run->callback = std::move(callback);
    // The first picture is added during this call; with a list of one, the callback runs before
    // encodeGIF returns.
    continueGIF(run);
}

void Encoder::continueGIF(const std::shared_ptr<GifRun> &run)
{
    // Counted up before use: the first step makes it 1 and reads index 0, so the logged number
    // starts at 1.
    const qsizetype number = ++run->next;
    Logger::Instance().log(QStringLiteral("rendering frame: ") + QString::number(number));
    if (!run->writer.addFrame(run->pictures.at(number - 1)))
        Logger::Instance().warn(QStringLiteral("Encoder: GIF frame ") + QString::number(number) + QStringLiteral(" not added"));
    EncoderEvent progress(EncoderEvent::PROGRESS);
    // For a GIF the event carries the frame number, not a percentage: the third of 20 pictures
    // sends 3.
    progress.progress = unsigned(number);
    dispatchEvent(progress);

    if (run->next < run->pictures.size()) {
        Clock::instance().start(GIF_FRAME_PAUSE_MS, false, [this, run] { continueGIF(run); }, _lifetime.watch());
        return;
    }
    const QByteArray bytes = run->writer.finish();
    // A run without a callback is allowed; its progress events still go out and the bytes are
    // dropped.
    if (GifCallback callback = std::move(run->callback))
        callback(bytes);
}

QByteArray Encoder::encodeNow(const QImage &pixels, const char *format, int quality)
{
    if (!usable(pixels)) {
        Logger::Instance().warn(QStringLiteral("Encoder: no picture to write as %1").arg(QString::fromLatin1(format).toUpper()));
        return {};
    }
    const bool jpeg = qstrcmp(format, "jpeg") == 0;
    QString error;
    const QByteArray bytes = jpeg ? JpegWriter::write(pixels, quality, &error) : writeWithQt(pixels, format, quality);
    // writeWithQt logs its own failures, so only the JPEG writer's error is logged here.
    if (jpeg && bytes.isEmpty())
        Logger::Instance().warn(QStringLiteral("Encoder: jpeg writer failed: ") + error);
    // Sent before the return, so listeners run before the caller holds the bytes.
    if (!bytes.isEmpty())
        sendComplete(Value());
    return bytes;
}

QByteArray Encoder::encodePNG(const QImage &pixels)
{
    return encodeNow(pixels, "png", PNG_FAST_QUALITY);
}

QByteArray Encoder::encodeJPEG(const QImage &pixels)
{
    return encodeNow(pixels, "jpeg", int(_jpegQuality));
}

std::shared_ptr<BackgroundImageEncoder> Encoder::startBackground(const QImage &pixels, const char *format, int quality,
                                                                 bool reportsOwnProgress)
{
    if (!usable(pixels)) {
        Logger::Instance().warn(QStringLiteral("Encoder: no picture to write as %1").arg(QString::fromLatin1(format).toUpper()));
        return nullptr;
    }
    // Both codecs read at the PNG codec's pace.
    const int interval = int(std::lround(1000.0 / PNG_STEPS_PER_SECOND));
    auto codec = std::make_shared<BackgroundImageEncoder>(format, quality, interval, _stepPixels);
    // The codec is handed this callback, so a strong pointer in it could keep the codec alive
    // through itself.
    std::weak_ptr<BackgroundImageEncoder> weak = codec;
    BackgroundImageEncoder::Progress progress;
    if (reportsOwnProgress)
        progress = [this](qint64 done, qint64 total) { reportProgress(roundedPercent(done, total)); };
    const bool started = codec->start(pixels, progress, [this, weak](const QByteArray &bytes) {
        // The JPEG's timer goes whichever codec finishes: both share one progress count.
        stopJpegTimer();
        finishBackground(weak.lock(), bytes);
    });
    if (!started)
        return nullptr;
    // Set only once the codec has started, so a refused start leaves the state of an encoding
    // already under way untouched.
    _isEncoding = true;
    _progress = 0;
    _running.push_back(codec);
    return codec;
}

bool Encoder::encodePNGAsync(const QImage &pixels)
{
    return startBackground(pixels, "png", PNG_FAST_QUALITY, true) != nullptr;
}

bool Encoder::encodeJPEGAsync(const QImage &pixels)
{
    // The codec gets no progress callback; sampleJpegProgress polls its position instead.
    const auto codec = startBackground(pixels, "jpeg", int(_jpegQuality), false);
    if (!codec)
        return false;
    // The 100 ms timer samples how far the codec got; one timer, never an orphan.
    stopJpegTimer();
    _jpegCodec = codec;
    _jpegTimer = Clock::instance().start(JPEG_PROGRESS_INTERVAL_MS, true, [this] { sampleJpegProgress(); },
                                          _lifetime.watch());
    return true;
}

void Encoder::setBackgroundStepPixels(int pixels)
{
    // Zero and negative values become 1. The number is read when a background encoding starts.
    _stepPixels = std::max(1, pixels);
}

void Encoder::sampleJpegProgress()
{
    if (auto codec = _jpegCodec.lock())
        reportProgress(roundedPercent(codec->position(), codec->length()));
}

void Encoder::reportProgress(unsigned percent)
{
    // The percentage only rises within an encoding: samples of 10, 10 and 25 send 10 and 25, and a
    // 0 is not sent.
    if (percent <= _progress)
        return;
    _progress = percent;
    Logger::Instance().log(QString::number(percent) + QStringLiteral("%"));
    EncoderEvent event(EncoderEvent::PROGRESS);
    event.progress = percent;
    dispatchEvent(event);
}

void Encoder::finishBackground(const std::shared_ptr<BackgroundImageEncoder> &codec, const QByteArray &bytes)
{
    // Called from the codec's own callback: the caller's shared pointer keeps the codec alive past
    // its removal here. A null pointer matches no entry.
    _running.erase(std::remove(_running.begin(), _running.end(), codec), _running.end());
    _isEncoding = false;
    if (bytes.isEmpty()) {
        // A writer failure is no result: say so rather than report empty bytes as done.
        Logger::Instance().warn(QStringLiteral("Encoder: background encoding failed"));
        return;
    }
    Logger::Instance().log(QStringLiteral("encoding complete."));
    sendComplete(Value(bytes));
}

void Encoder::stopJpegTimer()
{
    if (_jpegTimer)
        Clock::instance().cancel(_jpegTimer);
    // Zero stands for no timer, so stopping twice does no harm.
    _jpegTimer = 0;
}

void Encoder::sendComplete(const Value &content)
{
    EncoderEvent event(EncoderEvent::COMPLETE);
    event.content = content;
    dispatchEvent(event);
}

} // namespace kestro
