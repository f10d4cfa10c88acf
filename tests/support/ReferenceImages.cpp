/*
 * Paints a stage into an image and counts the pixels in which two images differ, so that a drawing
 * can be checked against a stored picture. The stored picture is read from disk, after being
 * rewritten from the current shot when an environment variable asks for it.
 */
#include "ReferenceImages.h"

#include "Colours.h"

#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace kestro {

QImage ReferenceImages::shotOf(Stage &stage, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before anything is painted over
    // it.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    Renderer::render(painter, stage);
    painter.end();
    return picture;
}

int ReferenceImages::differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    // Both go to one unpremultiplied format, so that pixels compare by colour and not by how each
    // image stores them.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    // Pixels only one picture has count as differing: a picture of the wrong size never passes.
    count += std::abs(x.width() * x.height() - y.width() * y.height());
    for (int row = 0; row < std::min(x.height(), y.height()); ++row)
        for (int col = 0; col < std::min(x.width(), y.width()); ++col)
            if (Colours::difference(QColor::fromRgba(x.pixel(col, row)), QColor::fromRgba(y.pixel(col, row))) > tolerance)
                ++count;
    return count;
}

QImage ReferenceImages::load(const QImage &shot, const QString &path)
{
    // Being set is enough, whatever the value. Without the variable shot is ignored, and a missing
    // or unreadable file gives a null image.
    if (qEnvironmentVariableIsSet("KESTRO_WRITE_REFERENCES") && !shot.save(path))
        return QImage();
    return QImage(path);
}

QImage ReferenceImages::quadrants(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the middle goes right and down: at width 5, columns 0 and 1 are
            // left, 2 to 4 right.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            picture.setPixelColor(x, y,
                                  bottom ? (right ? QColor(240, 200, 0) : QColor(30, 60, 220))
                                         : (right ? QColor(20, 160, 40) : QColor(220, 30, 30)));
        }
    return picture;
}

} // namespace kestro
