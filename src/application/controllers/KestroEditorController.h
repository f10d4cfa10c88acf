#pragma once

#include "drawinglib/application/controllers/EditorController.h"

namespace kestro {

// The app's editor controller: the engine's editor for one kest, handed over
// by the main controller. The app's own share of it (tips, the tutorial,
// saving and publishing) comes with the editor screen; until then it edits
// exactly as the engine does.
class KestroEditorController : public EditorController {
public:
    using EditorController::EditorController;
};

} // namespace kestro
