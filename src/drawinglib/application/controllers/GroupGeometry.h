#pragma once

#include "drawinglib/commands/ICommand.h"
#include "platform/Value.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestro {

class Component;
class Frame;
class Group;
class PropertyCommand;
class Story;

// How a group's box follows the editing, frame by frame: entered, it fills its
// parent; left, it fits its children again with a margin; dissolved, its
// children keep their place on the page. Each frame that holds the group is
// changed with that frame's own values, so the commands built here are
// unlinked, one set per frame, and the children are moved against the group
// so that nothing moves on the page.
class GroupGeometry {
public:
    // Where the editor stands when the commands are built: undo and redo of
    // them return to this group and frame; the shown frame is also the one
    // whose drawn boxes count when a group is fitted to its children.
    struct Context {
        std::shared_ptr<Group> group;
        std::shared_ptr<Frame> frame;
        int frameNumber = 0;
    };
    using Instances = std::vector<std::pair<std::shared_ptr<Frame>, std::shared_ptr<Group>>>;

    // Where a child of a group stands in the group's parent once the group is
    // dissolved: moved by the group's place and, in a turned group, turned
    // with it about the group's origin (then angle holds its new turn).
    struct Place {
        double left = 0;
        double top = 0;
        std::optional<double> angle;
    };

    explicit GroupGeometry(std::shared_ptr<Story> story) : _story(std::move(story)) {}

    // The shown frame and each later one that holds the group at its id
    // path, with that frame's instance.
    Instances instances(const std::shared_ptr<Group> &group, const Context &context) const;

    // Every instance from the shown frame on made to fill its parent, or
    // fitted to its children.
    std::vector<CommandPtr> expand(const std::shared_ptr<Group> &group, bool autoFlag, const Context &context);
    std::vector<CommandPtr> shrink(const std::shared_ptr<Group> &group, const Context &context);

    // One frame's instance made to fill its parent: set at once (display
    // too), then given back as the commands of that change, the children's
    // moves first. A turned group keeps its place and size.
    std::vector<CommandPtr> expandAtFrame(const std::shared_ptr<Group> &group, const std::shared_ptr<Frame> &frame,
                                          bool autoFlag, const Context &context);
    // One frame's instance fitted 10 units outside its children's boxes (the
    // drawn ones in the shown frame), as commands not yet run, each chained.
    // An empty group that fills its parent takes the parent's middle half; an
    // empty one that does not is left alone.
    std::vector<CommandPtr> shrinkAtFrame(const std::shared_ptr<Group> &group, const std::shared_ptr<Frame> &frame,
                                          const Context &context);

    static Place placeInParent(const Component &group, const Component &child);

private:
    int indexOf(const std::shared_ptr<Frame> &frame) const;
    std::vector<CommandPtr> reposition(const Group &group, double dx, double dy, int frameNumber,
                                       const Context &context) const;
    std::shared_ptr<PropertyCommand> property(const std::shared_ptr<Component> &component, const QString &name,
                                              const Value &value, const Value &oldValue, int frameNumber,
                                              const Context &context) const;

    std::shared_ptr<Story> _story;
};

} // namespace kestro
