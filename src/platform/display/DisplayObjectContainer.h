#pragma once

#include "DisplayObject.h"

#include <vector>

namespace kestro {

// A display object with ordered children, bottom first. Adding a child that
// has a parent moves it; adding an ancestor of the container (or itself)
// throws std::invalid_argument; an index out of range throws std::out_of_range.
class DisplayObjectContainer : public DisplayObject {
public:
    DisplayObjectContainer() = default;
    ~DisplayObjectContainer() override;

    int numChildren() const { return int(_children.size()); }
    const std::vector<std::shared_ptr<DisplayObject>> &children() const { return _children; }

    DisplayObject *addChild(std::shared_ptr<DisplayObject> child);
    // index 0 is the bottom; numChildren() puts it on top.
    DisplayObject *addChildAt(std::shared_ptr<DisplayObject> child, int index);
    // Returns the removed child, null when it is not a child of this container.
    std::shared_ptr<DisplayObject> removeChild(DisplayObject *child);
    std::shared_ptr<DisplayObject> removeChildAt(int index);
    void removeChildren();

    DisplayObject *getChildAt(int index) const;
    std::shared_ptr<DisplayObject> childAt(int index) const;
    // The first child (from the bottom) of that name, or null.
    DisplayObject *getChildByName(const QString &name) const;
    // -1 when it is not a child.
    int getChildIndex(const DisplayObject *child) const;
    void setChildIndex(DisplayObject *child, int index);
    void swapChildren(DisplayObject *a, DisplayObject *b);
    // Whether the object is this container or lies anywhere under it.
    bool contains(const DisplayObject *object) const;

    bool mouseChildren() const { return _mouseChildren; }
    void setMouseChildren(bool enabled) { _mouseChildren = enabled; }

    DisplayObjectContainer *asContainer() override { return this; }
    const DisplayObjectContainer *asContainer() const override { return this; }

private:
    void detach(int index);

    std::vector<std::shared_ptr<DisplayObject>> _children;
    bool _mouseChildren = true;
};

} // namespace kestro
