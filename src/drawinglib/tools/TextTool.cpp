/*
 * Places a single text in the edited group on activation, records it as an ADD command and then
 * sends the create event. The _text member doubles as the mark that this has been done, so
 * activate skips addText once it is set.
 */
#include "TextTool.h"

#include "IToolHost.h"

#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/common/PropertyNames.h"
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
    // A text does not go into a sketch group: the parent becomes the edited group first, and
    // addText then reads it as its target.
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
    const double W = std::trunc(group->getProperty(PropertyNames::WIDTH).toNumber());
    const double H = std::trunc(group->getProperty(PropertyNames::HEIGHT).toNumber());
    _text = std::make_shared<Text>();
    _text->create();
    _text->setParent(group);
    // Three quarters of the group's width and a quarter of its height, centred: a 400 by 200 group
    // gives a 300 by 50 text at left 50, top 75.
    _text->setProperty(PropertyNames::WIDTH, 3 * W / 4);
    _text->setProperty(PropertyNames::HEIGHT, H / 4);
    _text->setProperty(PropertyNames::LEFT, W / 2 - std::trunc(_text->width()) / 2);
    _text->setProperty(PropertyNames::TOP, H / 2 - std::trunc(_text->height()) / 2);
    _text->draw();
    controller->addCommand(controller->componentCommand(ComponentCommand::ADD, _text, group));
    EditorEvent event(EditorEvent::COMPONENT_CREATE, _text);
    controller->events().dispatchEvent(event);
}

} // namespace kestro
