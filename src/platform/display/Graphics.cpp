#include "Graphics.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

using Op = GraphicsCommand::Op;

QColor toColor(double rgb, double alpha)
{
    const quint32 c = quint32(rgb) & 0xFFFFFF;
    const double a = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, int(std::lround(a * 255)));
}

QBrush gradientBrush(const GraphicsCommand::Gradient &g)
{
    // Gradient space runs from -819.2 to 819.2 along x; the matrix places it.
    QLinearGradient linear(-819.2, 0, 819.2, 0);
    linear.setSpread(QGradient::PadSpread);
    const int n = std::min({int(g.colors.size()), int(g.alphas.size()), int(g.ratios.size())});
    QGradientStops stops;
    double last = 0;
    for (int i = 0; i < n; ++i) {
        // Stops must not go backwards.
        const double at = std::max(last, std::clamp(g.ratios[i], 0, 255) / 255.0);
        stops.append({at, toColor(g.colors[i], g.alphas[i])});
        last = at;
    }
    if (stops.isEmpty())
        return QBrush(Qt::transparent);
    linear.setStops(stops);
    QBrush brush(linear);
    brush.setTransform(g.matrix);
    return brush;
}

QPen makePen(const GraphicsCommand &c)
{
    // The runtime's thickest line is 255; 0 is a hairline of one device pixel.
    const double width = std::clamp(c.a[0], 0.0, 255.0);
    static const Qt::PenCapStyle caps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
    static const Qt::PenJoinStyle joints[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin};
    QPen pen(QBrush(toColor(c.a[1], c.a[2])), width, Qt::SolidLine, caps[int(c.a[3])], joints[int(c.a[4])]);
    pen.setMiterLimit(std::max(1.0, c.a[5]));
    return pen;
}

double penMargin(const QPen &pen)
{
    double half = pen.widthF() / 2;
    if (pen.joinStyle() == Qt::MiterJoin)
        half *= std::max(1.0, pen.miterLimit());
    else if (pen.capStyle() == Qt::SquareCap)
        half *= M_SQRT2;
    return half;
}

} // namespace

Graphics::Graphics(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}

void Graphics::append(GraphicsCommand command)
{
    m_commands.push_back(std::move(command));
    m_built = false;
    if (m_onChange)
        m_onChange();
}

void Graphics::lineStyle(double thickness, quint32 color, double alpha, Caps caps, Joints joints, double miterLimit)
{
    append({Op::LineStyle, {thickness, double(color & 0xFFFFFF), alpha, double(int(caps)), double(int(joints)), miterLimit}, {}});
}

void Graphics::beginFill(quint32 color, double alpha)
{
    append({Op::BeginFill, {double(color & 0xFFFFFF), alpha}, {}});
}

void Graphics::beginGradientFill(const QVector<quint32> &colors, const QVector<double> &alphas, const QVector<int> &ratios,
                                 const QTransform &matrix)
{
    auto gradient = std::make_shared<GraphicsCommand::Gradient>();
    gradient->colors = colors;
    gradient->alphas = alphas;
    gradient->ratios = ratios;
    gradient->matrix = matrix;
    append({Op::BeginGradientFill, {}, std::move(gradient)});
}

void Graphics::endFill()
{
    append({Op::EndFill, {}, {}});
}

void Graphics::moveTo(double x, double y)
{
    append({Op::MoveTo, {x, y}, {}});
}

void Graphics::lineTo(double x, double y)
{
    append({Op::LineTo, {x, y}, {}});
}

void Graphics::curveTo(double controlX, double controlY, double anchorX, double anchorY)
{
    append({Op::CurveTo, {controlX, controlY, anchorX, anchorY}, {}});
}

void Graphics::drawRect(double x, double y, double width, double height)
{
    append({Op::DrawRect, {x, y, width, height}, {}});
}

void Graphics::drawRoundRect(double x, double y, double width, double height, double ellipseWidth, double ellipseHeight)
{
    append({Op::DrawRoundRect, {x, y, width, height, ellipseWidth, std::isnan(ellipseHeight) ? ellipseWidth : ellipseHeight}, {}});
}

void Graphics::drawCircle(double x, double y, double radius)
{
    append({Op::DrawCircle, {x, y, radius}, {}});
}

void Graphics::drawEllipse(double x, double y, double width, double height)
{
    append({Op::DrawEllipse, {x, y, width, height}, {}});
}

void Graphics::clear()
{
    if (m_commands.empty())
        return;
    m_commands.clear();
    m_built = false;
    if (m_onChange)
        m_onChange();
}

QTransform Graphics::createGradientBox(double width, double height, double rotation, double tx, double ty)
{
    const double sx = width / 1638.4;
    const double sy = height / 1638.4;
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    return QTransform(c * sx, s * sy, -s * sx, c * sy, tx + width / 2, ty + height / 2);
}

QStringList Graphics::commandStrings() const
{
    QStringList out;
    out.reserve(qsizetype(m_commands.size()));
    for (const auto &c : m_commands)
        out << c.toString();
    return out;
}

const std::vector<Graphics::Item> &Graphics::items() const
{
    if (!m_built)
        build();
    return m_items;
}

