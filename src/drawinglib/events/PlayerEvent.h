#pragma once

#include "platform/Event.h"

#include <QString>

namespace kestro {

// The frame player's events, sent on the player; frameNumber counts from 0.
class PlayerEvent : public Event {
public:
    static inline const QString PLAY = QStringLiteral("FramePlay");
    static inline const QString CHANGE = QStringLiteral("FrameChange");
    static inline const QString STOP = QStringLiteral("FrameStop");
    static inline const QString FRAME_LOADED = QStringLiteral("FrameLoaded");
    static inline const QString FRAME_RENDERED = QStringLiteral("FrameRendered");

    explicit PlayerEvent(QString type, int frameNumber = 0) : Event(std::move(type)), frameNumber(frameNumber) {}

    int frameNumber = 0;
};

} // namespace kestro
