/*
 * Keeps each container's ordered child list in step with the children's parent pointers, and
 * announces every arrival and departure with events. Additions end in addChildAt and public
 * removals in removeChildAt, while detach does the bare unlinking for both. Listeners run in the
 * middle of these operations and may rearrange the tree, so parents, indices and lifetimes are
 * checked again after events are sent.
 */
#include "DisplayObjectContainer.h"

#include "DisplayEvent.h"

#include <algorithm>
#include <stdexcept>

namespace kestro {

namespace {

// Sends a non-bubbling event to every object of the subtree, top down. The
// list is taken first, so listeners that rearrange the tree do not derail it.
void notifySubtree(DisplayObject &top, const char *type)
{
    // Each raw pointer travels with a lifetime watch, so an object destroyed by an earlier
    // listener is skipped. Children are pushed in reverse so that the bottom one is popped first:
    // for children A and B the order is top, A, everything under A, then B.
    std::vector<std::pair<DisplayObject *, Lifetime::Watch>> all;
    std::vector<DisplayObject *> stack{&top};
    while (!stack.empty()) {
        DisplayObject *o = stack.back();
        stack.pop_back();
        all.emplace_back(o, o->watch());
        if (const DisplayObjectContainer *c = o->asContainer())
            for (auto it = c->children().rbegin(); it != c->children().rend(); ++it)
                stack.push_back(it->get());
    }
    for (const auto &[object, watch] : all)
        if (!watch.expired())
            object->dispatchEvent(DisplayEvent(QString::fromLatin1(type)));
}

} // namespace

DisplayObjectContainer::~DisplayObjectContainer()
{
    // A child may outlive its container through another shared_ptr, so its raw parent pointer must
    // not be left behind.
    for (auto &child : _children)
        child->_parent = nullptr;
}

DisplayObject *DisplayObjectContainer::addChild(std::shared_ptr<DisplayObject> child)
{
    // Moving a child already here does not lengthen the list, so its last place is one lower: with
    // three children, an existing one goes to 2 and a new one to 3.
    const int top = child && child->_parent == this ? numChildren() - 1 : numChildren();
    return addChildAt(std::move(child), top);
}

DisplayObject *DisplayObjectContainer::addChildAt(std::shared_ptr<DisplayObject> child, int index)
{
    if (!child)
        throw std::invalid_argument("addChild: no child");
    // Starts at this container, so adding it to itself is caught too. A cycle would make parent
    // walks endless and keep its objects alive through each other.
    for (const DisplayObject *p = this; p; p = p->parent())
        if (p == child.get())
            throw std::invalid_argument("addChild: an object cannot be added to itself or to a descendant");
    // A plain reorder sends no events, and its highest valid index is numChildren() - 1.
    if (child->_parent == this) {
        setChildIndex(child.get(), index);
        return child.get();
    }
    // Checked before the child leaves its old parent, so a bad index changes nothing.
    if (index < 0 || index > numChildren())
        throw std::out_of_range("addChildAt: index out of range");
    if (DisplayObjectContainer *old = child->_parent) {
        // Taken away by a listener of its own removal: it has been told already.
        if (child->_removing)
            old->detach(old->getChildIndex(child.get()));
        else
            old->removeChild(child.get());
        // Removal listeners may have shortened this list: index 3 becomes 2 if only two children
        // remain.
        index = std::min(index, numChildren());
    }
    DisplayObject *added = child.get();
    _children.insert(_children.begin() + index, std::move(child));
    added->_parent = this;
    added->invalidate();
    // An ADDED listener may destroy or move the child, so the watch is tested before the pointer
    // is used again.
    const Lifetime::Watch watch = added->watch();
    added->dispatchEvent(DisplayEvent(QString::fromLatin1(DisplayEvent::ADDED), true));
    if (!watch.expired() && added->_parent == this && added->stage())
        notifySubtree(*added, DisplayEvent::ADDED_TO_STAGE);
    return added;
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChild(DisplayObject *child)
{
    const int index = getChildIndex(child);
    if (index < 0)
        return nullptr;
    return removeChildAt(index);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChildAt(int index)
{
    if (index < 0 || index >= numChildren())
        throw std::out_of_range("removeChildAt: index out of range");
    // This reference keeps the child alive through its listeners and after it leaves the list.
    std::shared_ptr<DisplayObject> child = _children[size_t(index)];
    // Events go out while the child is still linked, so they can bubble and its stage can be
    // found. The flag stops a nested removal from announcing it twice.
    if (!child->_removing) {
        child->_removing = true;
        child->dispatchEvent(DisplayEvent(QString::fromLatin1(DisplayEvent::REMOVED), true));
        if (child->_parent == this && child->stage())
            notifySubtree(*child, DisplayEvent::REMOVED_FROM_STAGE);
        child->_removing = false;
    }
    // Listeners may have moved it already.
    const int now = getChildIndex(child.get());
    // Looked up again because siblings may have shifted; -1 means a listener already took the
    // child out.
    if (now >= 0)
        detach(now);
    return child;
}

void DisplayObjectContainer::detach(int index)
{
    // Held past the erase so that the parent pointer can still be cleared.
    std::shared_ptr<DisplayObject> child = _children[size_t(index)];
    _children.erase(_children.begin() + index);
    child->_parent = nullptr;
    invalidate();
}

void DisplayObjectContainer::removeChildren()
{
    // Emptiness is tested afresh each round, so children added by listeners during the loop are
    // removed too.
    while (!_children.empty())
        removeChildAt(0);
}

DisplayObject *DisplayObjectContainer::getChildAt(int index) const
{
    return childAt(index).get();
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::childAt(int index) const
{
    if (index < 0 || index >= numChildren())
        throw std::out_of_range("getChildAt: index out of range");
    return _children[size_t(index)];
}

DisplayObject *DisplayObjectContainer::getChildByName(const QString &name) const
{
    for (const auto &child : _children)
        if (child->name() == name)
            return child.get();
    return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject *child) const
{
    for (size_t i = 0; i < _children.size(); ++i)
        if (_children[i].get() == child)
            return int(i);
    return -1;
}

void DisplayObjectContainer::setChildIndex(DisplayObject *child, int index)
{
    const int from = getChildIndex(child);
    if (from < 0)
        throw std::invalid_argument("setChildIndex: not a child");
    if (index < 0 || index >= numChildren())
        throw std::out_of_range("setChildIndex: index out of range");
    if (from == index)
        return;
    // The index is the final position: moving A from 0 to 2 in A, B, C, D gives B, C, A, D.
    std::shared_ptr<DisplayObject> moved = _children[size_t(from)];
    _children.erase(_children.begin() + from);
    _children.insert(_children.begin() + index, std::move(moved));
    invalidate();
}

void DisplayObjectContainer::swapChildren(DisplayObject *a, DisplayObject *b)
{
    const int ia = getChildIndex(a);
    const int ib = getChildIndex(b);
    if (ia < 0 || ib < 0)
        throw std::invalid_argument("swapChildren: not a child");
    std::swap(_children[size_t(ia)], _children[size_t(ib)]);
    invalidate();
}

bool DisplayObjectContainer::contains(const DisplayObject *object) const
{
    // The walk goes up from the object, so its cost is the depth, and null yields false.
    for (const DisplayObject *p = object; p; p = p->parent())
        if (p == this)
            return true;
    return false;
}

} // namespace kestro
