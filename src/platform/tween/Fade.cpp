/*
 * Builds alpha tweens with a linear curve on top of Tween, which does the timing and stepping.
 */
#include "Fade.h"

namespace kestro {

Fade::Fade(Getter getter, Setter setter, double to, int durationMs, Lifetime::Watch watch)
    : Tween(std::move(getter), std::move(setter), to, durationMs, &Easing::linear, watch)
{
}

std::shared_ptr<Fade> Fade::create(Getter getAlpha, Setter setAlpha, double alphaTo, int durationMs,
                                   Lifetime::Watch watch)
{
    return std::shared_ptr<Fade>(new Fade(std::move(getAlpha), std::move(setAlpha), alphaTo, durationMs, watch));
}

std::shared_ptr<Fade> Fade::create(Getter getAlpha, Setter setAlpha, double alphaFrom, double alphaTo, int durationMs,
                                   Lifetime::Watch watch)
{
    auto fade = create(std::move(getAlpha), std::move(setAlpha), alphaTo, durationMs, watch);
    // Set before anyone can call start(), which then uses this value and leaves the getter unread.
    fade->setFrom(alphaFrom);
    return fade;
}

} // namespace kestro
