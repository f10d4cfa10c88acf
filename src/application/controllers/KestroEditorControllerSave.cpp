#include "KestroEditorController.h"

#include "KestSave.h"

namespace kestro {

// The save's state lives beside the controller, not in it: it ends with the
// controller, and its answers stop reaching the editor once that is disposed.
void KestroEditorController::save()
{
    if (!_save)
        _save = std::make_shared<KestSave>(weak_from_this(), watch());
    _save->save();
}

} // namespace kestro
