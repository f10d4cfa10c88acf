#include "Line.h"

#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/Components.h"

#include <cmath>

namespace kestro {

namespace {
const QString X1 = QStringLiteral("x1");
const QString Y1 = QStringLiteral("y1");
const QString X2 = QStringLiteral("x2");
const QString Y2 = QStringLiteral("y2");
const QString WIDTH = QStringLiteral("width");
const QString HEIGHT = QStringLiteral("height");
const QString THICKNESS = QStringLiteral("thickness");
const QString COLOR = QStringLiteral("color");
const QString ALPHA = QStringLiteral("alpha");
} // namespace

Value Line::getProperty(const QString &name) const
{
    if (name == WIDTH)
        return std::abs(_properties.get(X1).toNumber() - _properties.get(X2).toNumber());
    if (name == HEIGHT)
        return std::abs(_properties.get(Y1).toNumber() - _properties.get(Y2).toNumber());
    return Component::getProperty(name);
}

void Line::setProperty(const QString &name, const Value &value, bool apply)
{
    const Value old = _properties.get(name);
    Component::setProperty(name, value, apply);
    if (old.looseEquals(value))
        return;
    const bool horizontal = name == WIDTH;
    if (horizontal || name == HEIGHT) {
        const QString &first = horizontal ? X1 : Y1;
        const QString &second = horizontal ? X2 : Y2;
        const double a = _properties.get(first).toNumber();
        const double b = _properties.get(second).toNumber();
        const double size = value.toNumber();
        // The end point with the smaller coordinate stays.
        const QString &moved = b >= a ? second : first;
        const double before = b >= a ? b : a;
        const double after = (b >= a ? a : b) + size;
        _properties.set(moved, after);
        if (!Value(before).looseEquals(Value(after)))
            _needDraw = true;
    }
    if (apply && _needDraw && !_isBuilding && !_inDraw)
        redraw();
}

std::shared_ptr<Graphic> Line::buildSurface()
{
    return std::make_shared<Graphic>();
}

void Line::draw()
{
    // No transparent box: only the stroke (and head) make up the picture.
    drawSurface([this] { return buildSurface(); });
}

Graphic *Line::surface() const
{
    return dynamic_cast<Graphic *>(_component.get());
}

void Line::redraw()
{
    getComponent();
    Graphic *graphic = surface();
    if (!graphic)
        return;
    Graphics &g = graphic->graphics();
    g.clear();
    g.lineStyle(getProperty(THICKNESS).toUInt(), getProperty(COLOR).toUInt(), getProperty(ALPHA).toNumber());
    g.moveTo(getProperty(X1).toNumber(), getProperty(Y1).toNumber());
    g.lineTo(getProperty(X2).toNumber(), getProperty(Y2).toNumber());
}

void Line::createPreview()
{
    create();
    _properties.set(X1, 0);
    _properties.set(Y1, _properties.get(HEIGHT).toNumber());
    _properties.set(X2, _properties.get(WIDTH).toNumber());
    _properties.set(Y2, 0);
}

} // namespace kestro
