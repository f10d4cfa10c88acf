/*
 * Keeps a line's end points and its size in step, and strokes the line onto a Graphic. Reads of
 * width and height are worked out from the end points, while a write of either goes into the map
 * and then shifts one end point. An applied change that leaves a redraw pending repaints at once,
 * unless a build or a draw is already under way.
 */
#include "Line.h"

#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/Components.h"

#include <cmath>

namespace kestro {

Value Line::getProperty(const QString &name) const
{
    if (name == PropertyNames::WIDTH)
        return std::abs(_properties.get(PropertyNames::X1).toNumber() - _properties.get(PropertyNames::X2).toNumber());
    if (name == PropertyNames::HEIGHT)
        return std::abs(_properties.get(PropertyNames::Y1).toNumber() - _properties.get(PropertyNames::Y2).toNumber());
    return Component::getProperty(name);
}

void Line::setProperty(const QString &name, const Value &value, bool apply)
{
    // Taken from the map before the base class overwrites it. For a width or height this is the
    // stored entry, not the distance that getProperty() would give.
    const Value old = _properties.get(name);
    Component::setProperty(name, value, apply);
    if (old.looseEquals(value))
        return;
    const bool horizontal = name == PropertyNames::WIDTH;
    if (horizontal || name == PropertyNames::HEIGHT) {
        const QString &first = horizontal ? PropertyNames::X1 : PropertyNames::Y1;
        const QString &second = horizontal ? PropertyNames::X2 : PropertyNames::Y2;
        const double a = _properties.get(first).toNumber();
        const double b = _properties.get(second).toNumber();
        const double size = value.toNumber();
        // The end point with the smaller coordinate stays.
        const QString &moved = b >= a ? second : first;
        // With x1 = 10 and x2 = 50, a width of 60 moves x2 from 50 to 70; with the two swapped, x1
        // moves to 70 instead. When both are equal the second point moves.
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
    g.lineStyle(getProperty(PropertyNames::THICKNESS).toUInt(), getProperty(PropertyNames::COLOR).toUInt(),
        getProperty(PropertyNames::ALPHA).toNumber());
    g.moveTo(getProperty(PropertyNames::X1).toNumber(), getProperty(PropertyNames::Y1).toNumber());
    g.lineTo(getProperty(PropertyNames::X2).toNumber(), getProperty(PropertyNames::Y2).toNumber());
}

void Line::createPreview()
{
    // Has to come first: the width and height read below are entries of the map it fills.
    create();
    _properties.set(PropertyNames::X1, 0);
    _properties.set(PropertyNames::Y1, _properties.get(PropertyNames::HEIGHT).toNumber());
    _properties.set(PropertyNames::X2, _properties.get(PropertyNames::WIDTH).toNumber());
    _properties.set(PropertyNames::Y2, 0);
}

} // namespace kestro
