#pragma once

#include "applib/application/views/controls/IconImage.h"

#include <memory>

namespace kestro {

class View;

// The app's logo in a screen's header: the built-in picture "HeaderLogo" at
// 126 x 47, centred across the view and in the header's height.
class HeaderLogo : public IconImage {
public:
    static constexpr double WIDTH = 126;
    static constexpr double HEIGHT = 47;

    HeaderLogo();
    // Puts a logo into the view's header (built already); null without one.
    static std::shared_ptr<HeaderLogo> addTo(View &view);
};

} // namespace kestro
