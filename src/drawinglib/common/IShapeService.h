#pragma once

#include "platform/Value.h"

#include <QString>

namespace kestro {

// What the premade shapes need of a server client.
class IShapeService {
public:
    virtual ~IShapeService() = default;
    virtual void getShape(const QString &name, const Value &callback, const Value &options) = 0;
    virtual void getShapes(const QString &packageID, const Value &callback, const Value &options) = 0;
};

} // namespace kestro
