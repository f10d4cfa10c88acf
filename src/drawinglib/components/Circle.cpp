#include "Circle.h"

#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/Components.h"

#include <cmath>

namespace kestro {

void Circle::setProperty(const QString &name, const Value &value, bool apply)
{
    const Value old = _properties.get(name);
    Component::setProperty(name, value, apply);
    if (old.looseEquals(value))
        return;
    if (apply && _needDraw && !_isBuilding)
        redraw();
}

void Circle::redraw()
{
    _component = Components::Instance().find(id());
    auto graphic = std::dynamic_pointer_cast<Graphic>(_component);
    if (!graphic)
        return;
    Graphics &g = graphic->graphics();
    g.clear();
    const double w = width();
    const double h = height();
    // Writing a stand-in size into the map would change the stored kest
    // behind the user's back, and a dot of outline is no better a picture:
    // show nothing until the size is a number.
    if (!std::isfinite(w) || !std::isfinite(h))
        return;
    g.lineStyle(_properties.get(QStringLiteral("thickness")).toUInt(), _properties.get(QStringLiteral("color")).toUInt(),
                _properties.get(QStringLiteral("alpha")).toNumber(), Graphics::Caps::Round, Graphics::Joints::Round);
    g.beginFill(_properties.get(QStringLiteral("backgroundColor")).toUInt(),
                _properties.get(QStringLiteral("backgroundAlpha")).toNumber());
    g.drawEllipse(0, 0, w, h);
    g.endFill();
}

} // namespace kestro
