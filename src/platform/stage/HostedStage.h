#pragma once

#include "platform/input/GestureEvent.h"
#include "platform/input/KeyboardEvent.h"
#include "platform/input/TouchEvent.h"

#include <QPointF>
#include <QSizeF>

#include <functional>

class QPainter;

namespace kestro {

// What the stage host needs of the display it shows: painting, input in stage
// (logical) units, its size, and a notice when something on it changed.
class HostedStage {
public:
    virtual ~HostedStage() = default;

    // Paints the whole stage; the painter is already scaled from stage units
    // to host pixels by `scale`.
    virtual void paint(QPainter &painter, double scale) = 0;
    // The visible area in stage units.
    virtual void setViewSize(QSizeF size) = 0;
    // Called whenever the stage needs painting again; the host coalesces.
    virtual void setChangeNotifier(std::function<void()> notify) = 0;

    virtual void pointerPress(QPointF stagePosition, int id) = 0;
    virtual void pointerMove(QPointF stagePosition, int id) = 0;
    virtual void pointerRelease(QPointF stagePosition, int id) = 0;
    // The pointer moved without a button held (desktop only).
    virtual void pointerHover(QPointF stagePosition) { (void)stagePosition; }
    // The pointer left the host.
    virtual void pointerLeave() {}
    virtual void touch(TouchEvent &event) = 0;
    virtual void gesture(GestureEvent &event) = 0;
    virtual void key(KeyboardEvent &event) = 0;
};

} // namespace kestro
