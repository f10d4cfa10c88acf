#pragma once

#include "platform/display/Shape.h"
#include "platform/tween/Fade.h"

#include <memory>

namespace kestro {

// One line of the spinner's ring, with a fade of its own.
class Tick : public Shape {
public:
    Tick(double x1, double y1, double x2, double y2, int thickness, quint32 colour);

    // From opacity 1 down to 0.1 over the duration.
    void fade(int durationMs);
    int lastFadeDuration() const { return _lastFade; }
    int fadeCount() const { return _fades; }

private:
    std::shared_ptr<Fade> _fade;
    int _lastFade = 0;
    int _fades = 0;
};

} // namespace kestro
