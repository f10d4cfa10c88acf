/*
 * Holds the process's single touch mode and sends a change event, carrying the new mode's name,
 * when setMode() really changes it.
 */
#include "TouchInputMode.h"

namespace kestro {

TouchInputMode &TouchInputMode::instance()
{
    static TouchInputMode mode;
    return mode;
}

void TouchInputMode::setMode(Mode mode)
{
    TouchInputMode &self = instance();
    if (self._mode == mode)
        return;
    // Stored before the dispatch, so a listener that calls mode() already reads the new value.
    self._mode = mode;
    Event event(QString::fromLatin1(CHANGE));
    event.data = name(mode);
    self.dispatchEvent(event);
}

void TouchInputMode::reset()
{
    // The field is written directly, so no change event goes out.
    TouchInputMode &self = instance();
    self.removeAllEventListeners();
    self._mode = Mode::Gesture;
}

QString TouchInputMode::name(Mode mode)
{
    switch (mode) {
    case Mode::None:
        return QStringLiteral("none");
    case Mode::TouchPoint:
        return QStringLiteral("touchPoint");
    case Mode::Gesture:
        return QStringLiteral("gesture");
    }
    return {};
}

} // namespace kestro
