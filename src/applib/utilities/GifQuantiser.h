#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace kestro {

// Reduces one picture to a palette of at most 256 colours and an index per
// pixel, through libimagequant. Pixels less than half opaque all become one
// transparent palette entry (GIF has no partial alpha). Safe to run on several
// threads at once: each call has its own quantiser state.
class GifQuantiser {
public:
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> indexes; // row by row, width × height
        std::vector<QRgb> palette;         // opaque colours; the transparent entry's colour is 0
        int transparent = -1;              // the see-through entry, or -1
    };

    // The quantiser's speed, 1 (best) to 10 (fastest). threads bounds the
    // library's own worker threads for this call (0 leaves its default, one
    // per core). False, with out unchanged, when the quantiser fails.
    static bool quantise(const QImage &picture, int speed, int threads, Frame &out);
};

} // namespace kestro
