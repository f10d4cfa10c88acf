/*
 * Works out how a group's box and its children must change together and returns that as property
 * commands for the caller to run. The frame-wide calls look up the group's instance in each frame
 * from the context's frame number on, let the per-frame method handle each one, and join the
 * results in frame order. Expanding writes the new box into the group at once and then reports the
 * difference, while shrinking only measures and leaves the model untouched. The place of a child
 * in its group's parent is plain geometry and builds no commands.
 */
#include "GroupGeometry.h"

#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/utilities/DrawingHelper.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
constexpr auto finiteOr = &DrawingHelper::finiteOr;
} // namespace

// The id path is taken once from the given group and looked up in each frame; frames without the
// group are skipped. With frame number 2 and five frames, indexes 2, 3 and 4 are searched. A
// negative number starts at 0, one past the end gives an empty list.
GroupGeometry::Instances GroupGeometry::instances(const std::shared_ptr<Group> &group, const Context &context) const
{
    Instances result;
    if (!group)
        return result;
    const QStringList path = TreePath::of(group);
    const auto &frames = _story->frames();
    for (size_t i = size_t(std::max(0, context.frameNumber)); i < frames.size(); ++i)
        if (auto instance = TreePath::findGroup(path, *frames[i]))
            result.emplace_back(frames[i], instance);
    return result;
}

// By the time this returns, the instances' own boxes have already been changed by expandAtFrame;
// the children move only when the commands run.
std::vector<CommandPtr> GroupGeometry::expand(const std::shared_ptr<Group> &group, bool autoFlag,
                                              const Context &context)
{
    std::vector<CommandPtr> commands;
    for (const auto &[frame, instance] : instances(group, context)) {
        std::vector<CommandPtr> more = expandAtFrame(instance, frame, autoFlag, context);
        commands.insert(commands.end(), more.begin(), more.end());
    }
    return commands;
}

std::vector<CommandPtr> GroupGeometry::shrink(const std::shared_ptr<Group> &group, const Context &context)
{
    std::vector<CommandPtr> commands;
    for (const auto &[frame, instance] : instances(group, context)) {
        std::vector<CommandPtr> more = shrinkAtFrame(instance, frame, context);
        commands.insert(commands.end(), more.begin(), more.end());
    }
    return commands;
}

std::vector<CommandPtr> GroupGeometry::expandAtFrame(const std::shared_ptr<Group> &group,
                                                     const std::shared_ptr<Frame> &frame, bool autoFlag,
                                                     const Context &context)
{
    std::vector<CommandPtr> result;
    auto parent = group ? group->parent() : nullptr;
    if (!parent)
        return result;
    const int number = indexOf(frame);
    const double a = finiteOr(group->angle(), 0);
    // Kept as stored values before anything is written: they are compared with the new ones below
    // and become the commands' old values, which would be lost once the properties are set.
    const Value oldLeft = group->getProperties().get(PropertyNames::LEFT);
    const Value oldTop = group->getProperties().get(PropertyNames::TOP);
    const double w = group->width();
    const double h = group->height();
    double dx = 0;
    double dy = 0;
    // The group's old offset passes to its children. A group at 30,20 in a 400 by 300 parent goes
    // to 0,0 with size 400 by 300, and a child at 5,5 gets commands to 35,25.
    if (a == 0) {
        dx = finiteOr(group->left(), 0);
        dy = finiteOr(group->top(), 0);
        group->setProperty(PropertyNames::LEFT, 0, true);
        group->setProperty(PropertyNames::TOP, 0, true);
        group->setProperty(PropertyNames::RAW_WIDTH, parent->width(), true);
        group->setProperty(PropertyNames::RAW_HEIGHT, parent->height(), true);
    } else {
        // The turned group's own size is written back, and dx and dy stay 0, so no child is moved.
        group->setProperty(PropertyNames::RAW_WIDTH, w, true);
        group->setProperty(PropertyNames::RAW_HEIGHT, h, true);
    }
    // A group that already fills its parent (the Canvas always does, and
    // every frame's copy of a group entered before) moves no child: its
    // commands would set each child, in each later frame, to what it holds.
    if (dx != 0 || dy != 0)
        result = reposition(*group, dx, dy, number, context);
    // The new values come from the model: a turned group's display box is
    // larger than its own, and taking that would move and grow it.
    const auto changed = [&result, &group, number, &context, this](const QString &name, const Value &now,
                                                                   const Value &before) {
        if (!now.strictEquals(before))
            result.push_back(property(group, name, now, before, number, context));
    };
    changed(PropertyNames::LEFT, group->getProperties().get(PropertyNames::LEFT), oldLeft);
    changed(PropertyNames::TOP, group->getProperties().get(PropertyNames::TOP), oldTop);
    changed(PropertyNames::RAW_WIDTH, group->width(), w);
    changed(PropertyNames::RAW_HEIGHT, group->height(), h);
    // The flag goes on the children's moves as well as on the group's own changes.
    for (const CommandPtr &command : result)
        command->setAuto(autoFlag);
    return result;
}

