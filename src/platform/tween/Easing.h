#pragma once

#include <functional>

namespace kestro {

// Easing curves: progress 0..1 of the time in, progress 0..1 of the way out.
class Easing {
public:
    using Function = std::function<double(double t)>;

    static double linear(double t) { return t; }
    static double inQuad(double t) { return t * t; }
    static double outQuad(double t) { return t * (2 - t); }
    static double inOutQuad(double t) { return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t; }
    static double inOutSine(double t);
    static double outCubic(double t)
    {
        const double u = t - 1;
        return u * u * u + 1;
    }

    // The toolkit's curve for tweens that name none: eases in and out.
    static Function standard() { return &Easing::inOutSine; }
};

} // namespace kestro
