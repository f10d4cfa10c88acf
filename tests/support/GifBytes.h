#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace kestro {

// Small animated GIFs for tests, written without compression (every pixel
// its own code, the code table cleared before it grows), so that each frame
// carries its own delay and a test can build any file it needs.
class GifBytes {
public:
    struct Frame {
        QImage image;
        int delayMs = 100;
    };

    GifBytes() = delete;

    // Frames of the first frame's size, colours taken to a 3-3-2 palette;
    // loop makes the file repeat forever.
    static QByteArray write(const QList<Frame> &frames, bool loop = true);
    // count frames of width x height, frame i filled with its own colour and
    // shown for delays[i % delays.size()] ms.
    static QByteArray coloured(int count, int width, int height, const QList<int> &delays);
    // The colour frame i of coloured() is filled with (exact in the palette).
    static QRgb colourOf(int index);
};

} // namespace kestro
