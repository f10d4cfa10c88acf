#pragma once

#include "applib/managers/Configuration.h"
#include "drawinglib/application/views/EditorView.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"

#include <QString>

#include <memory>

namespace kestro {

class AppBar;
class Component;
class ContextAppBar;
class EditAppBar;
class FramesAppBar;
class UIComponent;

// The app's editor screen: the canvas with the edit bar along the top, the
// context bar above the frames bar along the bottom, and one reaction of its
// own: a text the user has just placed is selected with the selector and its
// text entry opened, behind a picture of the screen frozen meanwhile.
class KestroEditorView : public EditorView {
public:
    static constexpr int EDIT_BAR_TOP = 40;
    // The phone's status band lies over the top on iOS.
    static constexpr int EDIT_BAR_TOP_IOS_SHIFT = 28;
    static constexpr int EDIT_BAR_EXTRA_HEIGHT = 50;
    // The context bar keeps proportions of the design height above the frames bar.
    static constexpr int CONTEXT_BAR_RISE = Configuration::IDEAL_HEIGHT / 33;
    static constexpr int CONTEXT_BAR_EXTRA_HEIGHT = Configuration::IDEAL_HEIGHT / 27;
    static constexpr int NEW_TEXT_MS = 350;
    static inline const QString NEW_PROPERTY = QStringLiteral("new");

    KestroEditorView(EditorController &editor, std::shared_ptr<Story> story);
    ~KestroEditorView() override;

    void dispose() override;

    // Where this screen places its lower bars, for the app's screen and for
    // any screen that shows one of them on the canvas alone.
    static void placeContextBar(ContextAppBar &bar);
    static void placeFramesBar(AppBar &bar);

    // The bars as this screen built them.
    std::shared_ptr<EditAppBar> editAppBar() const;
    std::shared_ptr<ContextAppBar> contextAppBar() const;
    std::shared_ptr<FramesAppBar> frameAppBar() const;

    // The picture laid over the screen while a new text is handed on; none otherwise.
    UIComponent *frozenScreen() const { return _frozen.get(); }
    bool isNewTextPending() const { return _newTextTimer != 0; }

protected:
    void buildAppBars() override;

private:
    void onComponentCreate(const std::shared_ptr<Component> &component);
    void finishNewText(const std::weak_ptr<Component> &text);
    void unfreeze();

    std::weak_ptr<EventDispatcher> _createSource;
    EventDispatcher::Token _createToken = 0;
    std::shared_ptr<UIComponent> _frozen;
    Clock::TimerId _newTextTimer = 0;
};

} // namespace kestro
