/*
 * Stores what a command acts on and hands it out through plain getters and setters; derived
 * commands read the fields directly when they run. Nothing is checked here, so the component,
 * story and frame have to be set before execute. The shared pointers keep those objects alive as
 * long as the command holds them, which a later undo relies on.
 */
#pragma once

#include "ICommand.h"

#include <memory>

namespace kestro {

class Story;

// The fields both command kinds share: the context of ICommand, the story
// whose later frames Link reaches, and the frame the command was built in.
class CommandBase : public ICommand {
public:
    std::shared_ptr<Component> component() const override { return _component; }
    void setComponent(std::shared_ptr<Component> component) override { _component = std::move(component); }
    std::shared_ptr<Group> currentGroup() const override { return _currentGroup; }
    void setCurrentGroup(std::shared_ptr<Group> group) override { _currentGroup = std::move(group); }
    std::shared_ptr<Frame> currentFrame() const override { return _currentFrame; }
    void setCurrentFrame(std::shared_ptr<Frame> frame) override { _currentFrame = std::move(frame); }
    bool isAuto() const override { return _auto; }
    void setAuto(bool on) override { _auto = on; }

    std::shared_ptr<Story> story() const { return _story; }
    void setStory(std::shared_ptr<Story> story) { _story = std::move(story); }
    int frameNumber() const { return _frameNumber; }
    void setFrameNumber(int number) { _frameNumber = number; }
    bool link() const { return _link; }
    void setLink(bool on) { _link = on; }

protected:
    std::shared_ptr<Component> _component;
    std::shared_ptr<Group> _currentGroup;
    std::shared_ptr<Frame> _currentFrame;
    std::shared_ptr<Story> _story;
    // ComponentCommand reaches the frames from this number plus one: with 2, index 3 onwards.
    // BackgroundCommand goes by _currentFrame instead.
    int _frameNumber = 0;
    bool _link = false;
    bool _auto = false;
};

} // namespace kestro
