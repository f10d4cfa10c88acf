#pragma once

#include "Manager.h"
#include "applib/utilities/GifWriter.h"
#include "platform/Lifetime.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class BackgroundImageEncoder;

// Turns pictures into file bytes: BMP of its own, GIF through giflib with
// libimagequant, JPEG through TurboJPEG, PNG through Qt's writer, at once or in the background
// on the clock. Progress and completion go out as EncoderEvents on the manager.
class Encoder : public Manager {
public:
    static constexpr int GIF_SAMPLE_FACTOR = 15;        // frame by frame
    static constexpr int GIF_BATCH_SAMPLE_FACTOR = 10;  // encodeGIF
    static constexpr int GIF_DEFAULT_DELAY_MS = 100;
    static constexpr int GIF_FRAME_PAUSE_MS = 1;
    static constexpr int PNG_STEPS_PER_SECOND = 6;
    static constexpr int JPEG_PROGRESS_INTERVAL_MS = 100;
    // Qt maps PNG quality q to zlib level (100 - q) * 9 / 91: 85 gives level 1.
    static constexpr int PNG_FAST_QUALITY = 85;
    static constexpr unsigned DEFAULT_JPEG_QUALITY = 80;

    using GifCallback = std::function<void(const QByteArray &bytes)>;

    Encoder();
    ~Encoder() override;
    static Encoder &Instance() { return CreateInstance<Encoder>(); }

    void init() {}
    bool isEncoding() const { return _isEncoding; }
    unsigned jpegQuality() const { return _jpegQuality; }
    unsigned progress() const { return _progress; }

    // Empty for a null or empty picture.
    QByteArray encodeBitmap(const QImage &pixels);

    void beginEncodeGIF(int delayMs, bool loop = true);
    // False when no GIF was begun or the picture is null or empty.
    bool encodeGIFFrame(const QImage &pixels);
    // Empty when no frame was added.
    QByteArray finishEncodeGIF();
    // Adds one picture per step, 1 ms apart, and calls back once with the bytes
    // (empty, at once, when the list is empty or holds a null picture).
    void encodeGIF(const QList<QImage> &pictures, GifCallback callback, int delayMs = GIF_DEFAULT_DELAY_MS,
                   bool loop = true);

    // The direct forms send "EncoderComplete" without content when they produced
    // bytes; a null or empty picture gives empty bytes and no event.
    QByteArray encodePNG(const QImage &pixels);
    QByteArray encodeJPEG(const QImage &pixels);
    // The background forms return false, and start nothing, for a null or empty picture.
    bool encodePNGAsync(const QImage &pixels);
    bool encodeJPEGAsync(const QImage &pixels);

    // Pixels read per background step (responsiveness against total time).
    void setBackgroundStepPixels(int pixels);
    int backgroundStepPixels() const { return _stepPixels; }

private:
    struct GifRun;
    static unsigned readJpegQuality();
    void continueGIF(const std::shared_ptr<GifRun> &run);
    QByteArray encodeNow(const QImage &pixels, const char *format, int quality);
    std::shared_ptr<BackgroundImageEncoder> startBackground(const QImage &pixels, const char *format, int quality,
                                                            bool reportsOwnProgress);
    void reportProgress(unsigned percent);
    void sendComplete(const Value &content);
    void finishBackground(const std::shared_ptr<BackgroundImageEncoder> &codec, const QByteArray &bytes);
    void stopJpegTimer();
    void sampleJpegProgress();

    unsigned _jpegQuality = DEFAULT_JPEG_QUALITY;
    bool _isEncoding = false;
    unsigned _progress = 0;
    int _stepPixels;
    GifWriter _gif;
    std::vector<std::shared_ptr<BackgroundImageEncoder>> _running;
    std::weak_ptr<BackgroundImageEncoder> _jpegCodec;
    int _jpegTimer = 0;
    Lifetime _lifetime;
};

} // namespace kestro
