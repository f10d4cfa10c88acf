/*
 * Builds and serves a catalogue that maps a kind to its property records by name. load() parses
 * the JSON and hands the list to buildComponents(), while buildShapeProperties() fills a separate
 * table for shapes. Records are shared handles, so setDefaultProperty() changes the catalogue in
 * place and later maps pick the change up. Defaults handed out in new property maps are deep
 * copies, whereas the info getters return the live records.
 */
#include "ComponentDefaults.h"

#include "applib/managers/Logger.h"
#include "drawinglib/components/ComponentInitializer.h"
#include "platform/json/JsonReader.h"

#include <QFile>

namespace kestro {

ComponentDefaults::ComponentDefaults()
{
    // Every kind must be known to the factory before the catalogue names it.
    ComponentInitializer initializer;
    Q_UNUSED(initializer);
}

bool ComponentDefaults::load(const QString &url, const Value &callback)
{
    // Set before anything can fail, so ensureLoaded() does not try a failed load again.
    _attempted = true;
    QFile file(url);
    // A path found on disk wins. Otherwise config/components.json is opened as
    // :/config/components.json; a url that already starts with a colon is left alone.
    if (!file.exists() && !url.startsWith(QLatin1Char(':')))
        file.setFileName(QStringLiteral(":/") + url);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::Instance().fatal(QStringLiteral("Component Defaults could not be read: ") + url);
        return false;
    }
    const JsonReader::Result parsed = JsonReader::parse(file.readAll());
    if (!parsed.ok || !parsed.value.isRecord() || !parsed.value.get(QStringLiteral("components")).isList()) {
        Logger::Instance().fatal(QStringLiteral("Component Defaults could not be parsed: ") + url +
                                 (parsed.ok ? QString() : QStringLiteral(" (") + parsed.error + QLatin1Char(')')));
        return false;
    }
    buildComponents(parsed.value.get(QStringLiteral("components")));
    // Marked as loaded before the callback runs, so code called from it already sees isLoaded() as
    // true.
    _loaded = true;
    if (callback.isFunction())
        callback.call();
    return true;
}

void ComponentDefaults::ensureLoaded()
{
    if (!_attempted)
        load(DEFAULT_URL);
}

Value ComponentDefaults::indexRecords(const Value &records, Value into)
{
    const int n = records.size();
    for (int i = 0; i < n; ++i) {
        const Value record = records.at(i);
        if (!record.isRecord())
            continue;
        into.set(record.get(QStringLiteral("name")).toString(), record);
    }
    return into;
}

void ComponentDefaults::buildComponents(const Value &kinds)
{
    const int n = kinds.size();
    for (int i = 0; i < n; ++i) {
        const Value kind = kinds.at(i);
        if (!kind.isRecord())
            continue;
        Value map = Value::record();
        const QString base = kind.get(QStringLiteral("base")).isNullish() ? QString() : kind.get(QStringLiteral("base")).toString();
        if (!base.isEmpty()) {
            // Only kinds already built are found, so a base must stand in the list before the
            // kinds that inherit from it; an unknown base adds nothing.
            const auto it = _components.constFind(base);
            if (it != _components.constEnd())
                for (const auto &[name, record] : it->recordData()->entries())
                    map.set(name, record);
        }
        // Own records go in after the inherited ones and win: with a and b in the base and b and c
        // here, a is shared with the base while b and c are the kind's own. The return value can
        // be dropped because the argument refers to the same record as map.
        indexRecords(kind.get(QStringLiteral("properties")), map);
        _components.insert(kind.get(QStringLiteral("name")).toString(), map);
    }
    Logger::Instance().info(QStringLiteral("Component Defaults loaded."));
}

void ComponentDefaults::buildShapeProperties(const Value &content)
{
    const QString shape = content.get(QStringLiteral("component")).get(QStringLiteral("name")).toString();
    // The first document of a shape fills the table; later ones are ignored, which keeps defaults
    // changed since then.
    if (_shapes.contains(shape))
        return;
    _shapes.insert(shape, indexRecords(content.get(QStringLiteral("properties")), Value::record()));
    Logger::Instance().info(QStringLiteral("Component Defaults loaded."));
}

