#pragma once

#include "DisplayEvent.h"

#include <QPointF>

namespace kestro {

// A pointer event on the display list: one finger or the mouse. It goes to the
// topmost object that takes presses under the pointer (or to the object that
// captured the pointer) and bubbles up its ancestors to the stage. Stage
// positions are global (window) units; local ones are in the target's own
// coordinates.
class MouseEvent : public DisplayEvent {
public:
    static constexpr const char *MOUSE_DOWN = "mouseDown";
    static constexpr const char *MOUSE_MOVE = "mouseMove";
    static constexpr const char *MOUSE_UP = "mouseUp";
    // A press and release on the same object without moving beyond the tap slop.
    static constexpr const char *CLICK = "click";
    // A second click close in time and place to the first, on the same object.
    static constexpr const char *DOUBLE_CLICK = "doubleClick";
    // Sent to the pressed object when the release lands on another object.
    static constexpr const char *RELEASE_OUTSIDE = "releaseOutside";
    // Hover changes: over/out bubble, roll over/out go to each ancestor entered or left.
    static constexpr const char *MOUSE_OVER = "mouseOver";
    static constexpr const char *MOUSE_OUT = "mouseOut";
    static constexpr const char *ROLL_OVER = "rollOver";
    static constexpr const char *ROLL_OUT = "rollOut";
    // On the stage only, when the pointer leaves it.
    static constexpr const char *MOUSE_LEAVE = "mouseLeave";

    MouseEvent(const QString &type, bool bubbles, QPointF stagePosition, QPointF localPosition, int pointerId)
        : DisplayEvent(type, bubbles), stageX(stagePosition.x()), stageY(stagePosition.y()), localX(localPosition.x()),
          localY(localPosition.y()), pointerId(pointerId)
    {
    }

    QPointF stagePosition() const { return {stageX, stageY}; }
    QPointF localPosition() const { return {localX, localY}; }

    double stageX;
    double stageY;
    double localX;
    double localY;
    int pointerId;
    bool buttonDown = false;
    // The object the pointer came from or went to, for over/out events.
    DisplayObject *relatedObject = nullptr;
};

} // namespace kestro
