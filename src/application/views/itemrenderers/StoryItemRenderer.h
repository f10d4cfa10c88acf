#pragma once

#include "applib/application/views/itemrenderers/BaseItemRenderer.h"

namespace kestro {

// The board's cell: it builds the tile or the empty cell that its row names,
// at the view's own size and place in the cell. Unlike the base cell it
// neither stretches nor centres the view, so a tile keeps its size and its
// random offset.
class StoryItemRenderer : public BaseItemRenderer {
public:
    void buildView() override;
};

} // namespace kestro
