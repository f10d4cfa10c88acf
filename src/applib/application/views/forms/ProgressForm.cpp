#include "ProgressForm.h"

#include "applib/application/views/controls/ProgressBar.h"

namespace kestro {

// Never armed: a timer of the largest delay would still end the tip some day.
ProgressForm::ProgressForm(Controller *controller, const QString &label, double max)
    : HelperTipForm(controller, label, true, NEVER), _max(max)
{
}

void ProgressForm::buildView()
{
    HelperTipForm::buildView();
    _progressBar = std::make_shared<ProgressBar>();
    _progressBar->minimum = 0;
    _progressBar->label = QString();
    _progressBar->barColor = highlightColor;
    _progressBar->setPosition(20, 150);
    _progressBar->setSize(_container->componentWidth() - 40, 20);
    _progressBar->setProgress(_progress, _max);
    _container->addChild(_progressBar);
}

void ProgressForm::setProgress(int n)
{
    _progress = n;
    if (_progressBar)
        _progressBar->setProgress(n, _max);
}

} // namespace kestro
