#pragma once

#include "applib/application/views/View.h"

namespace kestro {

class AppController;

// The root view: holds everything that is shown, the main view, the welcome
// view while it lives and every modal and tip. Its build step paints the
// background and starts the main screen.
class AppView : public View {
public:
    explicit AppView(AppController *controller);

    // The root controller, or null once it is gone.
    AppController *application() const;

    void buildView() override;
};

} // namespace kestro
