/*
 * Repaints a box from its property map when an applied change leaves a redraw pending. Each
 * repaint looks the display object up again by id, wipes it, and sets line and fill before the
 * subclass's traceShape() adds the outline between beginFill() and endFill().
 */
#include "OutlinedBox.h"

#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/Components.h"

#include <cmath>

namespace kestro {

void OutlinedBox::setProperty(const QString &name, const Value &value, bool apply)
{
    const Value old = _properties.get(name);
    Component::setProperty(name, value, apply);
    if (old.looseEquals(value))
        return;
    if (apply && _needDraw && !_isBuilding)
        redraw();
}

void OutlinedBox::redraw()
{
    _component = Components::Instance().find(id());
    auto graphic = std::dynamic_pointer_cast<Graphic>(_component);
    if (!graphic)
        return;
    Graphics &g = graphic->graphics();
    g.clear();
    const double w = width();
    const double h = height();
    // Checked after the clear, so a box that loses its finite size does not go on showing its
    // former picture.
    if (!std::isfinite(w) || !std::isfinite(h))
        return;
    g.lineStyle(_properties.get(PropertyNames::THICKNESS).toUInt(), _properties.get(PropertyNames::COLOR).toUInt(),
                _properties.get(PropertyNames::ALPHA).toNumber(), Graphics::Caps::Round, Graphics::Joints::Round);
    g.beginFill(_properties.get(PropertyNames::BACKGROUND_COLOR).toUInt(),
                _properties.get(PropertyNames::BACKGROUND_ALPHA).toNumber());
    traceShape(g, w, h);
    g.endFill();
}

} // namespace kestro
