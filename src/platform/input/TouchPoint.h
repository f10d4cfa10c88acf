#pragma once

#include <QPointF>
#include <QtGlobal>

namespace kestro {

// One finger on the screen at one moment. Ids stay the same from the press to
// the release of a finger; the mouse is finger 0.
struct TouchPoint {
    enum class State { Pressed, Moved, Released, Cancelled };

    int id = 0;
    QPointF position; // stage units
    State state = State::Pressed;
    qint64 timestamp = 0; // Clock::instance().now() when it was fed
};

} // namespace kestro
