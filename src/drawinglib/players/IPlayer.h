#pragma once

namespace kestro {

// What the editor's frames bar follows playback through.
class IPlayer {
public:
    virtual ~IPlayer() = default;

    virtual void play() = 0;
    virtual void stop() = 0;
    // Announces that another frame is to be shown; shows nothing itself.
    virtual void changeFrame(int index) = 0;
    virtual bool hasFrame(int index) const = 0;
    virtual bool isPlaying() const = 0;
    // 0-based index of the shown frame.
    virtual unsigned frameNumber() const = 0;
};

} // namespace kestro
