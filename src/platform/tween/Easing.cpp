/*
 * Follows half a cosine wave: 0 gives 0, 0.5 gives 0.5 and 1 gives 1.
 */
#include "Easing.h"

#include <cmath>

namespace kestro {

double Easing::inOutSine(double t)
{
    return -(std::cos(M_PI * t) - 1) / 2;
}

} // namespace kestro
