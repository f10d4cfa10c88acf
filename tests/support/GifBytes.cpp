/*
 * Builds a GIF byte by byte in memory: header, one palette shared by all frames, an optional loop
 * block, then each frame with its delay and pixels, and a closing byte. Pixels become palette
 * indices, which are packed as 9-bit codes and cut into length-prefixed blocks. The palette loop
 * and the index function must keep the same 3-3-2 bit layout, or colours come out wrong.
 */
#include "GifBytes.h"

namespace kestro {

namespace {

void put16(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Keeps the top bits of each channel: yellow (255, 255, 0) gives 7 << 5 | 7 << 2 | 0 = 252.
int paletteIndex(QRgb c)
{
    return (qRed(c) >> 5) << 5 | (qGreen(c) >> 5) << 2 | (qBlue(c) >> 6);
}

// LZW codes of 9 bits, a clear code before the table would widen them.
QByteArray imageData(const QImage &image)
{
    // After a clear, a decoder adds an entry from 258 on for each code but the first, so 254
    // pixels fill it up to 510, still within 9 bits.
    constexpr int CLEAR = 256, END = 257, RUN = 254;
    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        // Codes go in low bit first; at most 7 bits are left over, so 16 are held at once.
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            packed.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    int run = 0;
    put(CLEAR);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (run == RUN) {
                put(CLEAR);
                run = 0;
            }
            put(paletteIndex(image.pixel(x, y)));
            ++run;
        }
    put(END);
    if (count > 0)
        packed.append(char(bits & 0xFF));
    QByteArray out;
    out.append(char(8));
    // A block's length must fit in one byte, hence 255 at most; the zero length after the loop
    // ends the data.
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    return out;
}

} // namespace

QByteArray GifBytes::write(const QList<Frame> &frames, bool loop)
{
    QByteArray out("GIF89a");
    const int width = frames.isEmpty() ? 1 : frames.front().image.width();
    const int height = frames.isEmpty() ? 1 : frames.front().image.height();
    put16(out, width);
    put16(out, height);
    out.append(char(0xF7));
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        out.append(char(((i >> 5) & 7) * 255 / 7));
        out.append(char(((i >> 2) & 7) * 255 / 7));
        out.append(char((i & 3) * 255 / 3));
    }
    if (loop) {
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        put16(out, 0);
        out.append(char(0));
    }
    for (const Frame &frame : frames) {
        // A larger frame is cut to the first one's size, a smaller one filled out with black.
        const QImage image = frame.image.convertToFormat(QImage::Format_RGB32).copy(0, 0, width, height);
        out.append("\x21\xF9\x04\x04", 4);
        // GIF delays count hundredths of a second: 100 ms is stored as 10, anything under 10 ms as
        // 0.
        put16(out, qMax(0, frame.delayMs / 10));
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out.append(char(0));
        out.append(imageData(image));
    }
    out.append(char(0x3B));
    return out;
}

QRgb GifBytes::colourOf(int index)
{
    static const QRgb colours[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),   qRgb(255, 255, 0),
                                   qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    // Colours repeat after eight frames; index must not be negative.
    return colours[index % 8];
}

QByteArray GifBytes::coloured(int count, int width, int height, const QList<int> &delays)
{
    QList<Frame> frames;
    for (int i = 0; i < count; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colourOf(i));
        frames.push_back({image, delays.isEmpty() ? 100 : delays.at(i % delays.size())});
    }
    return write(frames);
}

} // namespace kestro
