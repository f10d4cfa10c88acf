#pragma once

#include "applib/managers/Manager.h"
#include "platform/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace kestro {

// The catalogue of every component kind's properties: defaults for new
// components, and labels, types and slider bounds for the property bar. Read
// once from the packaged components.json; premade shapes add their records as
// their documents arrive. A kind that inherits records shares the very record
// objects with its base, so a changed default reaches both.
class ComponentDefaults : public Manager {
public:
    // The packaged catalogue, loaded when a component is made before anyone loaded one.
    static inline const QString DEFAULT_URL = QStringLiteral("config/components.json");

    ComponentDefaults();
    static ComponentDefaults &Instance() { return CreateInstance<ComponentDefaults>(); }

    // Reads the file (a path on disk, or else the packaged resource of that
    // name), builds the catalogue and calls the callback. A file that cannot be
    // read or parsed is logged at FATAL and leaves the catalogue empty; the
    // callback is then not called. Returns whether the catalogue was built.
    bool load(const QString &url, const Value &callback = Value());
    // Loads the packaged catalogue unless a load was already attempted.
    void ensureLoaded();
    bool isLoaded() const { return _loaded; }
    bool loadAttempted() const { return _attempted; }

    // A new map of the initial values of a new component of the kind.
    Value getProperties(const QString &kind) const;
    // The same values written into a map, over what it holds (or, with
    // keepExisting, only where it has no entry), without building a new map.
    void writeProperties(const QString &kind, const Value &map, bool keepExisting = false) const;
    void setDefaultProperty(const QString &kind, const QString &name, const Value &value);
    void setDefaultShapeProperty(const QString &shape, const QString &name, const Value &value);
    // The live map of records (name to record); undefined when unknown.
    Value getPropertyInfo(const QString &kind) const;
    Value getShapePropertyInfo(const QString &shape) const;
    // Undefined when the shape has no records registered.
    Value getShapeProperties(const QString &shape) const;
    QStringList getComponentIDsFromShapeAndProperty(const QString &shape, const QString &name) const;

    void buildComponents(const Value &kinds);
    void buildShapeProperties(const Value &content);

private:
    static Value indexRecords(const Value &records, Value into);

    QHash<QString, Value> _components;
    QHash<QString, Value> _shapes;
    Value _globalProperties = Value::record();
    bool _loaded = false;
    bool _attempted = false;
};

} // namespace kestro