std::vector<CommandPtr> GroupGeometry::shrinkAtFrame(const std::shared_ptr<Group> &group,
                                                     const std::shared_ptr<Frame> &frame, const Context &context)
{
    std::vector<CommandPtr> result;
    if (!group)
        return result;
    const int number = indexOf(frame);
    // True for the context's own frame only, so later frames are measured without relying on drawn
    // boxes.
    const bool shown = frame == context.frame;
    const Value box = DrawingHelper::findMinMaxOfComponents(group->getChildComponents(), shown);
    double minX = box.get(QStringLiteral("minX")).toNumber();
    double minY = box.get(QStringLiteral("minY")).toNumber();
    double maxX = box.get(QStringLiteral("maxX")).toNumber();
    double maxY = box.get(QStringLiteral("maxY")).toNumber();
    auto parent = group->parent();
    // With no children there is no box to fit, so one is made up. In a 400 by 300 parent it runs
    // from 100,75 to 300,225, a group of 200 by 150.
    if (group->numChildren() == 0 && parent && group->width() == parent->width() &&
        group->height() == parent->height()) {
        minX = parent->width() / 4;
        minY = parent->height() / 4;
        maxX = 3 * parent->width() / 4;
        maxY = 3 * parent->height() / 4;
    }
    // A box turned inside out on both axes holds nothing, so no command is built.
    if (maxX - minX < 0 && maxY - minY < 0)
        return result;
    // The children go back by the box's corner and the group goes forward by it. With the group at
    // 0,0 and a box from 90,40 to 210,140, the children move by -90,-40 and the group gets left
    // 90, top 40, width 120 and height 100.
    result = reposition(*group, -minX, -minY, number, context);
    const double l = finiteOr(group->left(), 0);
    const double t = finiteOr(group->top(), 0);
    result.push_back(property(group, PropertyNames::LEFT, minX + l, group->getProperties().get(PropertyNames::LEFT),
                              number, context));
    result.push_back(property(group, PropertyNames::TOP, minY + t, group->getProperties().get(PropertyNames::TOP),
                              number, context));
    result.push_back(property(group, PropertyNames::RAW_WIDTH, maxX - minX, group->width(), number, context));
    result.push_back(property(group, PropertyNames::RAW_HEIGHT, maxY - minY, group->height(), number, context));
    for (const CommandPtr &command : result)
        command->setAuto(true);
    return result;
}

// In an unturned group the offsets just add up: a child at 10,5 in a group at 100,50 lands at
// 110,55. The angle is then left empty, which tells the caller that the child's own turn stays.
GroupGeometry::Place GroupGeometry::placeInParent(const Component &group, const Component &child)
{
    const double gl = finiteOr(group.left(), 0);
    const double gt = finiteOr(group.top(), 0);
    const double ga = finiteOr(group.angle(), 0);
    const double l = finiteOr(child.left(), 0);
    const double t = finiteOr(child.top(), 0);
    if (ga == 0)
        return {l + gl, t + gt, std::nullopt};
    // A turned group turns its children about its own origin: carry the turn
    // over so that each child keeps its place and look on the page.
    const double cosG = std::cos(qDegreesToRadians(ga));
    const double sinG = std::sin(qDegreesToRadians(ga));
    const double w = finiteOr(child.width(), 0);
    const double h = finiteOr(child.height(), 0);
    const double ca = finiteOr(child.angle(), 0);
    const double cosC = std::cos(qDegreesToRadians(ca));
    const double sinC = std::sin(qDegreesToRadians(ca));
    // The child's centre in the group's coordinates: its corner plus half its diagonal, turned by
    // the child's own angle. The centre is used because it can be carried over without regard to
    // how the child itself is turned.
    const double cx = l + w / 2 * cosC - h / 2 * sinC;
    const double cy = t + w / 2 * sinC + h / 2 * cosC;
    // The centre turned about the group's origin, then moved by the group's place.
    const double px = gl + cx * cosG - cy * sinG;
    const double py = gt + cx * sinG + cy * cosG;
    // Full turns are dropped and the sign is kept: 350 and 20 give 10, while -200 and -200 give
    // -40.
    const double na = std::fmod(ca + ga, 360.0);
    const double cosN = std::cos(qDegreesToRadians(na));
    const double sinN = std::sin(qDegreesToRadians(na));
    // Back from the centre to the corner, using the new angle. A 20 by 10 child at 10,0 in a group
    // at 100,50 turned by 90 has its centre at 20,5, which goes to 95,70, and so its corner to
    // 100,60 with angle 90.
    return {px - (w / 2 * cosN - h / 2 * sinN), py - (w / 2 * sinN + h / 2 * cosN), na};
}

// A frame that is not in the story gives the number of frames, not -1, so callers must pass one of
// the story's own frames.
int GroupGeometry::indexOf(const std::shared_ptr<Frame> &frame) const
{
    const auto &frames = _story->frames();
    return int(std::find(frames.begin(), frames.end(), frame) - frames.begin());
}

// Two commands per direct child, with the present place as old value; nothing is moved here. An
// offset of 0 still gives commands, which is why expandAtFrame tests for it first.
std::vector<CommandPtr> GroupGeometry::reposition(const Group &group, double dx, double dy, int frameNumber,
                                                  const Context &context) const
{
    std::vector<CommandPtr> result;
    for (const auto &child : group.getChildComponents()) {
        const double l = child->left();
        const double t = child->top();
        result.push_back(property(child, PropertyNames::LEFT, l + dx, l, frameNumber, context));
        result.push_back(property(child, PropertyNames::TOP, t + dy, t, frameNumber, context));
    }
    return result;
}

// The frame number names the frame to change, while the current group and frame come from the
// context, so for a later frame the two differ.
std::shared_ptr<PropertyCommand> GroupGeometry::property(const std::shared_ptr<Component> &component,
                                                         const QString &name, const Value &value,
                                                         const Value &oldValue, int frameNumber,
                                                         const Context &context) const
{
    auto command = std::make_shared<PropertyCommand>();
    command->setName(name);
    command->setValue(value);
    command->setOldValue(oldValue);
    command->setComponent(component);
    command->setFrameNumber(frameNumber);
    command->setStory(_story);
    command->setCurrentGroup(context.group);
    command->setCurrentFrame(context.frame);
    command->setLink(false);
    return command;
}

} // namespace kestro
