#pragma once

#include "applib/application/views/UIComponent.h"

#include <QString>

#include <memory>

namespace kestro {

class Spinner;
class TextField;

// The strip a list shows under its last row while a page loads, or on its
// first row while it refreshes: a turning spinner left of a label, the pair
// about the strip's centre, both in the loading colour.
class LoadingTip : public UIComponent {
public:
    LoadingTip();

    // Lays the strip out for the current label, size and colour; again for another label.
    void buildView();

    TextField *labelField() const { return _loadingLabel.get(); }
    Spinner *spinner() const { return _spinner.get(); }

    QString label;
    double spinnerScale = 2;
    quint32 loadingColor;

private:
    void updateLabel();

    std::shared_ptr<TextField> _loadingLabel;
    std::shared_ptr<Spinner> _spinner;
};

} // namespace kestro
