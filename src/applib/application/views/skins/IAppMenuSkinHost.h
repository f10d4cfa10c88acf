#pragma once

#include "platform/Value.h"

#include <QString>

namespace kestro {

// What the tab menu's skin reads of the tab it draws: the tab's label, its
// own styles, and the styles it was handed by its menu. The tab implements
// it, so that the skin never includes the control it draws.
class IAppMenuSkinHost {
public:
    virtual ~IAppMenuSkinHost() = default;
    virtual const QString &label() const = 0;
    virtual Value getStyle(const QString &name) const = 0;
    virtual Value menuStyle(const QString &name) const = 0;
};

} // namespace kestro
