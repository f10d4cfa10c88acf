/*
 * Paints vector shapes into display objects, turns, scales and crops pictures, and measures or
 * restyles text fields. The vector methods first fetch the object's Graphics through graphicsOf,
 * so an object that cannot be drawn on throws before anything about it has changed. The picture
 * methods leave their input alone: rotating, scaling and cropping paint onto a fresh RGB32 image,
 * whose background shows wherever the source is transparent or absent.
 */
#include "Helper.h"

#include "MatrixTransformer.h"
#include "applib/managers/Encoder.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace kestro {

namespace {

// Casting pointers yields null on a mismatch, so the types can be tried in turn; callers get a
// usable reference or std::invalid_argument.
Graphics &graphicsOf(DisplayObject &object)
{
    if (auto *sprite = dynamic_cast<Sprite *>(&object))
        return sprite->graphics();
    if (auto *shape = dynamic_cast<Shape *>(&object))
        return shape->graphics();
    throw std::invalid_argument("The object has no vector drawing.");
}

} // namespace

void Helper::drawRect(DisplayObject &object, const QRectF &r, double lineThickness, quint32 lineColor,
                      double lineAlpha, quint32 fillColor, double fillAlpha)
{
    Graphics &g = graphicsOf(object);
    g.lineStyle(lineThickness, lineColor, lineAlpha);
    g.beginFill(fillColor, fillAlpha);
    g.drawRect(r.x(), r.y(), r.width(), r.height());
    g.endFill();
}

void Helper::drawRoundRect(DisplayObject &object, const QRectF &r, quint32 fillColor, double fillAlpha, double corner,
                           double lineAlpha, quint32 lineColor, double lineThickness)
{
    Graphics &g = graphicsOf(object);
    g.lineStyle(lineThickness, lineColor, lineAlpha);
    g.beginFill(fillColor, fillAlpha);
    g.drawRoundRect(r.x(), r.y(), r.width(), r.height(), corner, corner);
    g.endFill();
}

void Helper::drawEllipse(DisplayObject &object, const QRectF &r, double lineThickness, quint32 lineColor,
                         double lineAlpha, quint32 fillColor, double fillAlpha)
{
    Graphics &g = graphicsOf(object);
    g.lineStyle(lineThickness, lineColor, lineAlpha);
    g.beginFill(fillColor, fillAlpha);
    g.drawEllipse(r.x(), r.y(), r.width(), r.height());
    g.endFill();
}

void Helper::drawGradient(DisplayObject &object, const QRectF &r, const QVector<quint32> &colors,
                          const QVector<double> &alphas, double angle)
{
    Graphics &g = graphicsOf(object);
    // The two fixed stops call for two colours and two alphas. The gradient box matches the
    // rectangle drawn next, so the blend spans exactly that area.
    g.beginGradientFill(colors, alphas, {0, 255}, Graphics::createGradientBox(r.width(), r.height(), angle, r.x(), r.y()));
    g.drawRect(r.x(), r.y(), r.width(), r.height());
}

void Helper::drawGradientBox(DisplayObject &object, double x, double y, double width, double height,
                             const QVector<quint32> &colors, const QVector<double> &alphas, const QVector<int> &stops,
                             double angle)
{
    Graphics &g = graphicsOf(object);
    // Zero alpha hides the border, so a line style left by an earlier call does not outline the
    // box.
    g.lineStyle(1, 0xFFFFFF, 0);
    g.beginGradientFill(colors, alphas, stops, Graphics::createGradientBox(width, height, angle, x, y));
    g.drawRect(x, y, width, height);
    g.endFill();
}

void Helper::drawArrow(DisplayObject &object, double, double, quint32 color, double alpha, double size, double angle)
{
    Graphics &g = graphicsOf(object);
    g.clear();
    g.beginFill(color, alpha);
    g.lineStyle(size, color, alpha);
    // The tip sits at the object's origin: size 10 gives the corners (0,0), (-10,10) and (10,10),
    // twice as wide as high.
    g.moveTo(0, 0);
    g.lineTo(-size, size);
    g.lineTo(size, size);
    g.lineTo(0, 0);
    g.endFill();
    object.setRotation(angle);
}

