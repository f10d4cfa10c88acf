#pragma once

#include "applib/application/views/forms/Form.h"

namespace kestro {

// A form on the root view that slides up over the whole app and down again.
// Its header carries its name as the title and a Close button; it does not
// listen for the Back key.
class Modal : public Form {
public:
    explicit Modal(Controller *controller);

    void buildView() override;

protected:
    // Slides down off the root view rather than off a form stack.
    void leaveParent() override;
};

} // namespace kestro
