#pragma once

#include "drawinglib/commands/ICommand.h"
#include "drawinglib/components/IOverlayHost.h"
#include "platform/Value.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class Component;
class EventDispatcher;
class Group;
class IEditorView;
class PropertyCommand;
class Tool;

// The editor as its tools see it: the edited group, the selection, the
// canvas's scale, the history every change goes through and the source of the
// editor's events. The editor controller is one and makes the tools; a tool
// holds it weakly and never includes the controller.
class IToolHost : public IOverlayHost {
public:
    using Entry = std::vector<CommandPtr>;

    // Where the editor's events are sent and heard.
    virtual EventDispatcher &events() = 0;
    virtual const std::shared_ptr<IEditorView> &editorView() const = 0;

    // The edited group as the current frame holds it (reading may replace a
    // group the frame lacks by the Canvas); setting only stores it.
    virtual std::shared_ptr<Group> currentGroup() = 0;
    virtual void setCurrentGroup(std::shared_ptr<Group> group) = 0;

    // The live selection; tools take entries out of it directly.
    virtual std::vector<std::shared_ptr<Component>> &selected() = 0;
    virtual void select(const std::shared_ptr<Component> &component) = 0;
    virtual void clearSelection() = 0;
    virtual void setSelectMode(const QString &mode) = 0;

    virtual void setCurrentScale(double scale) = 0;
    virtual QString editorQuality() const = 0;
    virtual const std::shared_ptr<Tool> &currentTool() const = 0;
    virtual void setToolChangedFlag(bool on) = 0;

    virtual void addCommand(const CommandPtr &command, bool record = true, bool clearRedo = true) = 0;
    virtual void addCommand(const std::vector<CommandPtr> &commands, bool record = true, bool clearRedo = true) = 0;
    virtual void undo(bool refresh = true) = 0;
    virtual std::vector<Entry> &executionStack() = 0;
    // Commands with the editor's context and the "Link" setting read now.
    virtual std::shared_ptr<PropertyCommand> propertyCommand(const std::shared_ptr<Component> &component,
                                                             const QString &name, const Value &value,
                                                             const Value &oldValue) = 0;
    virtual CommandPtr componentCommand(const QString &type, const std::shared_ptr<Component> &component,
                                        const std::shared_ptr<Group> &group) = 0;
    virtual void removeComponent(const std::shared_ptr<Component> &component) = 0;
};

} // namespace kestro
