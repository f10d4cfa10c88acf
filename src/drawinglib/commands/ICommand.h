#pragma once

#include <memory>

namespace kestro {

class Component;
class Frame;
class Group;

// An undoable edit. The history holds commands by shared reference, and a
// command keeps alive whatever it took out of a tree, so an undo can put the
// very same objects back.
class ICommand {
public:
    virtual ~ICommand() = default;

    virtual void execute() = 0;
    virtual void undo() = 0;

    virtual std::shared_ptr<Component> component() const = 0;
    virtual void setComponent(std::shared_ptr<Component> component) = 0;
    // Where undo and redo take the editor back to: the group being edited and
    // the frame shown when the command was built.
    virtual std::shared_ptr<Group> currentGroup() const = 0;
    virtual void setCurrentGroup(std::shared_ptr<Group> group) = 0;
    virtual std::shared_ptr<Frame> currentFrame() const = 0;
    virtual void setCurrentFrame(std::shared_ptr<Frame> frame) = 0;
    // Set on the first command of an entry, it lets one undo or redo carry on
    // into the entry below.
    virtual bool isAuto() const = 0;
    virtual void setAuto(bool on) = 0;
};

using CommandPtr = std::shared_ptr<ICommand>;

} // namespace kestro
