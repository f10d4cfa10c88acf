#pragma once

#include "AppButton.h"

namespace kestro {

// A header's back button: an arrow-shaped pill with a text label. Its toggle
// state has no look of its own; only a press shows.
class BackAppButton : public AppButton {
public:
    explicit BackAppButton(Controller *controller);

    void buildView() override;
    void drawButton(bool pressed = false);

    QString label;
    quint32 labelColor = 0xFFFFFF;
    int labelSize = 24;
    unsigned borderSize;

    UIComponent *container() const { return _container.get(); }
    TextField *labelField() const { return _labelField.get(); }

protected:
    void showSelectedState(bool pressed = false) override;

private:
    std::shared_ptr<UIComponent> _container;
    std::shared_ptr<TextField> _labelField;
};

} // namespace kestro
