#pragma once

#include "platform/input/GestureEvent.h"
#include "platform/input/KeyboardEvent.h"
#include "platform/input/TouchEvent.h"

#include <QPointF>
#include <QSizeF>

#include <functional>

class QPainter;

namespace kestro {

// What the stage host needs of the display it shows: painting, input, its
// size, and a notice when something on it changed. Positions and sizes are in
// host pixels (the stage's window units); the stage applies the logical scale
// to what it shows, so display objects see logical units.
class HostedStage {
public:
    virtual ~HostedStage() = default;

    // Paints the whole stage into the host; the painter maps host pixels.
    virtual void paint(QPainter &painter) = 0;
    // The host's size in pixels.
    virtual void setViewSize(QSizeF pixels) = 0;
    // The logical size of the content and its scale to pixels.
    virtual void setLogicalSize(double width, double height, double scale) = 0;
    // Called whenever the stage needs painting again; the host coalesces.
    virtual void setChangeNotifier(std::function<void()> notify) = 0;

    virtual void pointerPress(QPointF stagePosition, int id) = 0;
    virtual void pointerMove(QPointF stagePosition, int id) = 0;
    virtual void pointerRelease(QPointF stagePosition, int id) = 0;
    // The pointer moved without a button held (desktop only).
    virtual void pointerHover(QPointF stagePosition) { (void)stagePosition; }
    // The pointer left the host; the last position it was seen at.
    virtual void pointerLeave(QPointF stagePosition) { (void)stagePosition; }
    virtual void touch(TouchEvent &event) = 0;
    virtual void gesture(GestureEvent &event) = 0;
    virtual void key(KeyboardEvent &event) = 0;
};

} // namespace kestro
