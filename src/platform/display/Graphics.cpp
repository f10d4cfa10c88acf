/*
 * Records vector drawing commands in a list and, on first need, turns them into fill and stroke
 * items that painting, bounds and hit tests read. Drawing calls go through append, which marks the
 * items stale, except a line or move that continues the open stroke: that one keeps the built
 * items and reports through _onAppend. paintAdded then draws just the added segments onto a
 * picture already painted. The const readers build into mutable members without a lock, so
 * readyForThreads has to run before several threads paint.
 */
#include "Graphics.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestro {

namespace {

using Op = GraphicsCommand::Op;

// Takes the low 24 bits as red, green and blue. A NaN alpha counts as 0, since std::clamp would
// pass it through to lround; an alpha of 0.5 becomes lround(127.5) = 128.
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
    // The three lists may differ in length; entries past the shortest are ignored.
    const int n = std::min({int(g.colors.size()), int(g.alphas.size()), int(g.ratios.size())});
    QGradientStops stops;
    double last = 0;
    for (int i = 0; i < n; ++i) {
        // Stops must not go backwards.
        const double at = std::max(last, std::clamp(g.ratios[i], 0, 255) / 255.0);
        // Ratios 0, 200, 100 give stops at 0, 0.784 and 0.784: the third is held at the second's
        // place instead of moving back.
        stops.append({at, toColor(g.colors[i], g.alphas[i])});
        last = at;
    }
    // A QLinearGradient without stops would paint Qt's default of black to white, so an empty list
    // gives a brush that paints nothing.
    if (stops.isEmpty())
        return QBrush(Qt::transparent);
    linear.setStops(stops);
    QBrush brush(linear);
    brush.setTransform(g.matrix);
    return brush;
}

// Expects a line style whose thickness is not NaN; build checks that first. The cap and joint
// tables are in the order of Graphics::Caps and Graphics::Joints, because lineStyle stores those
// enum values as the indexes used here.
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

// How far the outline may reach beyond the path itself, in the path's units. A round pen 10 wide
// gives 5; with square caps it gives 7.07, as the corner of a cap lies on the diagonal; a miter
// limit of 3 gives 15.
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

Graphics::Graphics(std::function<void()> onChange, std::function<void()> onAppend)
    : _onChange(std::move(onChange)), _onAppend(std::move(onAppend))
{
}

void Graphics::append(GraphicsCommand command)
{
    _commands->push_back(std::move(command));
    // The flag and the added points are reset before the callback, so an owner that reads bounds
    // or paints from within it gets a fresh build. Clearing _added also restarts the marks of
    // addedMark at 0.
    _built = false;
    _added.clear();
    if (_onChange)
        _onChange();
}

void Graphics::lineStyle(double thickness, quint32 color, double alpha, Caps caps, Joints joints, double miterLimit)
{
    // Every argument is kept as a double so that all commands share one array; a 24-bit colour and
    // the small enum values fit a double exactly.
    append({Op::LineStyle, {thickness, double(color & 0xFFFFFF), alpha, double(int(caps)), double(int(joints)), miterLimit}, {}});
}

void Graphics::beginFill(quint32 color, double alpha)
{
    append({Op::BeginFill, {double(color & 0xFFFFFF), alpha}, {}});
}

void Graphics::beginGradientFill(const QVector<quint32> &colors, const QVector<double> &alphas, const QVector<int> &ratios,
                                 const QTransform &matrix)
{
    // The command holds the gradient by shared pointer, so copying a command does not copy the
    // stop lists.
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
    // Moving to where the pen of a live stroke stands changes nothing drawn
    // (a live arrow moves there before each segment).
    if (_built && _tailAddable && _onAppend && QPointF(x, y) == _pos) {
        // The move is still recorded, so state and commandStrings include it. _added does not
        // grow, so a picture at the current mark has nothing to draw.
        _commands->push_back({Op::MoveTo, {x, y}, {}});
        _onAppend();
        return;
    }
    append({Op::MoveTo, {x, y}, {}});
}

