#include "PropertyCommand.h"

#include "TreePath.h"

#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/Component.h"

namespace kestro {

void PropertyCommand::execute()
{
    if (_type == SET_PROPERTY)
        setProperty();
}

void PropertyCommand::undo()
{
    if (_type == SET_PROPERTY)
        revertProperty();
}

void PropertyCommand::setProperty()
{
    if (!_component)
        return;
    const QStringList path = _link ? TreePath::of(_component) : QStringList();
    _component->setProperty(_name, _value, true);
    if (!_link || !_story)
        return;
    _laterValues.clear();
    const auto &frames = _story->frames();
    for (size_t i = size_t(std::max(0, _frameNumber + 1)); i < frames.size(); ++i) {
        std::shared_ptr<Component> there = TreePath::find(path, *frames[i]);
        if (!there)
            continue;
        // The raw map entry, so that undo writes back exactly what was stored
        // (a number kept as text stays text).
        const Value before = there->getProperties().get(_name);
        _laterValues.push_back({frames[i], there, before});
        there->setProperty(_name, _value);
    }
}

void PropertyCommand::revertProperty()
{
    if (!_component)
        return;
    // A property the component did not have is taken away again rather than
    // written as undefined, which the stored form would keep as text.
    if (_oldValue.isUndefined())
        _component->deleteProperty(_name);
    else
        _component->setProperty(_name, _oldValue, true);
    for (auto it = _laterValues.rbegin(); it != _laterValues.rend(); ++it) {
        if (it->value.isUndefined())
            it->component->deleteProperty(_name);
        else {
            it->component->setProperty(_name, it->value);
            it->component->getProperties().set(_name, it->value);
        }
    }
}

} // namespace kestro
