#pragma once

#include "drawinglib/components/Component.h"
#include "drawinglib/graphics/Graphic.h"

#include <QStringList>

#include <stdexcept>

namespace kestro {

// What a leaf kind drew: its Graphic surface and that surface's commands as text.
inline Graphic &surfaceOf(Component &component)
{
    auto *graphic = dynamic_cast<Graphic *>(component.getComponent().get());
    if (!graphic)
        throw std::runtime_error("no surface");
    return *graphic;
}

inline QStringList commands(Component &component)
{
    return surfaceOf(component).graphics().commandStrings();
}

} // namespace kestro
