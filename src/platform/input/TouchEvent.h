#pragma once

#include "platform/Event.h"

#include <QPointF>

namespace kestro {

// One finger's press, move or release, sent in TouchPoint mode only. The
// stage position is in stage units; local coordinates are filled in by
// whoever delivers the event to a display object.
class TouchEvent : public Event {
public:
    static constexpr const char *TOUCH_BEGIN = "touchBegin";
    static constexpr const char *TOUCH_MOVE = "touchMove";
    static constexpr const char *TOUCH_END = "touchEnd";

    TouchEvent(const QString &type, int touchPointID, QPointF stagePosition, bool isPrimaryTouchPoint)
        : Event(type, true, false), touchPointID(touchPointID), stageX(stagePosition.x()), stageY(stagePosition.y()),
          localX(stagePosition.x()), localY(stagePosition.y()), isPrimaryTouchPoint(isPrimaryTouchPoint)
    {
    }

    QPointF stagePosition() const { return {stageX, stageY}; }

    int touchPointID;
    double stageX;
    double stageY;
    double localX;
    double localY;
    bool isPrimaryTouchPoint;
    qint64 timestamp = 0;
};

} // namespace kestro
