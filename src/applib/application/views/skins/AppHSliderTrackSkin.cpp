/*
 * Draws a rounded bar in two layers, a translucent black one and a solid one inset by 1, which
 * leaves the rim showing.
 */
#include "AppHSliderTrackSkin.h"

#include <algorithm>

namespace kestro {

void AppHSliderTrackSkin::setFillColor(quint32 colour)
{
    if (_fillColor == colour)
        return;
    _fillColor = colour;
    draw();
}

void AppHSliderTrackSkin::setWidth(double width)
{
    if (width == _width)
        return;
    UIComponent::setWidth(width);
    draw();
}

void AppHSliderTrackSkin::setHeight(double height)
{
    if (height == _height)
        return;
    UIComponent::setHeight(height);
    draw();
}

void AppHSliderTrackSkin::draw()
{
    graphics().clear();
    if (_width <= 0 || _height <= 0)
        return;
    // The rounding follows the shorter side: 200 by 7 gives 7 outside and 5 inside.
    const double corner = std::min(_height, _width);
    graphics().beginFill(0x000000, 0.35);
    graphics().drawRoundRect(0, 0, _width, _height, corner, corner);
    graphics().endFill();
    graphics().beginFill(_fillColor, 1);
    // The floor of zero keeps a bar thinner than 2 from getting a negative inner size.
    graphics().drawRoundRect(1, 1, std::max(0.0, _width - 2), std::max(0.0, _height - 2), corner - 2, corner - 2);
    graphics().endFill();
}

} // namespace kestro
