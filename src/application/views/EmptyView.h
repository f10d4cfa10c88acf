#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/Value.h"

namespace kestro {

// The blank cell the board appends after a page without kests: it only fills
// its grid cell (the row's cellWidth x cellHeight, when given), and as the
// board's first cell carries the cork board like any other.
class EmptyView : public UIComponent, public IViewable, public IDisposable {
public:
    explicit EmptyView(const Value &row);

    void buildView() override {}
    void dispose() override {}
};

} // namespace kestro
