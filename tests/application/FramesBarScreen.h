#pragma once

#include "application/views/bars/FramesAppBar.h"
#include "applib/managers/Configuration.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/EditorView.h"

#include <memory>

namespace kestro {

// The editor screen as far as the frames bar needs it: the canvas with the
// bar built in its hook and placed as the app's editor screen places it (x 0,
// bottom 0, the native width, the app bar height).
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
        Configuration &config = Configuration::Instance();
        const double h = config.appBarHeight();
        auto made = std::make_shared<FramesAppBar>(controller.get(), controller->player());
        made->setX(0);
        made->setWidth(config.nativeAppWidth());
        made->setHeight(h);
        made->setY(config.nativeAppHeight() - h);
        made->buildView();
        addChild(made);
        setAppBars(nullptr, nullptr, made);
    }
};

} // namespace kestro
