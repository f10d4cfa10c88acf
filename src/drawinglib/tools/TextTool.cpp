#include "TextTool.h"

#include "IToolHost.h"

#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/SketchGroup.h"
#include "drawinglib/components/Text.h"
#include "drawinglib/events/EditorEvent.h"
#include "platform/EventDispatcher.h"

#include <cmath>

namespace kestro {

bool TextTool::activate()
{
    if (!Tool::activate())
        return false;
    auto controller = editor();
    if (!controller)
        return true;
    auto group = controller->currentGroup();
    if (std::dynamic_pointer_cast<SketchGroup>(group) && group->parent()) {
        controller->setCurrentGroup(group->parent());
        if (auto view = editorView())
            view->drawEditGroup(group->parent());
    }
    // One text per tool, also when the editor deactivates and activates it.
    if (!_text)
        addText();
    return true;
}

void TextTool::addText()
{
    auto controller = editor();
    auto group = controller ? controller->currentGroup() : nullptr;
    if (!group)
        return;
    const double W = std::trunc(group->getProperty(QStringLiteral("width")).toNumber());
    const double H = std::trunc(group->getProperty(QStringLiteral("height")).toNumber());
    _text = std::make_shared<Text>();
    _text->create();
    _text->setParent(group);
    _text->setProperty(QStringLiteral("width"), 3 * W / 4);
    _text->setProperty(QStringLiteral("height"), H / 4);
    _text->setProperty(QStringLiteral("left"), W / 2 - std::trunc(_text->width()) / 2);
    _text->setProperty(QStringLiteral("top"), H / 2 - std::trunc(_text->height()) / 2);
    _text->draw();
    controller->addCommand(controller->componentCommand(ComponentCommand::ADD, _text, group));
    EditorEvent event(EditorEvent::COMPONENT_CREATE, _text);
    controller->events().dispatchEvent(event);
}

} // namespace kestro
