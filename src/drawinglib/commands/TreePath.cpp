/*
 * Addresses components by the ids on the way down from a frame's root, so an edit made in one
 * frame can be repeated on its counterpart in another. A path is taken by climbing the parents and
 * resolved by descending one group per id. The remaining helpers compare the ids of whole subtrees
 * and reorder a group's child list, which they copy, change and hand back whole.
 */
#include "TreePath.h"

#include "drawinglib/application/models/Frame.h"
#include "drawinglib/components/Group.h"

#include <algorithm>

namespace kestro {

QStringList TreePath::of(const std::shared_ptr<Component> &component)
{
    QStringList path;
    // Prepending while climbing puts the root's id first, the order find needs; a null component
    // gives an empty path, which find resolves to null.
    for (std::shared_ptr<Component> at = component; at; at = at->parent())
        path.prepend(at->id());
    return path;
}

std::shared_ptr<Component> TreePath::find(const QStringList &path, const Frame &frame)
{
    if (path.isEmpty() || frame.components().empty())
        return nullptr;
    // Only the frame's first component can be the root of a path, whereas holdsAny searches every
    // root.
    std::shared_ptr<Component> current = frame.components().front();
    if (current->id() != path.front())
        return nullptr;
    // Starts at 1 because the root has already matched path[0]; an id below something that is no
    // group ends the search.
    for (qsizetype i = 1; i < path.size(); ++i) {
        auto group = std::dynamic_pointer_cast<Group>(current);
        if (!group)
            return nullptr;
        current = group->getChildComponent(path[i]);
        if (!current)
            return nullptr;
    }
    return current;
}

std::shared_ptr<Group> TreePath::findGroup(const QStringList &path, const Frame &frame)
{
    return std::dynamic_pointer_cast<Group>(find(path, frame));
}

namespace {
void addIds(const Component &component, QSet<QString> &ids)
{
    ids.insert(component.id());
    if (const auto *group = dynamic_cast<const Group *>(&component))
        for (const auto &child : group->getChildComponents())
            addIds(*child, ids);
}

bool anyIn(const Component &component, const QSet<QString> &ids)
{
    if (ids.contains(component.id()))
        return true;
    if (const auto *group = dynamic_cast<const Group *>(&component))
        for (const auto &child : group->getChildComponents())
            if (anyIn(*child, ids))
                return true;
    return false;
}
} // namespace

QSet<QString> TreePath::idsOf(const std::shared_ptr<Component> &component)
{
    QSet<QString> ids;
    if (component)
        addIds(*component, ids);
    return ids;
}

bool TreePath::holdsAny(const Frame &frame, const QSet<QString> &ids)
{
    for (const auto &root : frame.components())
        if (anyIn(*root, ids))
            return true;
    return false;
}

int TreePath::indexOf(const Group &group, const QString &id)
{
    const auto &children = group.getChildComponents();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->id() == id)
            return int(i);
    return -1;
}

void TreePath::insertAt(Group &group, const std::shared_ptr<Component> &child, int index)
{
    group.addChildComponent(child);
    // The child is taken from the last place, so this relies on addChildComponent appending it.
    move(group, group.numChildren() - 1, index);
}

void TreePath::move(Group &group, int from, int to)
{
    std::vector<std::shared_ptr<Component>> children = group.getChildComponents();
    if (from < 0 || from >= int(children.size()))
        return;
    std::shared_ptr<Component> child = children[size_t(from)];
    children.erase(children.begin() + from);
    // The target counts in the list without the child: moving 0 to 2 in A B C D leaves B C D, then
    // gives B C A D.
    to = std::clamp(to, 0, int(children.size()));
    children.insert(children.begin() + to, std::move(child));
    group.setChildComponents(std::move(children));
}

} // namespace kestro
