#pragma once

#include "CommandBase.h"

#include "platform/Value.h"

#include <QString>

#include <vector>

namespace kestro {

// Sets one named property of one component, its display updated at once.
// With Link the later frames' instances at the same id path get the value in
// their model only (they are drawn from it when shown), and undo gives each
// of them back the value it had.
class PropertyCommand : public CommandBase {
public:
    static inline const QString SET_PROPERTY = QStringLiteral("SetProperty");

    PropertyCommand() = default;

    void execute() override;
    void undo() override;

    QString type() const { return _type; }
    void setType(const QString &type) { _type = type; }
    QString name() const { return _name; }
    void setName(const QString &name) { _name = name; }
    Value value() const { return _value; }
    void setValue(const Value &value) { _value = value; }
    Value oldValue() const { return _oldValue; }
    void setOldValue(const Value &value) { _oldValue = value; }
    int laterValueCount() const { return int(_laterValues.size()); }

    void setProperty();
    void revertProperty();

private:
    struct LaterValue {
        std::shared_ptr<Frame> frame;
        std::shared_ptr<Component> component;
        Value value;
    };

    QString _type = SET_PROPERTY;
    QString _name;
    Value _value;
    Value _oldValue;
    std::vector<LaterValue> _laterValues;
};

} // namespace kestro
