/*
 * Keeps the thumb's picture in step with its state, colour and size. The setters redraw only on a
 * real change, through the virtual draw() that a subclass may replace.
 */
#include "MobileVScrollButton.h"

#include <algorithm>

namespace kestro {

MobileVScrollButton::MobileVScrollButton()
{
    // The base setters are called directly here, so construction sets the size without drawing.
    setMouseEnabled(false);
    UIComponent::setWidth(MIN_SIZE);
    UIComponent::setHeight(MIN_SIZE);
}

void MobileVScrollButton::setState(const QString &state)
{
    if (_state == state)
        return;
    _state = state;
    draw();
}

void MobileVScrollButton::setFillColor(quint32 colour)
{
    if (_fillColor == colour)
        return;
    _fillColor = colour;
    draw();
}

void MobileVScrollButton::setWidth(double width)
{
    // Compared after clamping: asking for 5 on a 21-wide thumb changes nothing.
    const double before = _width;
    UIComponent::setWidth(std::max(width, MIN_SIZE));
    if (before != _width)
        draw();
}

void MobileVScrollButton::setHeight(double height)
{
    const double before = _height;
    UIComponent::setHeight(std::max(height, MIN_SIZE));
    if (before != _height)
        draw();
}

void MobileVScrollButton::draw()
{
    graphics().clear();
    setAlpha(_state == QLatin1String("disabled") ? 0.5 : 1);
    // A slim bar centred in the touch box, with rounded ends.
    const double barWidth = std::min(8.0, _width);
    graphics().beginFill(_fillColor, 0.8);
    // At width 21 the bar spans x 11 to 19.
    graphics().drawRoundRect(_width - barWidth - 2, 0, barWidth, _height, barWidth, barWidth);
    graphics().endFill();
}

} // namespace kestro
