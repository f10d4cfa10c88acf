#pragma once

#include "application/views/KestroEditorView.h"
#include "application/views/bars/ContextAppBar.h"
#include "drawinglib/application/views/EditorView.h"

#include <memory>

namespace kestro {

// The editor screen as far as the context bar needs it: the canvas with the
// bar built in its hook and placed as the app's editor screen places it.
class ContextBarScreen : public EditorView {
public:
    using EditorView::EditorView;

protected:
    void buildAppBars() override
    {
        auto controller = editor();
        if (!controller)
            return;
        auto bar = std::make_shared<ContextAppBar>(controller.get());
        KestroEditorView::placeContextBar(*bar);
        bar->buildView();
        addChild(bar);
        setAppBars(nullptr, bar, nullptr);
    }
};

} // namespace kestro
