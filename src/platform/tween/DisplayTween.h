#pragma once

#include "Fade.h"
#include "Tween.h"

#include <QString>

#include <memory>

namespace kestro {

class DisplayObject;

// Tweens and fades of a display object's properties by name: "x", "y",
// "scaleX", "scaleY", "rotation", "alpha", "width", "height". They hold the
// object weakly and stop once it is destroyed.
class DisplayTween {
public:
    // Null for a null object or an unknown property name.
    static std::shared_ptr<Tween> create(const std::shared_ptr<DisplayObject> &object, const QString &property,
                                         double to, int durationMs, Easing::Function easing = Easing::standard());
    static std::shared_ptr<Fade> fade(const std::shared_ptr<DisplayObject> &object, double alphaTo,
                                      int durationMs = Fade::DEFAULT_DURATION_MS);
    static std::shared_ptr<Fade> fade(const std::shared_ptr<DisplayObject> &object, double alphaFrom, double alphaTo,
                                      int durationMs);
};

} // namespace kestro
