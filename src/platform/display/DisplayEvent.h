#pragma once

#include "platform/Event.h"

namespace kestro {

class DisplayObject;

// The display list's own notifications. "added" and "removed" bubble from the
// child that was added or removed; "addedToStage" and "removedFromStage" go to
// every object of the subtree that joined or left a stage, and do not bubble.
class DisplayEvent : public Event {
public:
    static constexpr const char *ADDED = "added";
    static constexpr const char *REMOVED = "removed";
    static constexpr const char *ADDED_TO_STAGE = "addedToStage";
    static constexpr const char *REMOVED_FROM_STAGE = "removedFromStage";
    static constexpr const char *ENTER_FRAME = "enterFrame";
    static constexpr const char *RENDER = "render";
    static constexpr const char *RESIZE = "resize";
    // A control was tapped (buttons send it on themselves).
    static constexpr const char *SELECT = "select";
    // A picture or a load has finished.
    static constexpr const char *COMPLETE = "complete";

    explicit DisplayEvent(const QString &type, bool bubbles = false) : Event(type, bubbles) {}

    // The display objects behind target() and currentTarget().
    DisplayObject *targetObject() const;
    DisplayObject *currentTargetObject() const;
};

} // namespace kestro
