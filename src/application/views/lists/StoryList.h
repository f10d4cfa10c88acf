#pragma once

#include "applib/application/views/lists/MobileList.h"

namespace kestro {

// The board's paged list: its tiled cells each carry their share of the
// margins and gaps, and the list adds what is left of the bottom margin
// under the last row, so that the last tiles' labels scroll into view.
class StoryList : public MobileList {
public:
    double contentHeight() const override;

    // Height added under the last row.
    double bottomMargin = 0;
};

} // namespace kestro
