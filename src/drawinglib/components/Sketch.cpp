/*
 * Keeps a stroke as a flat run of x, y numbers in the points entry, as comma-separated text or as
 * a list, and paints it as line segments on a Graphic. A full repaint clears that surface, sets
 * the line style and replays the numbers. A growing stroke instead takes appendPoint and then
 * drawLastPoint, which adds one segment with the style and pen position already in place. A new
 * width or height rescales the stored numbers, so the stroke keeps its proportion to the box.
 */
#include "Sketch.h"

#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/Components.h"

#include <charconv>
#include <cmath>

namespace kestro {

namespace {

// The number of one comma-separated token, as the script conversion reads it.
// Plain decimals (what strokes are made of) are read straight from the text;
// anything else goes through the full conversion.
double tokenNumber(QStringView token)
{
    // An empty token, or one of 32 characters or more, never enters the buffer and takes the full
    // conversion below.
    char buffer[32];
    const qsizetype n = token.size();
    bool plain = n > 0 && n < qsizetype(sizeof buffer);
    bool digit = false;
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = token[i].unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (!(c == u'.' || (c == u'-' && i == 0)))
            plain = false;
        buffer[i] = char(c);
    }
    if (plain && digit) {
        double value = 0;
        // The character test lets "1.2.3" through, but from_chars stops after "1.2". Comparing the
        // end pointer sends such a token to the full conversion instead of returning 1.2.
        const auto r = std::from_chars(buffer, buffer + n, value);
        if (r.ec == std::errc() && r.ptr == buffer + n)
            return value;
    }
    return Value::stringToNumber(token.toString());
}

// The sample of the preview: an open S-shaped curve, 159 points.
const double SKETCH_SAMPLE[] = {
    7, 116, 8.5, 115.5, 10.5, 114.5, 12, 114, 14, 113, 15.5, 112.5, 17, 111.5, 19, 111, 20.5, 110, 22, 109.5, 24,
    108.5, 25.5, 108, 27, 107, 28.5, 106.5, 30, 105.5, 31.5, 105, 33, 104.5, 34.5, 103.5, 36, 103, 37.5, 102, 39,
    101.5, 40, 100.5, 41.5, 100, 42.5, 99, 44, 98.5, 45, 97.5, 46.5, 97, 47.5, 96, 48.5, 95.5, 49.5, 94.5, 50.5, 94,
    51.5, 93, 52.5, 92.5, 53, 92, 54, 91, 54.5, 90.5, 55.5, 89.5, 56, 89, 56.5, 88, 57, 87.5, 58, 86.5, 58, 86, 58.5,
    85, 59, 84.5, 59.5, 83.5, 59.5, 83, 60, 82, 60, 81.5, 60, 81, 60.5, 80, 60.5, 79.5, 60.5, 78.5, 60.5, 78, 60.5,
    77, 60, 76.5, 60, 75.5, 60, 75, 59.5, 74, 59.5, 73.5, 59, 72.5, 58.5, 72, 58.5, 71, 58, 70.5, 57.5, 69.5, 57, 69,
    56.5, 68.5, 56, 67.5, 55.5, 67, 55, 66, 54.5, 65.5, 54, 64.5, 53, 64, 52.5, 63, 52, 62.5, 51.5, 61.5, 50.5, 61,
    50, 60, 49.5, 59.5, 48.5, 58.5, 48, 58, 47.5, 57.5, 46.5, 56.5, 46, 56, 45.5, 55, 44.5, 54.5, 44, 53.5, 43.5, 53,
    43, 52, 42, 51.5, 41.5, 50.5, 41, 50, 40.5, 49, 40, 48.5, 39.5, 47.5, 39, 47, 38.5, 46.5, 38, 45.5, 37.5, 45,
    37.5, 44, 37, 43.5, 36.5, 42.5, 36.5, 42, 36, 41, 36, 40.5, 36, 39.5, 35.5, 39, 35.5, 38, 35.5, 37.5, 35.5, 36.5,
    35.5, 36, 36, 35, 36, 34.5, 36, 34, 36.5, 33, 36.5, 32.5, 37, 31.5, 37.5, 31, 38, 30, 38, 29.5, 39, 28.5, 39.5,
    28, 40, 27, 40.5, 26.5, 41.5, 25.5, 42, 25, 43, 24, 43.5, 23.5, 44.5, 23, 45.5, 22, 46.5, 21.5, 47.5, 20.5, 48.5,
    20, 49.5, 19, 51, 18.5, 52, 17.5, 53.5, 17, 54.5, 16, 56, 15.5, 57, 14.5, 58.5, 14, 60, 13, 61.5, 12.5, 63, 11.5,
    64.5, 11, 66, 10.5, 67.5, 9.5, 69, 9, 70.5, 8, 72, 7.5, 74, 6.5, 75.5, 6, 77, 5, 79, 4.5, 80.5, 3.5, 82, 3, 84,
    2, 85.5, 1.5, 87.5, 0.5, 89, 0
};
} // namespace

