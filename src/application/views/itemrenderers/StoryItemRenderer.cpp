#include "StoryItemRenderer.h"

#include <cmath>

namespace kestro {

void StoryItemRenderer::buildView()
{
    BaseItemRenderer::buildView();
    // The base cell centres its view across the cell; the board's views fill
    // their cell and place the tile themselves.
    if (const auto &row = view())
        row->setX(0);
    // The cell's height is known from its row, before a later page's view is attached.
    const double height = data().get(QStringLiteral("cellHeight")).toNumber();
    if (std::isfinite(height) && height > 0)
        setHeight(height);
}

} // namespace kestro
