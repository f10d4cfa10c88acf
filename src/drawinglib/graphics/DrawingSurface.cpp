/*
 * Brings a requested width or height into the range from 0 to MAX_SIZE before the surface stores
 * it.
 */
#include "DrawingSurface.h"

#include "applib/managers/Logger.h"
#include "platform/Value.h"

#include <cmath>

namespace kestro {

double DrawingSurface::clampSize(double size, const char *what)
{
    // Infinity is caught here, ahead of the upper limit, so it becomes 0 and not 8192. A negative
    // size becomes 0 without a log line.
    if (!std::isfinite(size) || size < 0) {
        if (!std::isfinite(size))
            Logger::Instance().warn(QStringLiteral("Drawing surface ") + QLatin1String(what) +
                                    QStringLiteral(" is not a number; drawn as 0"));
        return 0;
    }
    if (size > MAX_SIZE) {
        Logger::Instance().warn(QStringLiteral("Drawing surface ") + QLatin1String(what) + QStringLiteral(" of ") +
                                Value::numberToString(size) + QStringLiteral(" clamped to ") +
                                Value::numberToString(MAX_SIZE));
        return MAX_SIZE;
    }
    return size;
}

} // namespace kestro
