/*
 * Keeps a component's box apart from what it draws and resolves percent sizes through its parents.
 */
#include "UIComponent.h"

#include "applib/managers/Configuration.h"

#include <cmath>

namespace kestro {

namespace {
const UIComponent *parentComponent(const DisplayObject &object)
{
    return dynamic_cast<const UIComponent *>(static_cast<const DisplayObject *>(object.parent()));
}
double sane(double v)
{
    // NaN, infinite and negative sizes become 0, so -5 is stored as 0.
    return std::isfinite(v) && v > 0 ? v : 0;
}
} // namespace

quint32 UIComponent::colourSetting(const char *name)
{
    // Colours are written "0x12af31"; the script conversion reads hex texts.
    const double n = Configuration::Instance().getProperty(QLatin1String(name)).toNumber();
    return std::isfinite(n) ? quint32(n) : 0;
}

double UIComponent::componentWidth() const
{
    // A chain of percent-sized components ends at the first ancestor with a fixed box. Without a
    // component as parent, the component's own stored size applies.
    if (_percentSize)
        if (const UIComponent *p = parentComponent(*this))
            return p->componentWidth();
    return _width;
}

double UIComponent::componentHeight() const
{
    if (_percentSize)
        if (const UIComponent *p = parentComponent(*this))
            return p->componentHeight();
    return _height;
}

void UIComponent::setWidth(double width)
{
    _width = sane(width);
}

void UIComponent::setHeight(double height)
{
    _height = sane(height);
}

} // namespace kestro
