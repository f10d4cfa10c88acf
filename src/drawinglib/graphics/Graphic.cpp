#include "Graphic.h"

#include "applib/managers/Logger.h"
#include "platform/Value.h"

#include <cmath>

namespace kestro {

double Graphic::clampSize(double size, const char *what)
{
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

void Graphic::draw(double w, double h)
{
    w = clampSize(w, "width");
    h = clampSize(h, "height");
    graphics().clear();
    graphics().beginFill(0, 0);
    graphics().drawRect(0, 0, w, h);
    graphics().endFill();
    setWidth(w);
    setHeight(h);
}

} // namespace kestro
