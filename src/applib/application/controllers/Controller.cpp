/*
 * Stores the parent view and, on dispose, detaches the controller's own view from it.
 */
#include "Controller.h"

#include "applib/application/views/View.h"

namespace kestro {

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::registerView(std::shared_ptr<View> view)
{
    _parentView = std::move(view);
}

void Controller::dispose()
{
    if (!_parentView || !_view)
        return;
    // A view that sits under another parent stays there.
    if (_view->parent() == _parentView.get())
        _parentView->removeChild(_view.get());
}

} // namespace kestro