void Helper::drawHorizontalDottedLine(DisplayObject &object, int count, double spacing, double radius, quint32 color)
{
    Graphics &g = graphicsOf(object);
    for (int i = 0; i < count; ++i) {
        g.beginFill(color, 1);
        // Centres lie twice the spacing apart, so spacing 5 puts them at 0, 10 and 20. A count of
        // zero or less draws nothing.
        g.drawCircle(2 * spacing * i, 0, radius);
        g.endFill();
    }
}

void Helper::drawVerticalDottedLine(DisplayObject &object, int count, double spacing, double radius, quint32 color)
{
    Graphics &g = graphicsOf(object);
    for (int i = 0; i < count; ++i) {
        g.beginFill(color, 1);
        g.drawCircle(0, 2 * spacing * i, radius);
        g.endFill();
    }
}

// The angle is absolute. The present rotation is undone about the pivot first, then the new one
// applied: an object at 30 asked for 90 turns by -30 and then 90, ending at 90, not 120. Angle 0
// just straightens it. The pivot is in the object's own coordinates.
DisplayObject &Helper::rotateComponent(DisplayObject &object, double angle, std::optional<QPointF> pivot)
{
    const QPointF p = pivot.value_or(QPointF(object.width() / 2, object.height() / 2));
    QTransform matrix = object.transformMatrix();
    MatrixTransformer::rotateAroundInternalPoint(matrix, p.x(), p.y(), -object.rotation());
    object.setTransformMatrix(matrix);
    if (angle != 0) {
        matrix = object.transformMatrix();
        MatrixTransformer::rotateAroundInternalPoint(matrix, p.x(), p.y(), angle);
        object.setTransformMatrix(matrix);
    }
    return object;
}

QImage Helper::rotateBitmapData(const QImage &data, double angle, bool smoothing, quint32 fill)
{
    if (data.isNull())
        return {};
    // Quarter turns swap the sides; other angles keep the source's size, as
    // the picture import only ever turns by 90, 180 and 270.
    const int quarter = int(std::lround(angle / 90.0));
    // The comparison is exact: 90, -90 and 270 swap the sides, so 400x300 becomes 300x400, while
    // 180 and 89.9 keep them.
    const bool swapped = std::fmod(std::fabs(angle), 180.0) == 90.0 && quarter * 90.0 == angle;
    const QSize size = swapped ? data.size().transposed() : data.size();
    QImage out(size, QImage::Format_RGB32);
    out.fill(QColor::fromRgb(fill & 0xFFFFFF));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
    // Painter transforms act on the drawing in reverse order: the picture is centred on the
    // origin, turned there, then moved to the middle of the output. Another order would swing it
    // out of view.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(angle);
    painter.drawImage(QPointF(-data.width() / 2.0, -data.height() / 2.0), data);
    painter.end();
    return out;
}

QImage Helper::scaleBitmap(const QImage &picture, int width, int height, bool smoothing)
{
    if (width < 1 || height < 1)
        throw std::invalid_argument("Invalid BitmapData.");
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(Qt::white);
    // Leaves a blank white picture, and must come before the divisions by the source's sides
    // below.
    if (picture.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
    // Each side has its own factor, so proportions may change: 400x300 to 200x200 scales by 0.5
    // and about 0.67.
    painter.scale(double(width) / picture.width(), double(height) / picture.height());
    painter.drawImage(QPointF(0, 0), picture);
    painter.end();
    return out;
}

QImage Helper::cropImage(const QImage &data, QPointF origin, double width, double height)
{
    // Fractions are dropped before the check, so a width of 0.9 counts as 0 and throws.
    const int w = int(width), h = int(height);
    if (w < 1 || h < 1)
        throw std::invalid_argument("Invalid BitmapData.");
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::white);
    // A negative origin moves to 0 without shrinking the crop: x -20 with width 100 takes columns
    // 0 to 99. Whatever reaches past the picture's far edges stays white.
    const QPoint from(int(std::max(0.0, origin.x())), int(std::max(0.0, origin.y())));
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), data, QRect(from, QSize(w, h)));
    painter.end();
    return out;
}

