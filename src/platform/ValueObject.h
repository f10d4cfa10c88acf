#pragma once

#include <QString>

#include <memory>

namespace kestro {

// Base of objects that a Value can refer to (records, components).
class ValueObject : public std::enable_shared_from_this<ValueObject> {
public:
    virtual ~ValueObject() = default;
    virtual QString className() const { return QStringLiteral("Object"); }
};

} // namespace kestro
