/*
 * Paints a progress bar in three layers, each over the last: the track, the filled part and a
 * gloss. Nothing is kept between calls, so a caller passes the full size, fraction and colour for
 * each redraw.
 */
#include "MobileProgressBarSkin.h"

#include "platform/display/Graphics.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// Moves each channel the share f of its way to 255: with f 0.25, a channel of 0x33 (51) becomes
// 102.
quint32 lighter(quint32 rgb, double f)
{
    auto up = [f](int c) { return int(std::min(255.0, c + (255 - c) * f)); };
    return quint32(up(int(rgb >> 16 & 0xFF)) << 16 | up(int(rgb >> 8 & 0xFF)) << 8 | up(int(rgb & 0xFF)));
}
} // namespace

void MobileProgressBarSkin::draw(Graphics &g, double width, double height, double fraction, quint32 barColor)
{
    g.clear();
    if (!(width > 0) || !(height > 0))
        return;
    // NaN and infinity count as empty.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const QTransform vertical = Graphics::createGradientBox(width, height, M_PI / 2);
    // Track: dark at the top, lighter at the bottom.
    g.beginGradientFill({0x333333}, {1}, {0}, vertical);
    g.drawRoundRect(0, 0, width, height, height);
    g.endFill();
    if (f <= 0)
        return;
    // Never narrower than the height, so the round ends keep their shape: at 200 x 20, 1% fills
    // 20, not 2.
    const double filled = std::max(height, width * f);
    // The bar in its colour, lightening toward the bottom.
    g.beginGradientFill({barColor, lighter(barColor, 0.25)}, {1, 1}, {0, 255}, vertical);
    g.drawRoundRect(0, 0, filled, height, height);
    g.endFill();
    // Gloss over the upper half.
    g.beginGradientFill({0xFFFFFF}, {0.25}, {0}, Graphics::createGradientBox(filled, height / 2, M_PI / 2));
    g.drawRoundRect(height / 4, 1, std::max(0.0, filled - height / 2), height / 2 - 1, height / 2);
    g.endFill();
}

} // namespace kestro
