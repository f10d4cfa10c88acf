/*
 * Replaces the page background and can put the old one back. execute finds the command's frame in
 * the story by pointer, then replaceIn does the swap for that frame and, with Link, for the later
 * ones, noting in _touched what went out, from where, and what came in. undo works through those
 * notes backwards. _copies is kept across undo, so a redo puts in the same instances as the first
 * run.
 */
#include "BackgroundCommand.h"

#include "TreePath.h"

#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/DisplayObjectContainer.h"

#include <algorithm>

namespace kestro {

namespace {
std::shared_ptr<Group> baseOf(const Frame &frame)
{
    return TreePath::findGroup({DrawingConstants::SHELL_GROUP, DrawingConstants::BASE_GROUP}, frame);
}

int indexOf(const Group &group, const QString &id)
{
    const auto &children = group.getChildComponents();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->id() == id)
            return int(i);
    return -1;
}

void insertAt(Group &group, const std::shared_ptr<Component> &child, int index)
{
    std::vector<std::shared_ptr<Component>> children = group.getChildComponents();
    // An index past the end appends: 5 in a list of 3 becomes 3.
    index = std::clamp(index, 0, int(children.size()));
    children.insert(children.begin() + index, child);
    group.setChildComponents(std::move(children));
    child->setParent(std::static_pointer_cast<Group>(group.sharedComponent()));
}

void takeOut(Group &group, const std::shared_ptr<Component> &child)
{
    std::vector<std::shared_ptr<Component>> children = group.getChildComponents();
    // Matching is by pointer, since the old and the new background can share an id.
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    group.setChildComponents(std::move(children));
}
} // namespace

void BackgroundCommand::forgetDisplay(const std::shared_ptr<Group> &base, const std::shared_ptr<Component> &component)
{
    // Both backgrounds share the id "Template": the one shown must not be
    // taken for the other's display object.
    if (auto shown = component->displayObject())
        if (auto *holder = shown->parent())
            holder->removeChild(shown.get());
    Q_UNUSED(base);
    Components::Instance().removeByID(component->id());
}

void BackgroundCommand::replaceIn(const std::shared_ptr<Frame> &frame, bool own)
{
    std::shared_ptr<Group> base = baseOf(*frame);
    if (!base)
        return;
    Touched touched;
    touched.base = base;
    const int old = indexOf(*base, DrawingConstants::TEMPLATE_GROUP);
    if (old >= 0) {
        touched.removed = base->getChildComponents()[size_t(old)];
        touched.removedIndex = old;
        if (own)
            forgetDisplay(base, touched.removed);
        takeOut(*base, touched.removed);
    }
    std::shared_ptr<Component> added;
    if (own) {
        added = _component;
    } else {
        const auto copy = std::find_if(_copies.begin(), _copies.end(), [&](const auto &one) { return one.first == frame; });
        if (copy != _copies.end()) {
            added = copy->second;
        } else {
            added = _component->copy();
            _copies.emplace_back(frame, added);
        }
    }
    // Looked up only now, as taking the old background out shifts the places: [Template, Canvas]
    // becomes [Canvas], Canvas is then at 0, and the new background goes in at 0, just before it.
    // Without a Canvas it goes in at 0 as well.
    const int canvas = indexOf(*base, DrawingConstants::CANVAS_GROUP);
    insertAt(*base, added, canvas >= 0 ? canvas : 0);
    touched.added = added;
    _touched.push_back(std::move(touched));
}

void BackgroundCommand::execute()
{
    _touched.clear();
    if (!_component || !_story)
        return;
    const auto &frames = _story->frames();
    const auto own = std::find(frames.begin(), frames.end(), _currentFrame);
    // A frame that is not in the story means no change, no notes and no call of _onChange.
    if (own == frames.end())
        return;
    replaceIn(*own, true);
    if (_link)
        for (auto later = own + 1; later != frames.end(); ++later)
            replaceIn(*later, false);
    if (_onChange)
        _onChange();
}

void BackgroundCommand::undo()
{
    for (auto it = _touched.rbegin(); it != _touched.rend(); ++it) {
        // Only the very instance this command put in is taken out; another component found under
        // the same id stays.
        if (it->base->getChildComponent(it->added->id()) == it->added) {
            if (it == _touched.rend() - 1)
                forgetDisplay(it->base, it->added);
            takeOut(*it->base, it->added);
        }
        // The old index fits again because the new background is already out of the list.
        if (it->removed)
            insertAt(*it->base, it->removed, it->removedIndex);
    }
    _touched.clear();
    if (_onChange)
        _onChange();
}

} // namespace kestro
