#include "ComponentCommand.h"

#include "TreePath.h"

#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/Group.h"

#include <algorithm>

namespace kestro {

std::vector<std::shared_ptr<Frame>> ComponentCommand::laterFrames() const
{
    std::vector<std::shared_ptr<Frame>> result;
    if (!_link || !_story)
        return result;
    const auto &frames = _story->frames();
    for (size_t i = size_t(std::max(0, _frameNumber + 1)); i < frames.size(); ++i)
        result.push_back(frames[i]);
    return result;
}

bool ComponentCommand::isMove() const
{
    return _type == SEND_TO_FRONT || _type == SEND_TO_BACK || _type == SEND_FORWARD || _type == SEND_BACKWARD;
}

void ComponentCommand::execute()
{
    if (!_component || !_group)
        return;
    if (_type == ADD)
        add();
    else if (_type == REMOVE)
        remove();
    else if (isMove())
        move();
}

void ComponentCommand::undo()
{
    if (!_component || !_group)
        return;
    if (_type == ADD)
        takeAddedOut();
    else if (_type == REMOVE)
        putBack();
    else if (isMove())
        unmove();
}

void ComponentCommand::add()
{
    const QStringList path = TreePath::of(_group);
    _formerParent = _component->parent();
    _component->draw();
    _group->addChildComponent(_component);
    _touched.clear();
    const std::vector<std::shared_ptr<Frame>> frames = laterFrames();
    // A frame that already holds one of the ids, wherever in its tree, keeps
    // its own: two components of one id in a frame would share one display
    // object, and every path to that id would be ambiguous. A new component
    // can only meet its id in the group itself (a fixed id such as the
    // page background's); one that was in a tree before (moved between
    // groups) may be held anywhere. A redo meets the frames as the first run
    // did and skips the same ones.
    const bool firstRun = !_ran;
    _ran = true;
    const bool mayBeHeld = firstRun && _formerParent.lock() != nullptr;
    const QSet<QString> ids = mayBeHeld ? TreePath::idsOf(_component) : QSet<QString>();
    for (const auto &frame : frames) {
        auto group = TreePath::findGroup(path, *frame);
        if (!group)
            continue;
        if (firstRun) {
            if (TreePath::indexOf(*group, _component->id()) >= 0 || (mayBeHeld && TreePath::holdsAny(*frame, ids))) {
                _skipped.push_back(frame);
                continue;
            }
        } else if (std::find(_skipped.begin(), _skipped.end(), frame) != _skipped.end()) {
            continue;
        }
        // A redo puts back the copy the first run made: later commands of
        // that frame hold it, and a fresh copy would leave them acting on a
        // component no tree holds.
        std::shared_ptr<Component> copy;
        for (const auto &[madeFor, made] : _copies)
            if (madeFor == frame)
                copy = made;
        if (!copy) {
            copy = _component->copy();
            _copies.emplace_back(frame, copy);
        }
        group->addChildComponent(copy);
        _touched.push_back({group, copy, -1});
    }
}

void ComponentCommand::takeAddedOut()
{
    _group->removeChildComponent(_component);
    // A child that an ungrouping took out of its group belongs to that group
    // again: paths through it must lead there, not to where it was added.
    _component->setParent(_formerParent.lock());
    // Only the copies this command put in are taken out again.
    for (const Touched &touched : _touched) {
        const auto &children = touched.group->getChildComponents();
        const auto it = std::find(children.begin(), children.end(), touched.child);
        if (it != children.end())
            touched.group->removeChildComponentByIndex(int(it - children.begin()));
    }
    _touched.clear();
}

void ComponentCommand::remove()
{
    // Each frame's own instance and place are kept, so that undo gives every
    // frame back exactly what it had rather than copies of this frame's.
    const QStringList path = TreePath::of(_group);
    const QString id = _component->id();
    _touched.clear();
    _ownRemovedIndex = TreePath::indexOf(*_group, id);
    _ownRemoved = _group->getChildComponentAtIndex(_ownRemovedIndex);
    if (_ownRemoved)
        _group->removeChildComponentByIndex(_ownRemovedIndex);
    for (const auto &frame : laterFrames()) {
        auto group = TreePath::findGroup(path, *frame);
        if (!group)
            continue;
        const int at = TreePath::indexOf(*group, id);
        if (at < 0)
            continue;
        _touched.push_back({group, group->getChildComponentAtIndex(at), at});
        group->removeChildComponentByIndex(at);
    }
}

void ComponentCommand::putBack()
{
    if (_ownRemoved)
        TreePath::insertAt(*_group, _ownRemoved, _ownRemovedIndex);
    for (auto it = _touched.rbegin(); it != _touched.rend(); ++it)
        TreePath::insertAt(*it->group, it->child, it->index);
    _touched.clear();
    _ownRemoved.reset();
    _ownRemovedIndex = -1;
}

int ComponentCommand::targetIndex(int size, int ownIndex) const
{
    // size is the list's length with the component taken out.
    if (_type == SEND_TO_FRONT)
        return size;
    if (_type == SEND_TO_BACK)
        return 0;
    if (_type == SEND_FORWARD)
        return ownIndex + 1;
    return ownIndex - 1;
}

void ComponentCommand::move()
{
    const QString id = _component->id();
    _touched.clear();
    _index = TreePath::indexOf(*_group, id);
    if (_index < 0)
        return;
    const int n = _group->numChildren();
    const bool stays = (_type == SEND_FORWARD && _index + 1 == n) || (_type == SEND_BACKWARD && _index == 0);
    if (!stays)
        TreePath::move(*_group, _index, targetIndex(n - 1, _index));
    const QStringList path = TreePath::of(_group);
    for (const auto &frame : laterFrames()) {
        auto group = TreePath::findGroup(path, *frame);
        if (!group)
            continue;
        const int own = TreePath::indexOf(*group, id);
        if (own < 0)
            continue;
        _touched.push_back({group, group->getChildComponentAtIndex(own), own});
        const int m = group->numChildren();
        if ((_type == SEND_FORWARD && _index + 1 == m) || (_type == SEND_BACKWARD && _index == 0))
            continue;
        TreePath::move(*group, own, targetIndex(m - 1, _index));
    }
}

void ComponentCommand::unmove()
{
    if (_index < 0)
        return;
    const int present = TreePath::indexOf(*_group, _component->id());
    if (present >= 0)
        TreePath::move(*_group, present, _index);
    // Each later frame gets back its own former place, which may differ from
    // this frame's when its children stand in another order.
    for (const Touched &touched : _touched) {
        const int at = TreePath::indexOf(*touched.group, touched.child->id());
        if (at >= 0)
            TreePath::move(*touched.group, at, touched.index);
    }
}

} // namespace kestro
