#pragma once

#include "Group.h"

namespace kestro {

// A group whose background is a vertical gradient from `backgroundColor` at
// the top to `backgroundColor2` at the bottom, both at `backgroundAlpha`
// (`backgroundAlpha2` is kept but takes no part). It replaces the plain group
// background and keeps everything else of Group.
class GradientGroup : public Group {
public:
    GradientGroup() = default;
    QString classDisplayName() const override { return QStringLiteral("GradientGroup"); }

    // Paints the gradient exactly over the display object's box, whatever its size.
    void redraw() override;
};

} // namespace kestro