QRectF Helper::scaleToFit(const QRectF &frame, const QRectF &content)
{
    double scale;
    // The tighter side decides. A 200x200 frame with 400x100 content compares 1 with 0.25, scales
    // by 0.5 and returns 200x50 at the frame's top left, not centred. Smaller content is enlarged.
    // Sides must not be zero, since they are divisors.
    if (frame.height() / frame.width() > content.height() / content.width())
        scale = frame.width() / content.width();
    else
        scale = frame.height() / content.height();
    return QRectF(frame.x(), frame.y(), content.width() * scale, content.height() * scale);
}

QImage Helper::renderComponentAsBitmap(DisplayObject &object)
{
    // The extra row keeps a fractional last line: height 20.6 gives 21 rows.
    const int w = int(object.width()), h = int(object.height()) + 1;
    if (w < 1 || h < 1)
        throw std::invalid_argument("Invalid BitmapData.");
    return Renderer::snapshot(object, QSize(w, h), QColor(Qt::white));
}

void Helper::clearContent(DisplayObjectContainer &container)
{
    // Taking the first child until none remain avoids an index that would skip children as they
    // shift down.
    while (container.numChildren() > 0)
        container.removeChildAt(0);
}

void Helper::removeAllPopups(DisplayObjectContainer &container)
{
    // A snapshot: each child is looked at once, whatever the removals do.
    const auto children = container.children();
    // The parent test skips a child that an earlier removal has already taken off.
    for (const auto &child : children)
        if (child->name() == QLatin1String("Alert") && child->parent() == &container)
            container.removeChild(child.get());
}

int Helper::getTextHeight(const TextField &control, DisplayObjectContainer &container)
{
    // A hidden copy with the same format, width and text wraps in the control's place, leaving the
    // control untouched. It joins the container only while its lines are measured.
    auto probe = std::make_shared<TextField>();
    probe->setVisible(false);
    probe->setMultiline(true);
    probe->setWordWrap(true);
    probe->setDefaultTextFormat(control.defaultTextFormat());
    probe->setWidth(control.boxWidth());
    probe->setText(control.text());
    container.addChild(probe);
    int height = 0;
    // The fraction is dropped after each line, not once at the end: two lines of 18.7 give 18,
    // then 36, not 37.
    for (double line : probe->lineHeights())
        height = int(height + line);
    container.removeChild(probe.get());
    return height;
}

void Helper::bolden(TextField &label, const QString &word, bool highlight, quint32 color, double size)
{
    // The label's text stays plain text with a format range over the word, so
    // nothing the user typed is ever read as markup.
    const QString text = label.text();
    if (text.isEmpty() || word.isEmpty())
        return;
    // Only the first match counts; it is case-sensitive and may lie inside a longer word. "cat" in
    // "concat" gives the range 3 to 6, end excluded.
    const int at = text.indexOf(word);
    if (at < 0)
        return;
    TextFormat format = label.defaultTextFormat();
    format.bold = true;
    format.size = size;
    // Without highlight the word turns white, whatever colour was passed.
    format.color = highlight ? color : 0xFFFFFF;
    label.setTextFormat(format, at, at + int(word.size()));
}

QByteArray Helper::bitmapToJPEGByteArray(const QImage &picture)
{
    return Encoder::Instance().encodeJPEG(picture);
}

QByteArray Helper::bitmapToPNGByteArray(const QImage &picture)
{
    return Encoder::Instance().encodePNG(picture);
}

} // namespace kestro
