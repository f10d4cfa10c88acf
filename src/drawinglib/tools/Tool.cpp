/*
 * Keeps the active flag, so a second activate or deactivate in a row answers false, and reaches
 * the view through the weakly held controller, giving null once that is gone.
 */
#include "Tool.h"

#include "IToolHost.h"

namespace kestro {

Tool::Tool(std::weak_ptr<IToolHost> controller, QString name)
    : _controller(std::move(controller)), _name(std::move(name))
{
}

bool Tool::activate()
{
    if (_isActive)
        return false;
    _isActive = true;
    return true;
}

bool Tool::deactivate()
{
    if (!_isActive)
        return false;
    _isActive = false;
    return true;
}

void Tool::selectSubTool(const QString &name)
{
    Q_UNUSED(name);
}

std::shared_ptr<IEditorView> Tool::editorView() const
{
    auto controller = _controller.lock();
    return controller ? controller->editorView() : nullptr;
}

} // namespace kestro