void Graphics::lineTo(double x, double y)
{
    // appendSegment records the command itself when it succeeds and nothing when it fails, so each
    // line is recorded once on either way.
    if (!appendSegment(QPointF(x, y)))
        append({Op::LineTo, {x, y}, {}});
}

bool Graphics::appendSegment(QPointF to)
{
    // A live stroke grows a point at a time: its built path and bounds are
    // extended in place, as a rebuild would have made them.
    if (!_built || !_tailAddable || !_onAppend || _items.empty() || !std::isfinite(to.x())
        || !std::isfinite(to.y()))
        return false;
    // After a move elsewhere the pen and the end of the path differ. With lineTo(10,0),
    // moveTo(50,0), lineTo(60,0) the path ends at (10,0) while _pos is (50,0), so the line needs a
    // new subpath and is left to a rebuild.
    Item &tail = _items.back();
    if (tail.path.currentPosition() != _pos)
        return false;
    _commands->push_back({Op::LineTo, {to.x(), to.y()}, {}});
    if (_added.empty()) {
        // The points before, on the same straight run, let paintAdded stroke
        // each new joint within its path.
        _addedFrom = _pos;
        _addedLead.clear();
        // The last element is the pen's own place, so the walk starts one before it. Inserting at
        // the front keeps drawing order: a path P0, P1, P2, P3 gives _addedFrom = P3 and a lead of
        // P1, P2. A curve ends the walk, and so does the start of the subpath, which is itself
        // included.
        for (int i = tail.path.elementCount() - 2; i >= 0 && _addedLead.size() < LEAD; --i) {
            const QPainterPath::Element e = tail.path.elementAt(i);
            if (!e.isLineTo() && !e.isMoveTo())
                break;
            _addedLead.insert(_addedLead.begin(), QPointF(e.x, e.y));
            if (e.isMoveTo())
                break;
        }
    }
    tail.path.lineTo(to);
    // The cached hit outline belongs to the shorter path; hit strokes it again when next asked.
    tail.outline = QPainterPath();
    tail.outlineBuilt = false;
    // Both ends of the new segment are taken in, and the edges only ever move outwards. With a
    // round pen 4 wide the margin is 2, so a segment ending at x = 30 puts the right edge of
    // _bounds at 32 or more, and that of _shapeBounds at 30 or more.
    const double m = penMargin(tail.pen);
    _bounds.setLeft(std::min(_bounds.left(), std::min(_pos.x(), to.x()) - m));
    _bounds.setTop(std::min(_bounds.top(), std::min(_pos.y(), to.y()) - m));
    _bounds.setRight(std::max(_bounds.right(), std::max(_pos.x(), to.x()) + m));
    _bounds.setBottom(std::max(_bounds.bottom(), std::max(_pos.y(), to.y()) + m));
    _shapeBounds.setLeft(std::min(_shapeBounds.left(), std::min(_pos.x(), to.x())));
    _shapeBounds.setTop(std::min(_shapeBounds.top(), std::min(_pos.y(), to.y())));
    _shapeBounds.setRight(std::max(_shapeBounds.right(), std::max(_pos.x(), to.x())));
    _shapeBounds.setBottom(std::max(_shapeBounds.bottom(), std::max(_pos.y(), to.y())));
    // Both are updated before _onAppend runs, so the owner already sees the new segment in
    // addedMark.
    _added.push_back(to);
    _pos = to;
    _onAppend();
    return true;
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
    // A missing height is settled here, so the recorded command carries both sizes and its text
    // shows them.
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
    // Clearing an empty list is no change, and the owner is not called.
    if (_commands->empty())
        return;
    // A state taken of the list keeps naming the commands it had.
    if (_commands.use_count() > 1)
        _commands = std::make_shared<std::vector<GraphicsCommand>>();
    else
        _commands->clear();
    _built = false;
    _added.clear();
    if (_onChange)
        _onChange();
}

