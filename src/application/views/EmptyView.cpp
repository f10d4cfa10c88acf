/*
 * Sizes a blank cell from its row, taking 0 for a measure that is NaN or infinite.
 */
#include "EmptyView.h"

#include <cmath>

namespace kestro {

EmptyView::EmptyView(const Value &row)
{
    const double width = row.get(QStringLiteral("cellWidth")).toNumber();
    const double height = row.get(QStringLiteral("cellHeight")).toNumber();
    setSize(std::isfinite(width) ? width : 0, std::isfinite(height) ? height : 0);
    setMouseEnabled(false);
}

} // namespace kestro
