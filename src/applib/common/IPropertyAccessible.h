#pragma once

#include "platform/Value.h"

#include <QString>

namespace kestro {

// Property access by name. `apply` lets a drawing component push the value to
// its display object at once; plain records ignore it.
class IPropertyAccessible {
public:
    virtual ~IPropertyAccessible() = default;
    virtual Value getProperty(const QString &name) const = 0;
    virtual void setProperty(const QString &name, const Value &value, bool apply = false) = 0;
    // All properties as one record (implementations say whether it is live).
    virtual Value getProperties() const = 0;
};

} // namespace kestro
