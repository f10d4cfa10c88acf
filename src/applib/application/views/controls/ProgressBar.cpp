/*
 * Repaints the bar through its skin after each setProgress or setSize; assigning minimum or
 * barColor alone repaints nothing.
 */
#include "ProgressBar.h"

#include "applib/application/views/skins/MobileProgressBarSkin.h"

#include <algorithm>
#include <cmath>

namespace kestro {

ProgressBar::ProgressBar()
{
    setMouseEnabled(false);
}

void ProgressBar::setProgress(double value, double total)
{
    _value = value;
    maximum = total;
    draw();
}

void ProgressBar::setSize(double width, double height)
{
    UIComponent::setSize(width, height);
    draw();
}

double ProgressBar::fraction() const
{
    const double span = maximum - minimum;
    // The negated test also catches a NaN span. With a range of 0 to 200, a value of 250 clamps to
    // 1.
    if (!(span > 0) || !std::isfinite(_value))
        return 0;
    return std::clamp((_value - minimum) / span, 0.0, 1.0);
}

void ProgressBar::draw()
{
    MobileProgressBarSkin::draw(graphics(), componentWidth(), componentHeight(), fraction(), barColor);
}

} // namespace kestro
