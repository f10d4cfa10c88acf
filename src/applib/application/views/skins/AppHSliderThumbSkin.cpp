/*
 * Draws an outlined ellipse again when a colour or dimension changes; setting the value already
 * held returns early.
 */
#include "AppHSliderThumbSkin.h"

namespace kestro {

void AppHSliderThumbSkin::setFillColor(quint32 colour)
{
    if (_fillColor == colour)
        return;
    _fillColor = colour;
    draw();
}

void AppHSliderThumbSkin::setLineColor(quint32 colour)
{
    if (_lineColor == colour)
        return;
    _lineColor = colour;
    draw();
}

void AppHSliderThumbSkin::setWidth(double width)
{
    if (width == _width)
        return;
    UIComponent::setWidth(width);
    draw();
}

void AppHSliderThumbSkin::setHeight(double height)
{
    if (height == _height)
        return;
    UIComponent::setHeight(height);
    draw();
}

void AppHSliderThumbSkin::draw()
{
    graphics().clear();
    // With one dimension still zero, a redraw only clears.
    if (_width <= 0 || _height <= 0)
        return;
    // fill, then line.
    graphics().beginFill(_fillColor, 1);
    // The inset is half the 3 wide line, which straddles its path, so the outline's outer edge
    // meets the bounds.
    graphics().drawEllipse(1.5, 1.5, _width - 3, _height - 3);
    graphics().endFill();
    graphics().lineStyle(3, _lineColor, 1);
    graphics().drawEllipse(1.5, 1.5, _width - 3, _height - 3);
    graphics().lineStyle();
}

} // namespace kestro
