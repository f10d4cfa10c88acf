#pragma once

#include "platform/Event.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

class Controller;
class Render;
class Story;

// The app's own event between its controllers and screens. It neither bubbles
// nor can be cancelled; senders fill only the fields they use.
class AppEvent : public Event {
public:
    static inline const QString BEGIN = QStringLiteral("AppBegin");
    static inline const QString SHOW_TUTORIAL = QStringLiteral("AppShowTutorial");
    static inline const QString CREATE_RENDER = QStringLiteral("AppCreateRender");
    static inline const QString DELETE_STORY = QStringLiteral("AppDeleteStory");
    static inline const QString DUPLICATE_STORY = QStringLiteral("AppDuplicateStory");
    static inline const QString SHARE_RENDER = QStringLiteral("AppShareRender");
    static inline const QString RENDER_COMPLETE = QStringLiteral("AppRenderComplete");
    static inline const QString ATTACH_VIEW = QStringLiteral("AppAttachView");
    static inline const QString SIGN_OUT = QStringLiteral("AppSignOut");
    static inline const QString SELECT = QStringLiteral("AppSelect");

    explicit AppEvent(QString type) : Event(std::move(type), false, false) {}

    std::shared_ptr<Story> story;
    std::shared_ptr<Render> render;
    int index = 0;
    QString id;
    QString parentID;
    QString idType;
    Value data;
    QString name;
    Value callback;
    // Read only while the event is being sent; never kept.
    Controller *controller = nullptr;
    Value options;
};

} // namespace kestro
