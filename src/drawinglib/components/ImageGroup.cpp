/*
 * Forwards size and picture properties from a group to its first child, and reads the picture's
 * names back from that child. A write goes to the child first and then into the group's own map,
 * and applying that map borrows the child's values for the length of the call. With no children it
 * behaves as a plain group.
 */
#include "ImageGroup.h"

#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"

namespace kestro {

namespace {
bool isPictureName(const QString &name)
{
    return name == PropertyNames::STRETCH || name == PropertyNames::MASK_TYPE || name == PropertyNames::SOURCE;
}

bool isSizeName(const QString &name)
{
    return name == PropertyNames::WIDTH || name == PropertyNames::HEIGHT;
}
} // namespace

Value ImageGroup::getProperty(const QString &name) const
{
    if (isPictureName(name) && !_components.empty())
        return _components.front()->getProperty(name);
    return Group::getProperty(name);
}

void ImageGroup::setProperty(const QString &name, const Value &value, bool apply)
{
    const bool size = isSizeName(name);
    if ((size || isPictureName(name)) && !_components.empty()) {
        _components.front()->setProperty(name, value, apply);
        if (size)
            Helper::sleep(
                SIZE_REPEAT_MS,
                [this, name, value, apply] {
                    // The picture may have been taken out between the two writes, so the list is
                    // looked at again.
                    if (!_components.empty())
                        _components.front()->setProperty(name, value, apply);
                },
                _lifetime.watch());
    }
    Group::setProperty(name, value, apply);
}

void ImageGroup::applyProperties()
{
    if (_components.empty()) {
        Group::applyProperties();
        return;
    }
    const std::shared_ptr<Component> picture = _components.front();
    std::vector<std::pair<QString, Value>> own;
    for (const QString &name : {PropertyNames::STRETCH, PropertyNames::MASK_TYPE, PropertyNames::SOURCE}) {
        // A name missing from either map is skipped, so the loop at the end can put back whatever
        // was replaced here.
        if (!_properties.has(name) || !picture->getProperties().has(name))
            continue;
        own.emplace_back(name, _properties.get(name));
        _properties.set(name, picture->getProperty(name));
    }
    Group::applyProperties();
    for (const auto &[name, value] : own)
        _properties.set(name, value);
}

} // namespace kestro