// The first `count` commands of a list. Commands are only ever appended
// to a list, never changed, so they stay what they were when it was taken.
struct Graphics::State : ContentState {
    // Shared with the Graphics, so it may have grown past count since. Holding it also raises the
    // use count that clear tests before it empties the vector.
    std::shared_ptr<const std::vector<GraphicsCommand>> list;
    size_t count = 0;
};

namespace {

bool sameGradient(const GraphicsCommand::Gradient *a, const GraphicsCommand::Gradient *b)
{
    // Covers two commands without gradients, both null, as well as one gradient shared by both.
    if (a == b)
        return true;
    return a && b && a->colors == b->colors && a->alphas == b->alphas && a->ratios == b->ratios && a->matrix == b->matrix;
}

// The same drawing, bit for bit: a NaN equals only the same NaN, and 0 is not -0.
bool sameCommand(const GraphicsCommand &a, const GraphicsCommand &b)
{
    // All six numbers are compared whatever the command: slots it does not use are
    // zero-initialised, so they cannot make equal commands differ.
    return a.op == b.op && std::memcmp(a.a.data(), b.a.data(), sizeof(double) * a.a.size()) == 0
        && sameGradient(a.gradient.get(), b.gradient.get());
}

} // namespace

std::shared_ptr<const ContentState> Graphics::state() const
{
    // Costs the same for any length of list, as only the pointer and the count are taken.
    auto made = std::make_shared<State>();
    made->list = _commands;
    made->count = _commands->size();
    return made;
}

bool Graphics::isStill(const ContentState &state) const
{
    // A state of some other kind fails the cast and counts as changed.
    const auto *was = dynamic_cast<const State *>(&state);
    if (!was || was->count != _commands->size())
        return false;
    // The same vector at the same length must hold the same commands, because it only grows while
    // a state holds it. Only a list begun anew after clear has to be compared command by command.
    if (was->list == _commands)
        return true;
    return std::equal(_commands->begin(), _commands->end(), was->list->begin(), sameCommand);
}

std::optional<QRectF> Graphics::filledRect() const
{
    // beginFill, drawRect, endFill, with no line drawn around it.
    std::optional<QRectF> rect;
    bool filling = false;
    bool pen = false;
    for (const GraphicsCommand &c : *_commands) {
        switch (c.op) {
        case Op::LineStyle:
            // The pen matters only at the drawRect: a line style set after it outlines nothing,
            // since any later drawing command ends the search without a result.
            pen = !std::isnan(c.a[0]);
            break;
        case Op::BeginFill:
            if (filling || rect)
                return std::nullopt;
            filling = true;
            break;
        case Op::DrawRect:
            if (!filling || rect || pen)
                return std::nullopt;
            // A negative size is turned round: drawRect(10, 0, -4, 5) gives the rectangle at (6,
            // 0), 4 wide and 5 high.
            rect = QRectF(c.a[0], c.a[1], c.a[2], c.a[3]).normalized();
            break;
        case Op::EndFill:
            filling = false;
            break;
        default:
            return std::nullopt;
        }
    }
    // A missing endFill is accepted, as build closes the fill at the end of the list too. A NaN or
    // infinite side is not.
    if (!rect || !std::isfinite(rect->x()) || !std::isfinite(rect->y()) || !std::isfinite(rect->width())
        || !std::isfinite(rect->height()))
        return std::nullopt;
    return rect;
}

QTransform Graphics::createGradientBox(double width, double height, double rotation, double tx, double ty)
{
    // 1638.4 is the length of gradient space, from -819.2 to 819.2. With width 200, tx 10 and no
    // rotation, its ends land on 10 and 210. The turn comes before the scaling, so at a quarter
    // turn the gradient runs down the box over its height.
    const double sx = width / 1638.4;
    const double sy = height / 1638.4;
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    return QTransform(c * sx, s * sy, -s * sx, c * sy, tx + width / 2, ty + height / 2);
}

QStringList Graphics::commandStrings() const
{
    QStringList out;
    out.reserve(qsizetype(_commands->size()));
    for (const auto &c : *_commands)
        out << c.toString();
    return out;
}

