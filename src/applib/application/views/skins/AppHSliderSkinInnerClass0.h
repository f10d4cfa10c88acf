#pragma once

#include "applib/application/views/UIComponent.h"

#include <memory>

namespace kestro {

class TextField;

// The slider's value tip: a dark box with the value in it, standing above the thumb.
class AppHSliderSkinInnerClass0 : public UIComponent {
public:
    static constexpr double MIN_WIDTH = 40;
    static constexpr double MIN_HEIGHT = 24;

    AppHSliderSkinInnerClass0();

    void setText(const QString &text);
    TextField *label() const { return _label.get(); }

private:
    std::shared_ptr<TextField> _label;
};

} // namespace kestro
