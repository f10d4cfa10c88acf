#include "ShapeComponent.h"

#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"

namespace kestro {

void ShapeComponent::create()
{
    const Value name = _properties.get(QStringLiteral("name"));
    if (!name.toBool())
        return;
    const QString shapeName = name.toString();
    const Value defaults = ComponentDefaults::Instance().getShapeProperties(shapeName);
    _properties.recordData()->clear();
    if (const ValueRecord *record = defaults.recordData())
        for (const auto &[key, value] : record->entries())
            _properties.set(key, value);
    _properties.set(QStringLiteral("id"), Components::Instance().getUniqueId(shapeName));
    _properties.set(QStringLiteral("name"), name);
}

} // namespace kestro
