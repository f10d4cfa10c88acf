#pragma once

#include "platform/EventDispatcher.h"

namespace kestro {

// The app-wide choice of how touches arrive. In Gesture mode, two-finger
// pinches, rotations, pans and taps come as gesture events; in TouchPoint mode
// every finger comes as its own touch events and no gesture is recognised. In
// both modes the first finger down also drives the pointer (press, move,
// release). Listeners of "change" hear every switch.
class TouchInputMode : public EventDispatcher {
public:
    enum class Mode { None, TouchPoint, Gesture };

    static constexpr const char *CHANGE = "change";

    static TouchInputMode &instance();
    static Mode mode() { return instance()._mode; }
    static void setMode(Mode mode);
    // Back to the start-up mode (gestures), without listeners (tests).
    static void reset();

    static QString name(Mode mode);

private:
    TouchInputMode() = default;
    Mode _mode = Mode::Gesture;
};

} // namespace kestro
