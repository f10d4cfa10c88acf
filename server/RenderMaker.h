#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace kestro {

// Makes a render's files from a kest's frame pictures: the animated GIF
// (through the app's own GIF writer), the poster of the frames in columns,
// and the MP4 video (through FFmpeg's libraries). Pure functions of their
// input, safe to run on a worker thread.
class RenderMaker {
public:
    // The delay between frames in milliseconds for a render's delay id; GIF
    // players treat less than 20 ms as slow, so that is the floor.
    static int frameDelayMs(int delay);

    static QByteArray makeGif(const QList<QImage> &frames, int delayMs);
    // The frames left to right, then top to bottom, each cell the size of the
    // first frame, on white.
    static QImage makePoster(const QList<QImage> &frames, int columns);
    // H.264 when the encoder is there, else MPEG-4 part 2; false on failure.
    static bool makeMp4(const QList<QImage> &frames, int delayMs, const QString &path, QString *error = nullptr);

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
