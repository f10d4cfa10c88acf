#pragma once

#include "Component.h"
#include "IContainer.h"

#include <vector>

namespace kestro {

class Container;

// A component holding others in stacking order (first at the bottom). It
// paints an optional background, can clip its children to its box, and scales
// its children when its own width or height changes.
class Group : public Component, public IContainer {
public:
    static constexpr double GROUP_PADDING = 10;
    // Stored groups nested deeper than this are not read (kests nest a few levels).
    static constexpr int MAX_STORED_DEPTH = 100;

    Group() = default;
    QString classDisplayName() const override { return QStringLiteral("Group"); }

    const std::vector<std::shared_ptr<Component>> &getChildComponents() const override { return _components; }
    // Replaces the list; the new children's parent references stay as they are.
    void setChildComponents(std::vector<std::shared_ptr<Component>> children) { _components = std::move(children); }
    std::shared_ptr<Component> getChildComponent(const QString &id) const override;
    std::shared_ptr<Component> getChildComponentAtIndex(int index) const;
    void addChildComponent(const std::shared_ptr<Component> &child) override;
    void removeChildComponent(const std::shared_ptr<Component> &child) override;
    void removeChildComponentByIndex(int index);
    int numChildren() const { return int(_components.size()); }

    // Wraps the components into a new group that keeps each of them in its
    // place on the page; the group is neither drawn nor placed in a parent.
    static std::shared_ptr<Group> createFromComponents(const std::vector<std::shared_ptr<Component>> &components);

    // Draws the bounds frame here and on each enclosing container below "Base".
    void showBounds(double scale = 1);

    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override;
    void redraw() override;
    std::shared_ptr<Component> copy(bool asNew = false) const override;
    bool buildFromStored(const Value &object) override;

    // The remembered display object as the group's drawing surface.
    std::shared_ptr<Container> container() const;

    // Scales the children's positions and sizes from old to new (name is
    // "width" or "height"). Nothing is scaled when the ratio has no finite value.
    void applySizeProperty(const QString &name, double oldSize, double newSize, bool apply);
    static void applySizeRatioPropertyOnComponent(const std::shared_ptr<Component> &component, const QString &key,
                                                  double ratio, bool apply);

protected:
    void writeMembers(QString &out) const override;
    Value copyMap() const override;
    // Copies this group's children into the copy (the kinds that extend Group share it).
    void copyChildrenInto(Group &target, bool asNew) const;
    // Builds the stored "children" list into this group.
    void buildChildren(const Value &children);
    // The container of a new display object; kinds may make their own.
    virtual std::shared_ptr<Container> createSurface() const;

    std::vector<std::shared_ptr<Component>> _components;
};

} // namespace kestro