const std::vector<double> &Sketch::previewSample()
{
    static const std::vector<double> sample(std::begin(SKETCH_SAMPLE), std::end(SKETCH_SAMPLE));
    return sample;
}

// Nullish values and empty text give no numbers. An empty token still takes a place, so "1,,3"
// yields three numbers and the even x, odd y order holds.
std::vector<double> Sketch::readPoints(const Value &points)
{
    std::vector<double> numbers;
    if (points.isList()) {
        const ValueList &items = *points.listData();
        numbers.reserve(items.size());
        for (const Value &item : items)
            numbers.push_back(item.toNumber());
        return numbers;
    }
    if (points.isNullish())
        return numbers;
    const QString text = points.toString();
    if (text.isEmpty())
        return numbers;
    numbers.reserve(size_t(text.count(QLatin1Char(',')) + 1));
    const QStringView view(text);
    qsizetype start = 0;
    while (true) {
        const qsizetype comma = view.indexOf(QLatin1Char(','), start);
        const qsizetype end = comma < 0 ? view.size() : comma;
        numbers.push_back(tokenNumber(view.mid(start, end - start)));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return numbers;
}

QString Sketch::writePoints(const std::vector<double> &numbers)
{
    QString text;
    text.reserve(qsizetype(numbers.size()) * 6);
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += Value::numberToString(numbers[i]);
    }
    return text;
}

void Sketch::setProperty(const QString &name, const Value &value, bool apply)
{
    const Value old = _properties.get(name);
    const bool box = name == PropertyNames::LEFT || name == PropertyNames::TOP || name == PropertyNames::WIDTH
        || name == PropertyNames::HEIGHT;
    // Box values are rounded before they are stored, so the comparison below is between the old
    // entry and what was really written.
    const Value v = box ? Value(Helper::toPrecision(value.toNumber(), 2)) : value;
    Component::setProperty(name, v, apply);
    // The base call has already stored the new size, so resize gets the old one as an argument.
    // The side that did not change is passed as it is and scales by 1.
    if (!old.looseEquals(v)) {
        if (name == PropertyNames::WIDTH)
            resize(old.toNumber(), height());
        else if (name == PropertyNames::HEIGHT)
            resize(width(), old.toNumber());
    }
    if (apply && _needDraw && !_isBuilding && !_inDraw)
        redraw();
}

// Going from 100 by 50 to 200 by 50 gives sx 2 and sy 1, so the point 10,20 becomes 20,20. If
// either scale is not finite, both axes are left alone.
void Sketch::resize(double oldWidth, double oldHeight)
{
    std::vector<double> numbers = readPoints(_properties.get(PropertyNames::POINTS));
    if (numbers.empty())
        return;
    // A box that had no size (or has none now) gives no scale: the points
    // are kept rather than turned into NaN or infinities.
    const double sx = width() / oldWidth;
    const double sy = height() / oldHeight;
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return;
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = Helper::toPrecision(numbers[i] * (i % 2 ? sy : sx), 2);
    // The points go back as text even if they were read from a list. This name is not a box entry,
    // so the nested call cannot rescale again.
    setProperty(PropertyNames::POINTS, writePoints(numbers));
}

std::shared_ptr<Graphic> Sketch::buildSurface()
{
    return std::make_shared<Graphic>();
}

void Sketch::draw()
{
    const auto paintBox = [this](const std::shared_ptr<DisplayObject> &made) {
        // The unchecked cast holds because buildSurface can only return a Graphic.
        static_cast<Graphic &>(*made).draw(width(), height());
    };
    if (boxBeforeApply())
        drawSurface([this] { return buildSurface(); }, paintBox);
    else
        drawSurface([this] { return buildSurface(); }, {}, paintBox);
}

Graphic *Sketch::surface() const
{
    // Null when there is no component or it is of another kind; callers test for that before
    // drawing.
    return dynamic_cast<Graphic *>(_component.get());
}

void Sketch::clear()
{
    if (Graphic *graphic = surface()) {
        graphic->graphics().clear();
        graphic->draw(_properties.get(PropertyNames::WIDTH).toUInt(), _properties.get(PropertyNames::HEIGHT).toUInt());
    }
}

void Sketch::beginStroke(Graphic &graphic)
{
    graphic.graphics().lineStyle(_properties.get(PropertyNames::THICKNESS).toUInt(),
        _properties.get(PropertyNames::COLOR).toUInt(), _properties.get(PropertyNames::ALPHA).toNumber());
}

void Sketch::endStroke(Graphic &) {}

// The order matters: clear wipes the surface and paints the box, then the stroke goes over it with
// the line style set in between.
void Sketch::redraw()
{
    getComponent();
    clear();
    Graphic *graphic = surface();
    if (!graphic)
        return;
    beginStroke(*graphic);
    redrawFrom(2);
    endStroke(*graphic);
}

