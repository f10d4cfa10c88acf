#pragma once

#include "CommandBase.h"

#include <functional>
#include <vector>

namespace kestro {

class Frame;
class Group;

// Makes a picture group the page background ("Template" under "Base") in one
// step: in the own frame and, with Link, in every later frame that has a Base,
// the old background (if any) is taken out and the new one (a copy in the
// later frames) is put just beneath that frame's own Canvas, whose drawing
// stays as it is. Undo puts every old background back at its place.
class BackgroundCommand : public CommandBase {
public:
    BackgroundCommand() = default;
    void execute() override;
    void undo() override;

    // The frames' display changed order: the editor shows the frame again.
    void setOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }

private:
    struct Touched {
        std::shared_ptr<Group> base;
        std::shared_ptr<Component> removed;
        int removedIndex = -1;
        std::shared_ptr<Component> added;
    };
    void replaceIn(const std::shared_ptr<Frame> &frame, bool own);
    static void forgetDisplay(const std::shared_ptr<Group> &base, const std::shared_ptr<Component> &component);

    std::vector<Touched> _touched;
    // The copies made for the later frames by the first run, for a redo.
    std::vector<std::pair<std::shared_ptr<Frame>, std::shared_ptr<Component>>> _copies;
    std::function<void()> _onChange;
};

} // namespace kestro
