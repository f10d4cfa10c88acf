/*
 * Keeps a plain controller pointer beside a lifetime watch taken at construction, so the pointer
 * is handed out only while that watch has not expired.
 */
#include "RowContext.h"

#include "applib/application/controllers/Controller.h"
#include "applib/application/views/forms/Form.h"

namespace kestro {

RowContext::RowContext(Controller *controller, const std::shared_ptr<Form> &form)
    : _controller(controller), _watch(controller ? controller->watch() : Lifetime::Watch()), _form(form)
{
}

Controller *RowContext::controller() const
{
    // A null controller got a default watch, so the pointer is tested first.
    return _controller && !_watch.expired() ? _controller : nullptr;
}

Value RowContext::make(Controller *controller, const std::shared_ptr<Form> &form)
{
    return Value(std::make_shared<RowContext>(controller, form));
}

std::shared_ptr<RowContext> RowContext::of(const Value &field)
{
    return field.objectAs<RowContext>();
}

} // namespace kestro
