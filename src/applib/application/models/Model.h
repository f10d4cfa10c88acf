#pragma once

#include "applib/common/ICopyable.h"
#include "applib/common/IPropertyAccessible.h"
#include "applib/common/ISerializable.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

// The property-bag record under every server-backed record: a map from name to
// value, filled from the server's JSON (or XML), read and written by name and
// copied by class. Records live in shared_ptrs so that a Value can refer to them.
class Model : public ValueObject, public EventDispatcher, public IPropertyAccessible, public ISerializable, public ICopyable {
public:
    Model() = default;
    ~Model() override = default;

    // The qualified class name, as the factory of records knows it.
    QString className() const override { return QStringLiteral("kestro::Model"); }
    // The class name alone: the part of className after its last colon.
    QString classDisplayName() const;

    // "id" as text (a number reads as its decimal text; absent reads as empty).
    QString id() const;
    void setId(const Value &id);

    Value getProperty(const QString &name) const override;
    // Keeps the stored value when the new one is loosely equal to it, so "5"
    // stays text when 5 is set.
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    // The live record: changes through it change this record.
    Value getProperties() const override { return _properties; }
    // Writes every key of the record, replacing values of the same key.
    void setProperties(const Value &properties);

    QString serialize(const QString &type) const override;
    // "xml" and "json" read the data's text; other types do nothing (and
    // report success, there being nothing to fail).
    bool build(const Value &data, const QString &type) override;
    // Every top-level key becomes a property; other keys stay. Text that is not
    // JSON or not an object leaves the record as it was and returns false.
    bool buildFromJSON(const QString &text);
    // Every attribute of the root element becomes a text property; children are
    // ignored. Text that is not well-formed XML leaves the record as it was.
    bool buildFromXML(const QString &text);

    // A new record of the same class with a deep copy of the map; subclasses
    // that hold more than the map extend it.
    virtual std::shared_ptr<Model> copy(bool asNew = false) const;
    std::shared_ptr<ValueObject> copyObject(bool asNew = false) const override { return copy(asNew); }
    template <typename T>
    std::shared_ptr<T> copyAs(bool asNew = false) const
    {
        return std::dynamic_pointer_cast<T>(copy(asNew));
    }

protected:
    virtual QString generateXML() const { return QString(); }
    virtual QString generateJSON() const { return QString(); }
    // An empty record of the most derived class; every subclass overrides it
    // (copy checks that it did).
    virtual std::shared_ptr<Model> createInstance() const { return std::make_shared<Model>(); }

    // A property as text, empty when it is absent or null.
    QString textProperty(const QString &name) const;

    Value _properties = Value::record();
};

} // namespace kestro