// start is an index into the numbers, not a point count. With 0,0,10,5,20,8 a start of 2 moves the
// pen to 0,0 and draws to 10,5 and 20,8; any other start continues from the current pen position.
// A single point draws nothing.
void Sketch::redrawFrom(int start)
{
    Graphic *graphic = surface();
    if (!graphic)
        return;
    const std::vector<double> numbers = readPoints(_properties.get(PropertyNames::POINTS));
    if (numbers.size() <= 2 || start < 0)
        return;
    Graphics &g = graphic->graphics();
    if (start == 2)
        g.moveTo(std::trunc(numbers[0]), std::trunc(numbers[1]));
    const bool whole = truncatesPoints();
    // The i + 1 bound leaves an unpaired last number undrawn.
    for (size_t i = size_t(start); i + 1 < numbers.size(); i += 2) {
        if (whole)
            g.lineTo(std::trunc(numbers[i]), std::trunc(numbers[i + 1]));
        else
            g.lineTo(numbers[i], numbers[i + 1]);
    }
}

bool Sketch::lastTwoPoints(double out[4]) const
{
    const Value points = _properties.get(PropertyNames::POINTS);
    if (points.isList()) {
        const ValueList &items = *points.listData();
        if (items.size() < 4)
            return false;
        for (size_t i = 0; i < 4; ++i)
            out[i] = items[items.size() - 4 + i].toNumber();
        return true;
    }
    if (!points.isString())
        return false;
    // Only the tail is read: back from the end to the fourth comma.
    const QString text = points.toString();
    // For "1,2,3,4,5,6" the walk stops just after the comma before 3, giving 3,4,5,6. Exactly four
    // numbers have only three commas, so the walk reaches the start of the text, which is why
    // three are enough.
    const QStringView view(text);
    qsizetype begin = view.size();
    int commas = 0;
    while (begin > 0) {
        if (view[begin - 1] == QLatin1Char(',') && ++commas == 4)
            break;
        --begin;
    }
    if (commas < 3)
        return false;
    qsizetype start = begin;
    for (int i = 0; i < 4; ++i) {
        qsizetype comma = i < 3 ? view.indexOf(QLatin1Char(','), start) : view.size();
        out[i] = tokenNumber(view.mid(start, comma - start));
        start = comma + 1;
    }
    return true;
}

// Call this once after each appended point: two appends before one call would give a single
// segment straight to the newest point.
void Sketch::drawLastPoint()
{
    if (!_component)
        getComponent();
    Graphic *graphic = surface();
    double p[4];
    if (!graphic || !lastTwoPoints(p))
        return;
    // The line style is the one the last full repaint set, and the pen is at
    // the previous point.
    graphic->setAlpha(_properties.get(PropertyNames::ALPHA).toNumber());
    graphic->graphics().lineTo(p[2], p[3]);
}

void Sketch::appendPoint(double x, double y)
{
    // Take the text out of the map so that this is its only holder; the
    // append then grows it in place instead of copying it.
    QString text;
    {
        Value current = _properties.get(PropertyNames::POINTS);
        _properties.set(PropertyNames::POINTS, Value());
        text = current.isString() ? current.toString() : (current.isNullish() ? QString() : current.toString());
    }
    // The first point gets no leading comma, which would otherwise read back as an extra number
    // and swap every x and y after it.
    if (!text.isEmpty())
        text += QLatin1Char(',');
    text += Value::numberToString(x);
    text += QLatin1Char(',');
    text += Value::numberToString(y);
    // Written straight to the map, so appending triggers no repaint; the flag lets a later applied
    // setProperty do it.
    _properties.set(PropertyNames::POINTS, Value(std::move(text)));
    _needDraw = true;
}

// Stretches the sample so that its largest x and y meet the box: extents of 89 and 116 in a 178 by
// 116 box give scales 2 and 1. The truncated extents are divisors, so a sample must reach at least
// 1 on both axes.
void Sketch::applySample(const std::vector<double> &sample)
{
    double maxX = 0;
    double maxY = 0;
    for (size_t i = 0; i + 1 < sample.size(); i += 2) {
        maxX = std::max(maxX, sample[i]);
        maxY = std::max(maxY, sample[i + 1]);
    }
    maxX = std::trunc(maxX);
    maxY = std::trunc(maxY);
    const double sx = width() / maxX;
    const double sy = height() / maxY;
    ValueList scaled;
    scaled.reserve(sample.size());
    for (size_t i = 0; i < sample.size(); ++i)
        scaled.emplace_back(sample[i] * (i % 2 ? sy : sx));
    _properties.set(PropertyNames::POINTS, Value::list(std::move(scaled)));
}

// create has to run first, because the scaling reads the box size and the sample must replace
// whatever points the entry held.
void Sketch::createPreview()
{
    create();
    applySample(sample());
}

} // namespace kestro
