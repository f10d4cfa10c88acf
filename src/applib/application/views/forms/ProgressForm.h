#pragma once

#include "HelperTipForm.h"

namespace kestro {

class ProgressBar;

// A modal tip that stays until its view is taken away, with a progress bar
// that its owner advances.
class ProgressForm : public HelperTipForm {
public:
    ProgressForm(Controller *controller, const QString &label, double max = 100);

    void buildView() override;
    void setProgress(int n);

    std::shared_ptr<ProgressBar> _progressBar;

private:
    double _max;
    int _progress = 0;
};

} // namespace kestro
