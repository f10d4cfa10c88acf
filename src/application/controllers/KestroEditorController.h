#pragma once

#include "drawinglib/application/controllers/EditorController.h"

namespace kestro {

class KestSave;

// The app's editor controller: the engine's editor for one kest, handed over
// by the main controller. The app's own share of it (tips, the tutorial,
// saving and publishing) comes with the editor screen; until then it edits
// exactly as the engine does.
class KestroEditorController : public EditorController {
public:
    using EditorController::EditorController;

    // ---- saving and publishing: KestroEditorControllerSave.cpp, the work KestSave's
    void save();
    const std::shared_ptr<KestSave> &saving() const { return _save; }

private:
    std::shared_ptr<KestSave> _save;
    // ---- end of saving and publishing
};

} // namespace kestro
