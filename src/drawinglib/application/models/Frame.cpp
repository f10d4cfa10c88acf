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
    // One object, a member per root: a frame of one root is its root's text.
    QString out;
    if (_components.empty())
        return out;
    out += QLatin1Char('{');
    bool first = true;
    for (const auto &root : _components) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        root->writeMember(out);
    }
    out += QLatin1Char('}');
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
    // The roots are the members of the frame's object, in order; roots of one
    // kind share a name, so a repeated name is a root of its own. Earlier
    // writers put each root's text after the other's: every object read gives
    // its members as roots.
    const JsonReader::Members parsed = JsonReader::parseMembers(text);
    if (!parsed.ok)
        return fail(parsed.error);
    const std::vector<std::pair<QString, Value>> &rootEntries = parsed.members;
    for (const auto &[kind, stored] : rootEntries)
        if (!stored.isRecord())
            return fail(QStringLiteral("the root ") + kind.left(100) + QStringLiteral(" is not an object"));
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
