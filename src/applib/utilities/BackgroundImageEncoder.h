#pragma once

#include "platform/Clock.h"
#include "platform/Lifetime.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>

namespace kestro {

// Encodes one picture with Qt's image writer without holding the UI thread for
// the whole picture: on each step of the clock it reads a block of the pixel
// data into the writer's input form, and the step that reads the last block
// writes the file. Runs entirely on the clock, so it is deterministic under a
// virtual clock.
class BackgroundImageEncoder : public std::enable_shared_from_this<BackgroundImageEncoder> {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;
    using Complete = std::function<void(const QByteArray &bytes)>;

    static constexpr int DEFAULT_STEP_PIXELS = 65536;

    // format and quality as QImageWriter takes them; stepIntervalMs between steps.
    BackgroundImageEncoder(QByteArray format, int quality, int stepIntervalMs, int stepPixels = DEFAULT_STEP_PIXELS);
    ~BackgroundImageEncoder();
    BackgroundImageEncoder(const BackgroundImageEncoder &) = delete;
    BackgroundImageEncoder &operator=(const BackgroundImageEncoder &) = delete;

    // False, and nothing scheduled, for a null or empty picture or while running.
    // onProgress follows every step with the bytes of pixel data read so far;
    // onComplete gets the file bytes (empty when the writer failed).
    bool start(const QImage &image, Progress onProgress, Complete onComplete);
    void cancel();

    bool isRunning() const { return _timer != 0; }
    // How far into the pixel data (32-bit pixels, row after row) reading has got.
    qint64 position() const { return _position; }
    qint64 length() const { return _length; }

private:
    void step();
    QByteArray write() const;

    QByteArray _format;
    int _quality;
    int _interval;
    int _stepPixels;
    QImage _source;
    QImage _input;
    int _nextRow = 0;
    qint64 _position = 0;
    qint64 _length = 0;
    Progress _onProgress;
    Complete _onComplete;
    Clock::TimerId _timer = 0;
    Lifetime _lifetime;
};

} // namespace kestro
