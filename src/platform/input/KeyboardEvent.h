#pragma once

#include "platform/Event.h"

#include <QString>

namespace kestro {

// A key pressed or released while the app has the keyboard focus.
class KeyboardEvent : public Event {
public:
    static constexpr const char *KEY_DOWN = "keyDown";
    static constexpr const char *KEY_UP = "keyUp";

    KeyboardEvent(const QString &type, int keyCode, QString text, bool shift, bool ctrl, bool alt)
        : Event(type, true, true), keyCode(keyCode), text(std::move(text)), shiftKey(shift), ctrlKey(ctrl), altKey(alt)
    {
    }

    int keyCode; // Qt::Key
    QString text;
    bool shiftKey;
    bool ctrlKey;
    bool altKey;
    bool autoRepeat = false;
};

} // namespace kestro
