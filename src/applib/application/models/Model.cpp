/*
 * Holds a record's fields in one property map and moves them in and out as JSON or XML text. Both
 * build paths parse the whole text before they write to the map, so a failed build leaves the
 * record as it was. A successful build merges: fields that the text does not name keep their
 * values.
 */
#include "Model.h"

#include "applib/common/SerializeType.h"
#include "applib/managers/Logger.h"
#include "platform/json/JsonReader.h"

#include <QXmlStreamReader>

#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kestro {

QString Model::classDisplayName() const
{
    const QString name = className();
    // "kestro::Comment" has its last colon at index 7, so the name from index 8 on is "Comment";
    // without a colon, -1 + 1 keeps the whole name.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QString Model::id() const
{
    return textProperty(QStringLiteral("id"));
}

void Model::setId(const Value &id)
{
    setProperty(QStringLiteral("id"), id);
}

Value Model::getProperty(const QString &name) const
{
    return _properties.get(name);
}

// A value loosely equal to the stored one is not written, so the stored value keeps its type.
void Model::setProperty(const QString &name, const Value &value, bool apply)
{
    Q_UNUSED(apply)
    if (_properties.get(name).looseEquals(value))
        return;
    _properties.set(name, value);
}

// Writes straight to the map, without setProperty's comparison; anything but a record is ignored.
void Model::setProperties(const Value &properties)
{
    const ValueRecord *record = properties.recordData();
    if (!record)
        return;
    // Copy the entries first: the record given may be this one's own map.
    const auto entries = record->entries();
    for (const auto &[key, item] : entries)
        _properties.set(key, item);
}

QString Model::serialize(const QString &type) const
{
    if (type == SerializeType::XML)
        return generateXML();
    if (type == SerializeType::JSON)
        return generateJSON();
    return QString();
}

bool Model::build(const Value &data, const QString &type)
{
    if (type == SerializeType::XML)
        return buildFromXML(data.toString());
    if (type == SerializeType::JSON)
        return buildFromJSON(data.toString());
    // An unknown type reads nothing and still counts as success.
    return true;
}

bool Model::buildFromJSON(const QString &text)
{
    const JsonReader::Result parsed = JsonReader::parse(text);
    if (!parsed.ok || !parsed.value.isRecord()) {
        // The text may hold a token: say what went wrong, never what it said.
        Logger::Instance().warn(QStringLiteral("%1: could not build from JSON (%2)")
                                    .arg(classDisplayName(), parsed.ok ? QStringLiteral("not an object") : parsed.error));
        return false;
    }
    setProperties(parsed.value);
    return true;
}

bool Model::buildFromXML(const QString &text)
{
    QXmlStreamReader reader(text);
    std::vector<std::pair<QString, QString>> attributes;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Only the root element's attributes become properties; nested elements are read just to
        // find errors.
        if (reader.isStartElement() && !rootSeen) {
            rootSeen = true;
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
        }
    }
    // Take nothing from a document that turns out broken further on.
    if (reader.hasError() || !rootSeen) {
        Logger::Instance().warn(QStringLiteral("%1: could not build from XML (%2)")
                                    .arg(classDisplayName(), rootSeen ? reader.errorString() : QStringLiteral("no element")));
        return false;
    }
    for (const auto &[name, value] : attributes)
        _properties.set(name, Value(value));
    return true;
}

std::shared_ptr<Model> Model::copy(bool asNew) const
{
    Q_UNUSED(asNew)
    std::shared_ptr<Model> record = createInstance();
    const Model *made = record.get();
    // A subclass that inherits createInstance would otherwise yield a copy of its base type; the
    // exact type check catches that, and a null result too.
    if (!made || typeid(*made) != typeid(*this))
        throw std::logic_error("Model subclass without its own createInstance: " + className().toStdString());
    // The deep copy keeps nested records from being shared; only the properties are carried over.
    record->_properties = _properties.deepCopy();
    return record;
}

QString Model::textProperty(const QString &name) const
{
    const Value value = _properties.get(name);
    // Missing and null properties both read as an empty string.
    return value.isNullish() ? QString() : value.toString();
}

} // namespace kestro
