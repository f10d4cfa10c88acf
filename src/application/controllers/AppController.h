#pragma once

#include "applib/application/controllers/ApplicationController.h"

#include <memory>
#include <vector>

namespace kestro {

class AppView;
class MainController;

// The root controller: puts the root view into the application object and,
// once that view is built, starts the main screen.
class AppController : public ApplicationController {
public:
    AppController();
    ~AppController() override;

    void begin();
    void loadMainScreen();
    // Never given a parent view, so the base removes nothing; the entry object
    // empties the old root view itself when it rebuilds.
    void dispose() override;

    std::shared_ptr<View> applicationView() const { return view(); }

    std::shared_ptr<MainController> mainController;

private:
    std::vector<std::shared_ptr<MainController>> _retired;
};

} // namespace kestro
