#pragma once

#include "application/views/KestroEditorView.h"
#include "application/views/bars/FramesAppBar.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/EditorView.h"

#include <memory>

namespace kestro {

// The editor screen as far as the frames bar needs it: the canvas with the
// bar built in its hook and placed as the app's editor screen places it.
class FramesBarScreen : public EditorView {
public:
    using EditorView::EditorView;

    std::shared_ptr<FramesAppBar> bar() const { return std::static_pointer_cast<FramesAppBar>(frameAppBar()); }

protected:
    void buildAppBars() override
    {
        auto controller = editor();
        if (!controller)
            return;
        auto made = std::make_shared<FramesAppBar>(controller.get(), controller->player());
        KestroEditorView::placeFramesBar(*made);
        made->buildView();
        addChild(made);
        setAppBars(nullptr, nullptr, made);
    }
};

} // namespace kestro
