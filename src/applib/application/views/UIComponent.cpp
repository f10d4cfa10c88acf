#include "UIComponent.h"

#include <cmath>

namespace kestro {

namespace {
const UIComponent *parentComponent(const DisplayObject &object)
{
    return dynamic_cast<const UIComponent *>(static_cast<const DisplayObject *>(object.parent()));
}
double sane(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0;
}
} // namespace

double UIComponent::componentWidth() const
{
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
