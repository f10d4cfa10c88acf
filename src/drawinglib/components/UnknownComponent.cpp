#include "UnknownComponent.h"

#include "drawinglib/managers/Components.h"
#include "platform/json/JsonWriter.h"

namespace kestro {

bool UnknownComponent::buildFromStored(const Value &object)
{
    if (!object.isRecord())
        return false;
    _properties = object;
    Components::Instance().noteId(id());
    return true;
}

std::shared_ptr<Component> UnknownComponent::copy(bool asNew) const
{
    auto result = std::make_shared<UnknownComponent>(_kind);
    // A copy as new needs an id of its own like any other, so two components
    // never share a display object or a Link path.
    copyInto(*result, asNew);
    return result;
}

void UnknownComponent::writeMembers(QString &out) const
{
    bool first = true;
    for (const auto &[name, value] : _properties.recordData()->entries()) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        appendQuoted(out, name);
        out += QLatin1Char(':');
        if (value.isString()) {
            appendQuoted(out, value.toString());
        } else {
            const QString json = JsonWriter::write(value);
            out += json.isEmpty() ? QStringLiteral("\"undefined\"") : json;
        }
    }
}

} // namespace kestro
