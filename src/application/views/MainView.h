#pragma once

#include "applib/application/views/View.h"

namespace kestro {

// The signed-in app's screen. Empty for now: the header, the board and the
// editor's place come with the app's screens.
class MainView : public View {
public:
    using View::View;
};

} // namespace kestro
