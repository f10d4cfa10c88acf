#pragma once

#include <QtGlobal>

namespace kestro {

class Graphics;

// The look of the progress bar: a sunken track, the filled part and a gloss
// over it, three rectangles with four gradient stops in all, coloured from the
// bar's colour at the time it is drawn.
class MobileProgressBarSkin {
public:
    static void draw(Graphics &graphics, double width, double height, double fraction, quint32 barColor);
};

} // namespace kestro
