/*
 * Compares a tool name with the known names in turn and returns a new tool on every call.
 */
#include "EditorTools.h"

#include "GroupTool.h"
#include "SelectorTool.h"
#include "SketchTool.h"
#include "TextTool.h"

namespace kestro {

std::shared_ptr<Tool> EditorTools::make(std::weak_ptr<IToolHost> controller, const QString &name)
{
    // The selector and group tools come from create(), which also installs their overlay hooks in
    // the view; make_shared alone would leave those out.
    if (name == Tool::SELECTOR_TOOL)
        return SelectorTool::create(std::move(controller));
    if (name == Tool::SKETCH_TOOL)
        return std::make_shared<SketchTool>(std::move(controller));
    if (name == Tool::GROUP_TOOL)
        return GroupTool::create(std::move(controller));
    if (name == Tool::TEXT_TOOL)
        return std::make_shared<TextTool>(std::move(controller));
    return std::make_shared<Tool>(std::move(controller), name);
}

} // namespace kestro
