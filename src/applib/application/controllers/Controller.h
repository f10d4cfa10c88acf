#pragma once

#include "applib/common/IDisposable.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <memory>

namespace kestro {

class Model;
class View;

// Base of every controller: owns its view, which it puts into the view of the
// controller above it.
class Controller : public EventDispatcher, public IDisposable {
public:
    Controller();
    ~Controller() override;

    Controller *parentController() const { return _parentController; }
    void setParentController(Controller *controller) { _parentController = controller; }

    // Stores the view into which this controller puts its own view.
    void registerView(std::shared_ptr<View> view);
    std::shared_ptr<View> parentView() const { return _parentView; }

    const std::shared_ptr<View> &view() const { return _view; }

    std::shared_ptr<Model> model() const { return _model; }
    void setModel(std::shared_ptr<Model> model) { _model = std::move(model); }

    // Takes the own view out of the parent view when it is there; subclasses
    // extend it with their own clean-up.
    void dispose() override;

    // Views hold their controller through this: a view is a shared display
    // object and may outlive it.
    Lifetime::Watch watch() const { return _lifetime.watch(); }

protected:
    std::shared_ptr<Model> _model;
    std::shared_ptr<View> _parentView;
    std::shared_ptr<View> _view;
    Controller *_parentController = nullptr;

private:
    Lifetime _lifetime;
};

} // namespace kestro
