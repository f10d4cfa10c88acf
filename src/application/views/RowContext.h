#pragma once

#include "platform/Lifetime.h"
#include "platform/Value.h"
#include "platform/ValueObject.h"

#include <memory>

namespace kestro {

class Controller;
class Form;

// What a row object of the app's lists carries besides its data: the
// controller its view sends requests on and, for a row inside a modal, that
// modal. Held weakly: a view never reaches a controller or modal that is gone.
class RowContext : public ValueObject {
public:
    explicit RowContext(Controller *controller, const std::shared_ptr<Form> &form = nullptr);
    QString className() const override { return QStringLiteral("kestro::RowContext"); }

    // Null once the controller is gone.
    Controller *controller() const;
    std::shared_ptr<Form> form() const { return _form.lock(); }

    static Value make(Controller *controller, const std::shared_ptr<Form> &form = nullptr);
    // The context a row's field holds, or null.
    static std::shared_ptr<RowContext> of(const Value &field);

private:
    Controller *_controller;
    Lifetime::Watch _watch;
    std::weak_ptr<Form> _form;
};

} // namespace kestro
