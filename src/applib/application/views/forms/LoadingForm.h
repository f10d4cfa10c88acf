#pragma once

#include "Form.h"

namespace kestro {

class Spinner;

// The body of the loading overlay: a centred dark rounded box with a turning
// spinner. It hooks neither taps nor keys; the view that shows it does.
class LoadingForm : public Form {
public:
    static constexpr double containerWidth = 175;
    static constexpr double containerHeight = 175;

    explicit LoadingForm(Controller *controller, double formAlpha = 0.9, quint32 spinnerColor = 0x00D10D);

    void buildView() override;

    UIComponent *container() const { return _container.get(); }
    Spinner *spinner() const { return _spinner.get(); }
    double formAlpha() const { return _formAlpha; }
    quint32 spinnerColor() const { return _spinnerColor; }

private:
    std::shared_ptr<UIComponent> _container;
    std::shared_ptr<Spinner> _spinner;
    double _formAlpha;
    quint32 _spinnerColor;
};

} // namespace kestro
