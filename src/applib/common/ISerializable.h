#pragma once

#include "platform/Value.h"

#include <QString>

namespace kestro {

// A text form in one of the serial types of SerializeType, and filling the
// object from data of such a type.
class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual QString serialize(const QString &type) const = 0;
    // False when the data could not be read; the object is then left as it was.
    virtual bool build(const Value &data, const QString &type) = 0;
};

} // namespace kestro
