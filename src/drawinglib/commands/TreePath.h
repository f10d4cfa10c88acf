#pragma once

#include <QSet>
#include <QStringList>

#include <memory>

namespace kestro {

class Component;
class Frame;
class Group;

// A component's place in a frame as the chain of ids from the frame's root.
// The same chain finds the same component in every other frame; a chain that
// leaves the tree (a component not yet added anywhere) finds nothing.
class TreePath {
public:
    TreePath() = delete;

    static QStringList of(const std::shared_ptr<Component> &component);
    static std::shared_ptr<Component> find(const QStringList &path, const Frame &frame);
    static std::shared_ptr<Group> findGroup(const QStringList &path, const Frame &frame);
    // The ids of the component and all its descendants.
    static QSet<QString> idsOf(const std::shared_ptr<Component> &component);
    // Whether any component of the frame's tree carries one of the ids.
    static bool holdsAny(const Frame &frame, const QSet<QString> &ids);
    // Position of the child with that id in the group's list, or -1.
    static int indexOf(const Group &group, const QString &id);
    // Puts the child at the index (clamped into the list) and attaches its
    // display object as adding does; stacking follows at the next render.
    static void insertAt(Group &group, const std::shared_ptr<Component> &child, int index);
    // Takes the child at from out of the list and puts it at to (clamped).
    static void move(Group &group, int from, int to);
};

} // namespace kestro