const std::vector<Graphics::Item> &Graphics::items() const
{
    // This is where a stale list is rebuilt, so many changes between two reads cost one build.
    if (!_built)
        build();
    return _items;
}

// Replays the commands in one pass and collects two paths side by side: fillPath for the open
// fill, and stroke for the current pen. A fill becomes an item when it closes, a stroke when its
// pen is replaced or a fill begins or ends. The order of _items is the order of painting, from the
// bottom up.
void Graphics::build() const
{
    _items.clear();
    _bounds = QRectF();
    _shapeBounds = QRectF();
    // The first shape has to replace the bounds, not join them: they start as an empty rectangle
    // at the origin, which would stretch the box of a shape at (100, 100) back to (0, 0).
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

    auto unite = [](QRectF &into, const QRectF &r) {
        into.setLeft(std::min(into.left(), r.left()));
        into.setTop(std::min(into.top(), r.top()));
        into.setRight(std::max(into.right(), r.right()));
        into.setBottom(std::max(into.bottom(), r.bottom()));
    };
    auto addBounds = [&](const QRectF &shape, double margin) {
        const QRectF outlined = shape.adjusted(-margin, -margin, margin, margin);
        if (!anyBounds) {
            _bounds = outlined;
            _shapeBounds = shape;
            anyBounds = true;
        } else {
            unite(_bounds, outlined);
            unite(_shapeBounds, shape);
        }
    };
    // Ends the current stroke as an item of its own. It uses the pen as it is now, so it must run
    // before the pen changes, and it reads filling to choose between _items and the waiting
    // strokes.
    auto flushStroke = [&] {
        if (stroke.isEmpty())
            return;
        addBounds(stroke.boundingRect(), penMargin(pen));
        Item item{stroke, false, {}, pen, {}, false};
        (filling ? pendingStrokes : _items).push_back(std::move(item));
        stroke = QPainterPath();
    };
    auto closeFill = [&] {
        // The order matters: the last outline is flushed while filling is still true, so it waits
        // with the others, then the fill is added, then the outlines above it.
        flushStroke();
        if (filling && !fillPath.isEmpty()) {
            addBounds(fillPath.boundingRect(), 0);
            fillPath.setFillRule(Qt::OddEvenFill);
            _items.push_back(Item{fillPath, true, fillBrush, {}, {}, false});
        }
        for (auto &s : pendingStrokes)
            _items.push_back(std::move(s));
        pendingStrokes.clear();
        filling = false;
        fillPath = QPainterPath();
        fillNeedsMove = true;
    };
    // A new subpath starts only when the pen has moved away. Segments that follow on stay in one
    // subpath and so meet in a joint rather than in two caps.
    auto strokeFrom = [&](QPointF from) {
        if (stroke.elementCount() == 0 || stroke.currentPosition() != from)
            stroke.moveTo(from);
    };
    // Starts a contour where the pen stands if neither a moveTo nor a segment has started one
    // since the fill began or the last whole shape was added.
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
        // The path now ends where the shape was closed, which need not be the pen's place, so a
        // following line has to start a contour of its own.
        fillNeedsMove = true;
        pos = end;
    };

    for (const GraphicsCommand &c : *_commands) {
        const auto &a = c.a;
        switch (c.op) {
        case Op::LineStyle:
            // The segments so far were drawn with the old pen and must be flushed before it is
            // replaced.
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
            // The stroke is left alone here; strokeFrom adds the move once a segment follows, so a
            // trailing move leaves no trace in it.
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
            // The corner sizes are full ellipse widths and heights, so they are halved to radii
            // and held to half the side: an ellipse width of 20 gives a radius of 10 on a wide
            // rectangle, but 6 on one 12 wide.
            const double rx = std::min(std::abs(a[4]) / 2, std::abs(r.width()) / 2);
            const double ry = std::min(std::abs(a[5]) / 2, std::abs(r.height()) / 2);
            shape.addRoundedRect(r, rx, ry);
            addShape(shape, QPointF(a[0], a[1]));
            break;
        }
        case Op::DrawCircle: {
            QPainterPath shape;
            shape.addEllipse(QPointF(a[0], a[1]), a[2], a[2]);
            // A circle leaves the pen at its rightmost point: centre (50, 50) with radius 10
            // leaves it at (60, 50). Ellipses do the same, while rectangles leave it at their x
            // and y.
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
    // Has to be read before closeFill, which flushes the stroke and leaves it empty. With no fill
    // open, that flush makes the stroke the last item.
    const bool openStroke = !filling && hasPen && !stroke.isEmpty();
    closeFill();
    _pos = pos;
    _tailAddable = false;
    if (openStroke && !_items.empty()) {
        const QPen &tailPen = _items.back().pen;
        bool clearBelow = true;
        // paintAdded limits each pixel to the pen's own colour, which holds only if nothing
        // visible lies beneath. Solid fills of alpha 0 are the one thing allowed below.
        for (size_t i = 0; i + 1 < _items.size() && clearBelow; ++i) {
            const Item &item = _items[i];
            clearBelow = item.fill && item.brush.style() == Qt::SolidPattern && item.brush.color().alpha() == 0;
        }
        // With round caps and joins, a further segment only adds coverage; a flat cap or a miter
        // at the old end would change shape once the line went on.
        _tailAddable = clearBelow && tailPen.capStyle() == Qt::RoundCap && tailPen.joinStyle() == Qt::RoundJoin
            && tailPen.brush().style() == Qt::SolidPattern;
    }
    _built = true;
}

bool Graphics::paintAdded(QImage &image, const QTransform &toImage, quint64 since) const
{
    // A mark above the count was taken before the list last changed otherwise, so the picture is
    // out of date. The format is required because the loop below works on premultiplied 32-bit
    // pixels directly.
    if (!_built || !_tailAddable || _items.empty() || since > _added.size()
        || image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (since == _added.size())
        return true;
    // Round caps and joins make the stroke the union of its segments, each
    // with round ends; the union is drawn as the larger coverage per pixel.
    // The run of points: the lead, where the additions began, the additions.
    // The new segments are stroked together with the ones before them, so
    // that their joints are the ones a stroke of the whole path makes.
    const size_t lead = _addedLead.size();
    auto point = [&](size_t i) { return i < lead ? _addedLead[i] : i == lead ? _addedFrom : _added[i - lead - 1]; };
    const size_t end = lead + 1 + _added.size();
    // With a lead of 2, five added points and since = 3, the points are numbered 0 to 7, begin is
    // 5 and first is 3. added then runs over points 3 to 7 and before over 3 to 5. The test keeps
    // the unsigned subtraction from wrapping when there are fewer points.
    const size_t first = lead + size_t(since) >= LEAD ? lead + size_t(since) - LEAD : 0;
    const size_t begin = lead + size_t(since);  // where the first new segment starts
    QPainterPath added;  // the new segments, after the ones just before them
    QPainterPath before; // those ones alone, already in the picture
    added.moveTo(point(first));
    before.moveTo(point(first));
    for (size_t i = first + 1; i < end; ++i) {
        added.lineTo(point(i));
        if (i <= begin)
            before.lineTo(point(i));
    }
    const QPen &pen = _items.back().pen;
    // The pen's reach plus one unit, scaled by the longer of the transformed axes, plus two pixels
    // for smoothed edges: a round pen 4 wide at scale 2 gives (2 + 1) * 2 + 2 = 8 pixels.
    const double spread = (penMargin(pen) + 1) * std::max(std::hypot(toImage.m11(), toImage.m12()),
                                                          std::hypot(toImage.m21(), toImage.m22())) + 2;
    const QRect area = toImage.mapRect(added.boundingRect())
                           .adjusted(-spread, -spread, spread, spread)
                           .toAlignedRect()
                           .intersected(image.rect());
    // The new segments fall wholly outside the image, so it is already up to date.
    if (area.isEmpty())
        return true;
    // Drawn into pictures of the area alone, shifted by whole pixels, which
    // leaves every pixel's coverage as a drawing of the whole list gives it.
    const QTransform toArea = toImage * QTransform::fromTranslate(-area.left(), -area.top());
    auto stroke = [&](const QPainterPath &path) {
        QImage scratch(area.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and both pictures must start transparent for their
        // difference to mean anything.
        scratch.fill(0u);
        // before holds a lone move when no segment precedes the new ones; its picture stays blank.
        if (path.elementCount() > 1) {
            QPainter p(&scratch);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setTransform(toArea);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        return scratch;
    };
    const QImage withNew = stroke(added);
    const QImage without = stroke(before);
    // What the new segments add is their stroke less what the segments before
    // them already drew. Like the rasteriser filling one outline, coverage
    // adds up and stops at full: a crossing neither darkens nor thins.
    const quint32 full = qPremultiply(pen.color().rgba());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *to = reinterpret_cast<quint32 *>(image.scanLine(y)) + area.left();
        const auto *a = reinterpret_cast<const quint32 *>(withNew.constScanLine(y - area.top()));
        const auto *b = reinterpret_cast<const quint32 *>(without.constScanLine(y - area.top()));
        for (int x = 0; x < area.width(); ++x) {
            if (a[x] == b[x])
                continue;
            quint32 out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Each of the four channels is handled alone. For a red pen of alpha 128, full is
                // 0x80 in alpha and red: an old value of 0x60 with a gain of 0x40 would be 0xA0
                // and stops at 0x80.
                const int old = int((to[x] >> shift) & 0xFFu);
                const int gain = std::max(0, int((a[x] >> shift) & 0xFFu) - int((b[x] >> shift) & 0xFFu));
                out |= quint32(std::min(int((full >> shift) & 0xFFu), old + gain)) << shift;
            }
            to[x] = out;
        }
    }
    return true;
}

QRectF Graphics::bounds() const
{
    // Called for its effect of rebuilding a stale list, which refreshes the bounds.
    items();
    return _bounds;
}

QRectF Graphics::shapeBounds() const
{
    items();
    return _shapeBounds;
}

bool Graphics::hit(QPointF point) const
{
    const auto &all = items();
    // A hairline adds no margin to the bounds yet is tested as one unit wide, so the box is
    // widened by half a unit. Without that, a level hairline at y = 10 could not be hit at y =
    // 10.4.
    if (!_bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(point))
        return false;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->fill) {
            if (it->path.contains(point))
                return true;
            continue;
        }
        // Stroking a path is costly, so the outline is kept until appendSegment extends the line
        // or a rebuild replaces the item.
        if (!it->outlineBuilt) {
            QPainterPathStroker stroker(it->pen);
            // A hairline is a pixel wide; take at least that.
            stroker.setWidth(std::max(1.0, it->pen.widthF()));
            it->outline = stroker.createStroke(it->path);
            // An outline overlaps itself where the line crosses its own course; under the even-odd
            // rule those places would count as outside.
            it->outline.setFillRule(Qt::WindingFill);
            it->outlineBuilt = true;
        }
        if (it->outline.contains(point))
            return true;
    }
    return false;
}

void Graphics::readyForThreads() const
{
    // The results are dropped, as the calls matter only for what they cache in the very paths that
    // paint draws. Hit outlines are not built here, so hit still writes to the items afterwards.
    for (const Item &item : items()) {
        (void)item.path.boundingRect();
        (void)item.path.controlPointRect();
        (void)qtVectorPathForPath(item.path); // a friend of QPainterPath, found through it
    }
}

// Sets the painter's pen and brush and does not restore them; transform and render hints stay as
// the caller set them.
void Graphics::paint(QPainter &painter, bool shapeOnly) const
{
    for (const Item &item : items()) {
        if (item.fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(shapeOnly ? QBrush(Qt::black) : item.brush);
            painter.drawPath(item.path);
        } else {
            // A copy, so that the black of shapeOnly does not reach the stored item. setColor
            // replaces the colour with its alpha but keeps width, caps and joints.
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
