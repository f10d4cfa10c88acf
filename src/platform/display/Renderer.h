#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>

class QPainter;

namespace kestro {

class DisplayObject;

// Paints display trees with QPainter. Each object's own picture is kept as a
// bitmap at the device scale it is shown at and composited on later paints;
// it is stroked again only when its drawing or that scale changes. Pictures
// that would be huge are not kept and are drawn directly. Alpha is applied
// clamped; masks clip by the mask's drawn shape; drop shadows are the
// blurred alpha of the object's picture, drawn offset beneath it.
class Renderer {
public:
    // Cached pictures stop at this many pixels a side, and this many pixels in all.
    static constexpr int MAX_CACHE_SIDE = 4096;
    static constexpr qint64 MAX_CACHE_PIXELS = qint64(2048) * 2048;

    // Paints the object with its own transform, below the painter's current
    // transform. Objects outside the painter's clip (or the device) are skipped.
    // Stale pictures are drawn again on the global thread pool, and a frame
    // of many pictures into an image is composited in bands on it; all of it
    // is joined before render returns.
    static void render(QPainter &painter, DisplayObject &root);
    // How many threads render may use (0: as many as the global pool has; 1:
    // one, no bands and no pictures drawn side by side: the calling thread,
    // or one of the pool's where one painter draws many steps). For
    // diagnostics and measurements.
    static void setMaxThreads(int threads);

    // Draws the object into the image as the runtime's bitmap draw does: in its
    // own units, its own place, turn, scale, alpha and visibility not applied,
    // then the matrix.
    static void draw(QImage &target, DisplayObject &source, const QTransform &matrix = {}, bool smoothing = true);
    // As draw, but as a frame on the screen paints it: through the pictures
    // kept of each object (drawn anew where stale, on all cores, and kept for
    // the frames after), and a held object as it is painted unheld. For
    // pictures of parts of the screen at the scale it shows them at.
    static void capture(QImage &target, DisplayObject &source, const QTransform &matrix = {});
    // A new picture of that size filled with the background (ARGB; alpha 0 for transparent).
    static QImage snapshot(DisplayObject &source, QSize size, QColor background, const QTransform &matrix = {},
                           bool smoothing = true);
};

} // namespace kestro
