#include "ImageGroup.h"

namespace kestro {

Value ImageGroup::getProperty(const QString &name) const
{
    if ((name == QLatin1String("stretch") || name == QLatin1String("maskType") || name == QLatin1String("source")) &&
        !_components.empty())
        return _components.front()->getProperty(name);
    return Group::getProperty(name);
}

} // namespace kestro
