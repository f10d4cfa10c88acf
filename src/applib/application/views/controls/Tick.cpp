/*
 * Draws one round-capped line and, on each fade, stops the running one before starting its
 * successor, so that two fades do not drive the same opacity.
 */
#include "Tick.h"

#include "platform/tween/DisplayTween.h"

namespace kestro {

Tick::Tick(double x1, double y1, double x2, double y2, int thickness, quint32 colour)
{
    graphics().lineStyle(thickness, colour, 1, Graphics::Caps::Round);
    graphics().moveTo(x1, y1);
    graphics().lineTo(x2, y2);
}

void Tick::fade(int durationMs)
{
    if (_fade)
        _fade->stop();
    _fade = DisplayTween::fade(std::static_pointer_cast<DisplayObject>(shared_from_this()), 1, 0.1, durationMs);
    _lastFade = durationMs;
    ++_fades;
    if (_fade)
        _fade->start();
}

} // namespace kestro
