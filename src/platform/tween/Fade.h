#pragma once

#include "Tween.h"

namespace kestro {

// The fade effect: an alpha tween, linear unless told otherwise. Alphas are
// passed through unclamped, since faders may run past 1 and wait for it; the
// display clamps when it paints.
class Fade : public Tween {
public:
    static constexpr int DEFAULT_DURATION_MS = 250;

    static std::shared_ptr<Fade> create(Getter getAlpha, Setter setAlpha, double alphaTo,
                                        int durationMs = DEFAULT_DURATION_MS, Lifetime::Watch watch = {});
    // From alphaFrom rather than the current alpha.
    static std::shared_ptr<Fade> create(Getter getAlpha, Setter setAlpha, double alphaFrom, double alphaTo,
                                        int durationMs, Lifetime::Watch watch = {});

private:
    Fade(Getter getter, Setter setter, double to, int durationMs, Lifetime::Watch watch);
};

} // namespace kestro