Value ComponentDefaults::getProperties(const QString &kind) const
{
    Value result = Value::record();
    writeProperties(kind, result);
    return result;
}

// Decides property by property: an existing entry if keepExisting is set, then a user default that
// is true, then the record's defaultValue. A property with none of these gets no entry.
void ComponentDefaults::writeProperties(const QString &kind, const Value &map, bool keepExisting) const
{
    const auto it = _components.constFind(kind);
    if (it == _components.constEnd())
        return;
    static const QString DEFAULT_VALUE = QStringLiteral("defaultValue");
    const ValueRecord *globals = _globalProperties.recordData();
    const ValueRecord *target = map.recordData();
    if (!target)
        return;
    // A stored map mostly lists its entries in the catalogue's order: each
    // look-up starts where the last one was found.
    int cursor = 0;
    for (const auto &[name, record] : it->recordData()->entries()) {
        if (keepExisting) {
            const int at = target->indexOf(name, cursor);
            if (at >= 0) {
                cursor = at + 1;
                continue;
            }
        }
        // A user default counts only when it is true as a value; a false one
        // (an opacity of 0) reaches its own kind through the record instead.
        if (globals->has(name)) {
            const Value global = globals->get(name);
            if (global.toBool()) {
                map.set(name, global.deepCopy());
                continue;
            }
        }
        const Value defaultValue = record.get(DEFAULT_VALUE);
        // Each map gets its own lists and records: a shared one would carry one
        // component's edits into the catalogue and every other component.
        if (!defaultValue.isNullish())
            map.set(name, defaultValue.deepCopy());
    }
}

// The user default is kept by name alone, so an opacity of 0.5 set for one kind also applies to
// other kinds that list an opacity. A later 0 replaces it but counts as false: other kinds fall
// back to their records, and only this kind's record, with the kinds sharing it, carries the 0.
void ComponentDefaults::setDefaultProperty(const QString &kind, const QString &name, const Value &value)
{
    _globalProperties.set(name, value);
    const auto it = _components.constFind(kind);
    if (it == _components.constEnd())
        return;
    const Value record = it->get(name);
    if (record.isRecord())
        record.set(QStringLiteral("defaultValue"), value);
}

void ComponentDefaults::setDefaultShapeProperty(const QString &shape, const QString &name, const Value &value)
{
    const auto it = _shapes.constFind(shape);
    if (it == _shapes.constEnd())
        return;
    const Value record = it->get(name);
    if (record.isRecord())
        record.set(QStringLiteral("defaultValue"), value);
}

Value ComponentDefaults::getPropertyInfo(const QString &kind) const
{
    return _components.value(kind);
}

Value ComponentDefaults::getShapePropertyInfo(const QString &shape) const
{
    return _shapes.value(shape);
}

Value ComponentDefaults::getShapeProperties(const QString &shape) const
{
    const auto it = _shapes.constFind(shape);
    if (it == _shapes.constEnd())
        return Value();
    Value result = Value::record();
    for (const auto &[name, record] : it->recordData()->entries())
        result.set(name, record.get(QStringLiteral("defaultValue")).deepCopy());
    // Written last, the values of the kind "Shape" replace the shape's own ones of the same name.
    const Value shapeDefaults = getProperties(QStringLiteral("Shape"));
    for (const auto &[name, value] : shapeDefaults.recordData()->entries())
        result.set(name, value);
    return result;
}

QStringList ComponentDefaults::getComponentIDsFromShapeAndProperty(const QString &shape, const QString &name) const
{
    const Value record = _shapes.value(shape).get(name);
    if (!record.isRecord())
        return {};
    // The text is split as it stands, so "a, b" gives "a" and " b" with its space.
    return record.get(QStringLiteral("componentIDs")).toString().split(QLatin1Char(','));
}

} // namespace kestro
