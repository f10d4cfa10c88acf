#include "Line.h"

#include <cmath>

namespace kestro {

Value Line::getProperty(const QString &name) const
{
    if (name == QLatin1String("width"))
        return std::abs(_properties.get(QStringLiteral("x1")).toNumber() - _properties.get(QStringLiteral("x2")).toNumber());
    if (name == QLatin1String("height"))
        return std::abs(_properties.get(QStringLiteral("y1")).toNumber() - _properties.get(QStringLiteral("y2")).toNumber());
    return Component::getProperty(name);
}

} // namespace kestro
