#pragma once

#include "applib/application/views/modals/Modal.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <memory>

namespace kestro {

class ActionButton;
class KeyboardHeightSource;
class NativeTextInput;
class TextField;

// A full-screen modal for editing one text over the platform's native
// multi-line field: a header with the title and Close, a "Tap to edit" hint,
// and a bar at the bottom with Go and, under a limit, the characters left; the
// bar and the field move above the on-screen keyboard. With a uniqueness
// operation it asks the server, a second after the last keystroke, whether
// the text is taken and says "Already taken". Closing sends one "FormClosed"
// with the trimmed text as value and whether the user confirmed.
class TextEditorForm : public Modal {
public:
    static constexpr quint32 NO_LIMIT = 4294967295u;
    static constexpr int SHOW_FIELD_MS = 300;
    static constexpr int UNIQUE_CHECK_MS = 1000;
    static constexpr int KEYBOARD_RETRY_MS = 100;
    static constexpr double BAR_HEIGHT = 80;

    explicit TextEditorForm(Controller *controller, const QString &text = QString(),
                            const QString &label = QStringLiteral("Text"), const QString &backLabel = QStringLiteral("back"),
                            const QString &buttonLabel = QStringLiteral("Go"), quint32 max = NO_LIMIT);
    ~TextEditorForm() override;

    void setEditable(bool editable) { _editable = editable; }
    bool editable() const { return _editable; }
    // The operation asked whether a text is taken: a function under the
    // service calling convention (name, text, callback, options), or its
    // registered name, looked up on the service when the check runs.
    void setUniqueServiceMethod(const Value &operation) { _uniqueServiceMethod = operation; }
    void setKeyboardHeightSource(std::shared_ptr<KeyboardHeightSource> source) { _keyboardSource = std::move(source); }

    NativeTextInput *textArea() const { return _textArea.get(); }
    UIComponent *tipContainer() const { return _barContainer.get(); }
    TextField *tipLabel() const { return _tipLabel.get(); }
    TextField *maxTextLabel() const { return _maxTextLabel.get(); }
    TextField *statusLabel() const { return _statusLabel.get(); }
    ActionButton *goButton() const { return _goButton.get(); }
    // The text the form would report now.
    QString trimmedText() const;
    bool isCheckPending() const;

    void buildView() override;
    void close() override;
    void dispose() override;

    quint32 textColor = 0xFFFFFF;
    quint32 tipColor;

private:
    void onChange();
    void runUniqueCheck(const QString &name);
    void onUniqueAnswer(const QString &asked, const Value &answer);
    void showStatus();
    void onKeyboardOpen();
    void onKeyboardClose();
    void placeAboveKeyboard(double keyboardHeight);
    void placeAtRest();
    void cancelTimers();
    QRect viewPort(double top, double height) const;
    double formHeight() const { return componentHeight(); }
    double headerHeight() const;

    std::shared_ptr<NativeTextInput> _textArea;
    QString _text;
    QString _label;
    QString _backLabel;
    QString _buttonLabel;
    quint32 _max;
    bool _editable = true;
    Value _uniqueServiceMethod;
    Clock::TimerId _uniqueInterval = 0;
    Clock::TimerId _keyboardRetry = 0;
    Clock::TimerId _showField = 0;
    std::shared_ptr<TextField> _tipLabel;
    std::shared_ptr<UIComponent> _barContainer;
    std::shared_ptr<TextField> _maxTextLabel;
    std::shared_ptr<TextField> _statusLabel;
    std::shared_ptr<ActionButton> _goButton;
    std::shared_ptr<UIComponent> _container;
    std::shared_ptr<KeyboardHeightSource> _keyboardSource;
    EventDispatcher::Token _changeToken = 0;
    EventDispatcher::Token _openToken = 0;
    EventDispatcher::Token _closeToken = 0;
    EventDispatcher::Token _goToken = 0;
};

} // namespace kestro
