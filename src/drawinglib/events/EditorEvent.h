/*
 * Carries the editor's commands and notices in a single event class, told apart by the type string
 * given to the constructor. The payload fields are public and start out empty or false, so a
 * receiver has to know from the type which of them carry meaning. Component is only declared here;
 * code that uses its members must include its header.
 */
#pragma once

#include "platform/Event.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

class Component;

// The editor's events, sent on the editor controller (synchronously, without
// bubbling). The sender fills the fields it needs after construction.
class EditorEvent : public Event {
public:
    // The text, not the constant's name, identifies the event, and the "Editor" prefix keeps it
    // distinct from other families: SELECT is "EditorSelect" here and "OverlaySelect" in
    // OverlayEvent. The values must stay unique within the class.
    static inline const QString UNDO = QStringLiteral("EditorUndo");
    static inline const QString REDO = QStringLiteral("EditorRedo");
    static inline const QString SAVE = QStringLiteral("EditorSave");
    static inline const QString PUBLISH = QStringLiteral("EditorPublish");
    static inline const QString CANCEL = QStringLiteral("EditorCancel");
    static inline const QString COMPONENT_SELECT = QStringLiteral("EditorComponentSelect");
    static inline const QString COMPONENT_CREATE = QStringLiteral("EditorComponentCreate");
    static inline const QString TOOL_SELECT = QStringLiteral("EditorToolSelect");
    static inline const QString TOOL_BEGIN = QStringLiteral("EditorToolBegin");
    static inline const QString TOOL_END = QStringLiteral("EditorToolEnd");
    static inline const QString SEND_TO_FRONT = QStringLiteral("EditorSendToFront");
    static inline const QString SEND_TO_BACK = QStringLiteral("EditorSendToBack");
    static inline const QString SEND_FORWARD = QStringLiteral("EditorSendForward");
    static inline const QString SEND_BACKWARD = QStringLiteral("EditorSendBackward");
    static inline const QString GROUP_EXPANDED = QStringLiteral("EditorGroupExpanded");
    static inline const QString GROUP_CLEARED = QStringLiteral("EditorGroupCleared");
    static inline const QString GROUP_EDITED = QStringLiteral("EditorGroupEdited");
    static inline const QString PROPERTY_CHANGED = QStringLiteral("EditorPropertyChanged");
    static inline const QString FRAME_CHANGED = QStringLiteral("EditorFrameChanged");
    static inline const QString SELECT = QStringLiteral("EditorSelect");

    // In each initialiser the name inside the parentheses is the parameter, which is moved into
    // the member of the same name. isNew has no parameter, so a sender that needs it true assigns
    // it before dispatch.
    explicit EditorEvent(QString type, std::shared_ptr<Component> component = nullptr, QString toolName = QString(),
                         Value value = Value())
        : Event(std::move(type)), component(std::move(component)), toolName(std::move(toolName)), value(std::move(value))
    {
    }

    // Shared ownership keeps the component alive for as long as the event exists; null when none
    // was given.
    std::shared_ptr<Component> component;
    QString toolName;
    Value value;
    bool isNew = false;
};

} // namespace kestro
