#pragma once

#include "platform/Event.h"

namespace kestro {

// Reports of the encoder's work, sent on the Encoder singleton.
class EncoderEvent : public Event {
public:
    static inline const QString COMPLETE = QStringLiteral("EncoderComplete");
    static inline const QString PROGRESS = QStringLiteral("EncoderProgress");

    explicit EncoderEvent(QString type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable)
    {
    }

    // The encoded bytes after a background encoding; undefined after a direct one.
    Value content;
    // A background encoding's percentage, or the 1-based number of the GIF frame just added.
    unsigned progress = 0;
};

} // namespace kestro
