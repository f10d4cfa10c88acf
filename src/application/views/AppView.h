#pragma once

#include "applib/application/views/View.h"

namespace kestro {

class AppController;

// The root view: holds everything that is shown, the main view and every modal
// and tip. Its build step paints the background and starts the main screen.
class AppView : public View {
public:
    explicit AppView(AppController *controller);
    void buildView() override;

private:
    AppController *_appController;
};

} // namespace kestro
