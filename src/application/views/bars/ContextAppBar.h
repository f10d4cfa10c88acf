#pragma once

#include "applib/application/views/bars/AppBar.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class AppHSlider;
class Component;
class ColorPicker;
class EditorController;
class Group;
class IFramePlayer;
class PropertyPreviewForm;
class SelectView;
class TextEditorForm;
class Tool;
class Tween;

// The editor screen's lower bar: what can be done with what is being edited.
// Its row (leave the edited group, clear it, start a new group, open, group
// or ungroup the selection, then the property buttons of the selection, of
// the sketch tool's next kind or of the page) is built again whenever the
// editing context changes, with a slide out and back in; requests that come
// close together give one slide, and one that comes while a slide runs is
// taken up when the slide ends. The bar hides while the player plays.
//
// A property button opens its control in a sub-bar above the bar (a colour
// picker or a slider), switches a flag, opens the text entry or the picture
// chooser. A control's drag changes the current frame live, unrecorded; its
// release records one linked entry whose old values are those from before
// the drag, and a component's chosen value becomes its kind's default.
//
// Every timer and tween is bound to the bar: disposing it ends them.
class ContextAppBar : public AppBar {
public:
    // The buttons that other code picks as a tap would.
    static inline const QString RETURN_BUTTON = QStringLiteral("Return");
    static inline const QString EDIT_BUTTON = QStringLiteral("Edit");
    static constexpr int BUTTON_EXTRA = 10;
    static constexpr int MAX_BUTTONS = 5;
    static constexpr int BUTTON_WAIT_DELAY = 25;
    static constexpr int BUTTON_SHOW_DELAY = 250;
    static constexpr int PREVIEW_PROPERTY_DELAY = 150;
    // openProperty looks again this often for its property, and gives up after the limit.
    static constexpr int OPEN_PROPERTY_RETRY_MS = 10;
    static constexpr int OPEN_PROPERTY_LIMIT_MS = 2000;

    explicit ContextAppBar(EditorController *editor);
    ~ContextAppBar() override;

    std::shared_ptr<EditorController> editor() const { return _editor.lock(); }

    // ---- the row -------------------------------------------------------------
    // A rebuild request: in place at once when the editing context is the one
    // last slid in, else a slide 25 ms later.
    void buildView() override;
    void showButtons();
    std::shared_ptr<AppButton> buildButton(const QString &name, const QString &helpLabel = QString()) override;
    void updateButtons(AppButton *button = nullptr) override;
    void dispose() override;

    // The distance from the bar's lower edge to its parent's; kept until the
    // bar has a parent to measure against.
    double bottom() const;
    void setBottom(double bottom);

    bool isAnimating() const { return _animating; }
    bool isRebuildPending() const;
    double startPosition() const { return _startPosition; }
    // The side of this bar's square buttons.
    static double buttonSide();

    // ---- property editing ------------------------------------------------------
    void buildPropertyButtons();
    void buildProperties(const std::vector<Value> &entries);
    void updatePropertyButtons();
    // Opens the named property's editor once the row offers it.
    void openProperty(const QString &name);
    Value getValue(const QString &name);
    void updateProperty(const QString &name, const Value &value, bool record);

    const std::vector<Value> &properties() const { return _properties; }
    const std::shared_ptr<AppBar> &propertyBar() const { return _propertyBar; }
    PropertyPreviewForm *propertyPreviewForm() const { return _propertyPreviewForm.get(); }
    TextEditorForm *textEditor() const { return _textEditor.get(); }
    SelectView *mediaSelectView() const { return _mediaSelectView.get(); }
    bool isOpenPropertyPending() const;

protected:
    void animateShowButtons();
    void onToolSelect(Event &event);
    void onComponentSelect(Event &event);
    void onHistoryChange(Event &event);
    void onFrameChanged(Event &event);
    void onFramePlay(Event &event);
    void onFrameStop(Event &event);

    // Property editing (ContextAppBarProperties.cpp).
    std::shared_ptr<AppButton> buildPropertyButton(const Value &entry);
    void buildCanvasButtons();
    void buildProperty(const Value &entry, AppButton *button);
    std::shared_ptr<AppBar> buildPropertyBar(const QString &name);
    void showPropertyBar(AppButton *button);
    void buildColorPicker(const Value &entry);
    void buildSlider(const Value &entry);
    void buildTextEditor(const Value &entry);
    bool pressProperty(AppButton *button);
    Value propertyEntry(const QString &name) const;
    Value getPropertiesForButton() const;
    Value getGroupPropertiesForButton() const;
    std::shared_ptr<Component> target() const;
    void onValueChanging(const QString &name, const Value &value);
    void onValueChangeStart(const QString &name, const Value &value);
    void onValueChangeEnd(const QString &name, const Value &value);
    void onTextEditorClosed(bool status, const QString &value);
    void onMediaSelect(AppButton *button);
    void onMediaItemSelect(const Value &answer);
    void closePreview();
    void stopOpenProperty();

private:
    struct Context {
        std::weak_ptr<Group> group;
        QString groupId;
        QString toolName;
        QString subToolName;
        std::vector<QString> selectedIds;
    };
    Context currentContext() const;
    bool sameContext() const;
    void recordContext();
    void clearRow();
    void placeHidden();
    void slideTo(double bottom);
    void stopSlide();
    void runAction(const QString &name);
    void listenOn(EventDispatcher &source, const QString &type, void (ContextAppBar::*handler)(Event &),
                  std::vector<EventDispatcher::Token> &into);
    void applyPendingBottom();
    // Ends the timers and tweens and takes the listeners back.
    void release();
    double parentHeight() const;
    Lifetime::Watch alive() const { return _lifetime.watch(); }

    std::weak_ptr<EditorController> _editor;
    std::weak_ptr<IFramePlayer> _player;
    std::vector<EventDispatcher::Token> _editorTokens;
    std::vector<EventDispatcher::Token> _playerTokens;
    EventDispatcher::Token _addedToken = 0;
    Lifetime _lifetime;
    bool _disposed = false;

    bool _hasContext = false;
    Context _last;
    bool _animating = false;
    bool _replayRequest = false;
    Clock::TimerId _animateShowButtonsInterval = 0;
    Clock::TimerId _showTimer = 0;
    Clock::TimerId _restTimer = 0;
    std::shared_ptr<Tween> _slide;
    double _startPosition = 0;
    bool _bottomPending = false;
    double _pendingBottom = 0;

    std::shared_ptr<AppButton> _returnButton;
    std::shared_ptr<AppButton> _redrawButton;
    std::shared_ptr<AppButton> _newButton;
    std::shared_ptr<AppButton> _editButton;
    std::shared_ptr<AppButton> _ungroupButton;
    std::shared_ptr<AppButton> _groupButton;

    // Property state of the current row.
    std::vector<Value> _properties;
    std::shared_ptr<Component> _component;
    QString _toolName;
    Value _startValues = Value::record();
    std::shared_ptr<AppBar> _propertyBar;
    // Whether the property sub-bar was shown when the current press began.
    bool _propertyBarWasShown = false;
    QString _mediaPropertyName;
    std::shared_ptr<SelectView> _mediaSelectView;
    std::shared_ptr<TextEditorForm> _textEditor;
    std::shared_ptr<PropertyPreviewForm> _propertyPreviewForm;
    Clock::TimerId _previewTimer = 0;
    Clock::TimerId _openPropertyTimer = 0;
};

} // namespace kestro
