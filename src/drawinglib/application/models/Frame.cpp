#include "Frame.h"

#include "applib/managers/Logger.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "platform/json/JsonReader.h"

namespace kestro {

std::shared_ptr<Frame> Frame::copyFrame(bool asNew) const
{
    Q_UNUSED(asNew);
    auto frame = std::make_shared<Frame>(_position);
    frame->_properties = _properties.deepCopy();
    for (const auto &root : _components)
        frame->_components.push_back(root->copy());
    return frame;
}

QString Frame::serialize(const QString &type) const
{
    return type == QLatin1String("json") ? generateJSON() : QString();
}

QString Frame::generateJSON() const
{
    QString out;
    for (const auto &root : _components)
        root->writeJSON(out);
    return out;
}

bool Frame::build(const Value &data, const QString &type)
{
    if (type != QLatin1String("json"))
        return false;
    return buildFromJSON(data.toString());
}

bool Frame::buildFromJSON(const QString &text)
{
    auto fail = [](const QString &why) {
        Logger::Instance().error(QStringLiteral("Stored frame not read: ") + why);
        return false;
    };
    // The writer puts each root's text after the other's: every text read
    // gives its members as roots, in order.
    const JsonReader::Result parsed = JsonReader::parseSequence(text);
    if (!parsed.ok)
        return fail(parsed.error);
    std::vector<std::pair<QString, Value>> rootEntries;
    for (const Value &object : *parsed.value.listData()) {
        const ValueRecord *roots = object.recordData();
        if (!roots)
            return fail(QStringLiteral("a stored text is not an object"));
        for (const auto &[kind, stored] : roots->entries()) {
            if (!stored.isRecord())
                return fail(QStringLiteral("the root ") + kind.left(100) + QStringLiteral(" is not an object"));
            rootEntries.emplace_back(kind, stored);
        }
    }
    if (rootEntries.empty())
        return fail(QStringLiteral("no root component"));
    // The editor walks every frame from a root group; a frame without one
    // cannot be opened, nor saved back over the server's copy.
    if (!std::dynamic_pointer_cast<Group>(ComponentFactory::create(rootEntries.front().first)))
        return fail(QStringLiteral("the root is not a group"));

    std::vector<std::shared_ptr<Component>> built;
    for (const auto &[kind, stored] : rootEntries) {
        std::shared_ptr<Component> root = ComponentFactory::createForStored(kind);
        root->buildFromStored(stored);
        built.push_back(std::move(root));
    }
    _components = std::move(built);
    return true;
}

} // namespace kestro