void Graphics::build() const
{
    m_items.clear();
    m_bounds = QRectF();
    bool anyBounds = false;

    bool hasPen = false;
    QPen pen;
    bool filling = false;
    QBrush fillBrush;
    QPainterPath fillPath;
    bool fillNeedsMove = true;
    QPainterPath stroke;
    std::vector<Item> pendingStrokes;  // outlines drawn while a fill is open go above it
    QPointF pos(0, 0);

    auto addBounds = [&](const QRectF &r) {
        if (!anyBounds) {
            m_bounds = r;
            anyBounds = true;
        } else {
            m_bounds.setLeft(std::min(m_bounds.left(), r.left()));
            m_bounds.setTop(std::min(m_bounds.top(), r.top()));
            m_bounds.setRight(std::max(m_bounds.right(), r.right()));
            m_bounds.setBottom(std::max(m_bounds.bottom(), r.bottom()));
        }
    };
    auto flushStroke = [&] {
        if (stroke.isEmpty())
            return;
        const double m = penMargin(pen);
        addBounds(stroke.boundingRect().adjusted(-m, -m, m, m));
        Item item{stroke, false, {}, pen, {}, false};
        (filling ? pendingStrokes : m_items).push_back(std::move(item));
        stroke = QPainterPath();
    };
    auto closeFill = [&] {
        flushStroke();
        if (filling && !fillPath.isEmpty()) {
            addBounds(fillPath.boundingRect());
            fillPath.setFillRule(Qt::OddEvenFill);
            m_items.push_back(Item{fillPath, true, fillBrush, {}, {}, false});
        }
        for (auto &s : pendingStrokes)
            m_items.push_back(std::move(s));
        pendingStrokes.clear();
        filling = false;
        fillPath = QPainterPath();
        fillNeedsMove = true;
    };
    auto strokeFrom = [&](QPointF from) {
        if (stroke.elementCount() == 0 || stroke.currentPosition() != from)
            stroke.moveTo(from);
    };
    auto fillFrom = [&](QPointF from) {
        if (fillNeedsMove) {
            fillPath.moveTo(from);
            fillNeedsMove = false;
        }
    };
    auto addShape = [&](const QPainterPath &shape, QPointF end) {
        if (filling)
            fillPath.addPath(shape);
        if (hasPen) {
            stroke.addPath(shape);
        }
        fillNeedsMove = true;
        pos = end;
    };

    for (const GraphicsCommand &c : m_commands) {
        const auto &a = c.a;
        switch (c.op) {
        case Op::LineStyle:
            flushStroke();
            hasPen = !std::isnan(a[0]);
            if (hasPen)
                pen = makePen(c);
            break;
        case Op::BeginFill:
        case Op::BeginGradientFill:
            closeFill();
            filling = true;
            fillBrush = c.op == Op::BeginFill ? QBrush(toColor(a[0], a[1])) : gradientBrush(*c.gradient);
            break;
        case Op::EndFill:
            closeFill();
            break;
        case Op::MoveTo:
            pos = QPointF(a[0], a[1]);
            if (filling) {
                fillPath.moveTo(pos);
                fillNeedsMove = false;
            }
            break;
        case Op::LineTo: {
            const QPointF to(a[0], a[1]);
            if (filling) {
                fillFrom(pos);
                fillPath.lineTo(to);
            }
            if (hasPen) {
                strokeFrom(pos);
                stroke.lineTo(to);
            }
            pos = to;
            break;
        }
        case Op::CurveTo: {
            const QPointF control(a[0], a[1]);
            const QPointF to(a[2], a[3]);
            if (filling) {
                fillFrom(pos);
                fillPath.quadTo(control, to);
            }
            if (hasPen) {
                strokeFrom(pos);
                stroke.quadTo(control, to);
            }
            pos = to;
            break;
        }
        case Op::DrawRect: {
            QPainterPath shape;
            shape.addRect(QRectF(a[0], a[1], a[2], a[3]));
            addShape(shape, QPointF(a[0], a[1]));
            break;
        }
        case Op::DrawRoundRect: {
            QPainterPath shape;
            const QRectF r(a[0], a[1], a[2], a[3]);
            const double rx = std::min(std::abs(a[4]) / 2, std::abs(r.width()) / 2);
            const double ry = std::min(std::abs(a[5]) / 2, std::abs(r.height()) / 2);
            shape.addRoundedRect(r, rx, ry);
            addShape(shape, QPointF(a[0], a[1]));
            break;
        }
        case Op::DrawCircle: {
            QPainterPath shape;
            shape.addEllipse(QPointF(a[0], a[1]), a[2], a[2]);
            addShape(shape, QPointF(a[0] + a[2], a[1]));
            break;
        }
        case Op::DrawEllipse: {
            QPainterPath shape;
            shape.addEllipse(QRectF(a[0], a[1], a[2], a[3]));
            addShape(shape, QPointF(a[0] + a[2], a[1] + a[3] / 2));
            break;
        }
        }
    }
    closeFill();
    m_built = true;
}

QRectF Graphics::bounds() const
{
    items();
    return m_bounds;
}

bool Graphics::hit(QPointF point) const
{
    const auto &all = items();
    if (!m_bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(point))
        return false;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->fill) {
            if (it->path.contains(point))
                return true;
            continue;
        }
        if (!it->outlineBuilt) {
            QPainterPathStroker stroker(it->pen);
            // A hairline is a pixel wide; take at least that.
            stroker.setWidth(std::max(1.0, it->pen.widthF()));
            it->outline = stroker.createStroke(it->path);
            it->outline.setFillRule(Qt::WindingFill);
            it->outlineBuilt = true;
        }
        if (it->outline.contains(point))
            return true;
    }
    return false;
}

void Graphics::paint(QPainter &painter, bool shapeOnly) const
{
    for (const Item &item : items()) {
        if (item.fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(shapeOnly ? QBrush(Qt::black) : item.brush);
            painter.drawPath(item.path);
        } else {
            QPen pen = item.pen;
            if (shapeOnly)
                pen.setColor(Qt::black);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(item.path);
        }
    }
}

} // namespace kestro
