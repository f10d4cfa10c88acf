#pragma once

#include "application/views/bars/ContextAppBar.h"
#include "applib/managers/Configuration.h"
#include "drawinglib/application/views/EditorView.h"

#include <memory>

namespace kestro {

// The editor screen as far as the context bar needs it: the canvas with the
// bar built in its hook and placed as the app's editor screen places it (x 0,
// its lower edge the app bar height + 39 above the screen's, the native
// width, the app bar height + 48 high).
class ContextBarScreen : public EditorView {
public:
    using EditorView::EditorView;

protected:
    void buildAppBars() override
    {
        auto controller = editor();
        if (!controller)
            return;
        Configuration &config = Configuration::Instance();
        const double h = config.appBarHeight();
        auto bar = std::make_shared<ContextAppBar>(controller.get());
        bar->setX(0);
        bar->setWidth(config.nativeAppWidth());
        bar->setHeight(h + 48);
        bar->setBottom(h + 39);
        bar->buildView();
        addChild(bar);
        setAppBars(nullptr, bar, nullptr);
    }
};

} // namespace kestro
