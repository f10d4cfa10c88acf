#pragma once

#include "IPlayer.h"

#include <memory>
#include <vector>

namespace kestro {

class EventDispatcher;
class Frame;

// The player as the editor controller drives it: playback, its copy of the
// frame list kept in step with the story's, showing one frame, and the source
// of "FramePlay", "FrameChange" and "FrameStop".
class IFramePlayer : public IPlayer {
public:
    virtual void addFrames(unsigned start, const std::vector<std::shared_ptr<Frame>> &frames) = 0;
    virtual void addFrame(unsigned index, const std::shared_ptr<Frame> &frame) = 0;
    // position counts from 1.
    virtual void removeFrame(unsigned position) = 0;
    virtual void renderFrame(unsigned index) = 0;
    virtual EventDispatcher &events() = 0;
};

} // namespace kestro
