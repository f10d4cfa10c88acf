#pragma once

#include "platform/Event.h"

#include <QPointF>

namespace kestro {

// A two-finger gesture, sent in Gesture mode only. Each event carries the change
// since the previous event of the same gesture: scaleX/scaleY multiply the
// current scale (1 = no change), rotation adds degrees (positive turns
// clockwise on screen), offsetX/offsetY add stage units. The stage position is
// the point between the two fingers.
class GestureEvent : public Event {
public:
    static constexpr const char *GESTURE_ZOOM = "gestureZoom";
    static constexpr const char *GESTURE_ROTATE = "gestureRotate";
    static constexpr const char *GESTURE_PAN = "gesturePan";
    static constexpr const char *GESTURE_TWO_FINGER_TAP = "gestureTwoFingerTap";

    // A tap has a single event of phase All.
    enum class Phase { Begin, Update, End, All };

    GestureEvent(const QString &type, Phase phase, QPointF stagePosition)
        : Event(type, true, false), phase(phase), stageX(stagePosition.x()), stageY(stagePosition.y()),
          localX(stagePosition.x()), localY(stagePosition.y())
    {
    }

    QPointF stagePosition() const { return {stageX, stageY}; }
    static QString phaseName(Phase phase)
    {
        switch (phase) {
        case Phase::Begin:
            return QStringLiteral("begin");
        case Phase::Update:
            return QStringLiteral("update");
        case Phase::End:
            return QStringLiteral("end");
        case Phase::All:
            return QStringLiteral("all");
        }
        return {};
    }

    Phase phase;
    double stageX;
    double stageY;
    double localX;
    double localY;
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;
    double offsetX = 0;
    double offsetY = 0;
};

} // namespace kestro
