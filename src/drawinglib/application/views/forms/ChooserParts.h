#pragma once

#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

class ActionButton;
class AppHSlider;
class TextField;
class UIComponent;
class View;

// The pieces the full-screen choosers share: their title, their white labels,
// the value slider with the band behind it and the large name above it, the
// action button along the bottom, and the reading of value lists ({id, name}
// entries in slider order).
class ChooserParts {
public:
    ChooserParts() = delete;

    static constexpr double SLIDER_HEIGHT = 100;
    static constexpr double VALUE_LABEL_SIZE = 115;
    // The value label's top lies this far above the slider's.
    static constexpr double VALUE_LABEL_RISE = 200;
    static constexpr double ACTION_HEIGHT = 90;
    static constexpr double ACTION_MARGIN = 50;
    static constexpr double CANCEL_GAP = 50;

    // A white label across the width, its text centred, as high as its text.
    static std::shared_ptr<TextField> label(const QString &text, double size, double width, bool bold = false);
    // The view's title: bold, at the title size, its top at three quarters of the app bar height.
    static std::shared_ptr<TextField> title(const View &view, const QString &text);
    // A slider over the positions 0 to count - 1, 90 % of the width, centred,
    // its top at y, filled in the view's highlight colour, without a value tip.
    static std::shared_ptr<AppHSlider> slider(const View &view, int count, double y);
    // The transparent band across the width that takes the taps missing the slider.
    static std::shared_ptr<UIComponent> band(const View &view, const AppHSlider &slider);
    // The highlight-coloured button along the bottom of the view.
    static std::shared_ptr<ActionButton> actionButton(const View &view, const QString &label);

    // Keeps the view (and so its buttons) alive until the clock's next turn:
    // an owner's handler of its answer may drop the whole screen, while the
    // tap that answered is still being handled inside the view.
    static void holdUntilLater(View &view);
    // Lowers the view's alpha by the step every 5 ms, then takes it off its
    // parent from the fade's last step, outside whatever handler asked.
    static void fadeAway(View &view, double step);

    // An entry of a chooser: its id (the answer), its name (the label) and,
    // when given, its size ("Medium", "Large").
    static Value entry(const QString &id, const QString &name, const QString &size = QString());
    // The position of the entry whose id is id (ids compare as the stored
    // data's values do, "20" and 20 alike), or -1.
    static int indexOf(const Value &values, const Value &id);
    // The id and name at a position; undefined and empty outside the list.
    static Value idAt(const Value &values, int index);
    static QString nameAt(const Value &values, int index);
    // The slider's position as a whole index.
    static int position(const AppHSlider &slider);
};

} // namespace kestro
