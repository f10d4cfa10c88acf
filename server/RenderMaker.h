#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

namespace kestro {

// Makes a render's files from a kest's frame pictures: the animated GIF
// (through the app's own GIF writer), the poster of the frames in columns,
// and the MP4 video (through FFmpeg's libraries). Pure functions of their
// input, safe to run on a worker thread. Each maker takes its frames one at
// a time, so a render of many frames holds one decoded frame at once.
class RenderMaker {
public:
    // The frame at an index, made when asked for; a null picture is left out.
    using FrameAt = std::function<QImage(int index)>;
    // A poster larger than this gets smaller cells.
    static constexpr qint64 MAX_POSTER_PIXELS = qint64(8192) * 8192;

    // The delay between frames in milliseconds for a render's delay id; GIF
    // players treat less than 20 ms as slow, so that is the floor.
    static int frameDelayMs(int delay);

    static QByteArray makeGif(const QList<QImage> &frames, int delayMs);
    static QByteArray makeGif(int count, const FrameAt &frameAt, int delayMs);
    // The frames left to right, then top to bottom, each cell the size of the
    // first frame, on white.
    static QImage makePoster(const QList<QImage> &frames, int columns);
    static QImage makePoster(int count, const FrameAt &frameAt, QSize cell, int columns);
    // H.264 when the encoder is there, else MPEG-4 part 2; false on failure.
    static bool makeMp4(const QList<QImage> &frames, int delayMs, const QString &path, QString *error = nullptr);
    static bool makeMp4(int count, const FrameAt &frameAt, int delayMs, const QString &path, QString *error = nullptr);

    struct VideoInfo {
        bool ok = false;
        int width = 0;
        int height = 0;
        int frames = 0; // decoded frames
        QString codec;
    };
    // Opens and decodes a video file with FFmpeg.
    static VideoInfo probeVideo(const QString &path);
};

} // namespace kestro
