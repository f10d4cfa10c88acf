#pragma once

#include "applib/application/views/UIComponent.h"
#include "platform/EventDispatcher.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestro {

class NativeTextInput;

// The text entry of the account screens: a white rounded box drawn in the
// screen with the platform's native single-line field laid over it. The field
// starts with a grey, centred hint; the first focus empties an untouched hint
// and turns the text black and left aligned (bullets for a password). Native
// fields lie above everything drawn, so the field shows only when asked and
// hides whenever its screen closes, fades or puts a dialog over it.
class AccountField : public UIComponent {
public:
    static constexpr quint32 HINT_COLOR = 0x888888;
    static constexpr double HINT_SIZE = 34;
    static constexpr double TEXT_SIZE = 32;
    // The box is drawn this much higher than the height it is given.
    static constexpr double BOX_EXTRA = 5;
    // The text keeps this far from the box's rounded ends.
    static constexpr double TEXT_INSET = 15;

    enum class Kind { Email, Password };

    AccountField(const QString &hint, Kind kind);
    ~AccountField() override;

    // Draws the box (width x height + BOX_EXTRA) and makes the hidden field.
    void build(double width, double height);

    NativeTextInput *input() const { return _input.get(); }
    QString text() const;
    void setText(const QString &text);
    const QString &hint() const { return _hint; }

    // Places the field over the box where the stage shows it (the host shows
    // the stage pixel for pixel), inset from its ends, and shows it; hide()
    // takes it away.
    void show();
    void hide();
    bool isShown() const;
    // Where the field lies over the box, in stage units.
    QRect fieldRect() const;

    // The next focus restyles the field (and empties an untouched hint); it
    // runs once, until armed again.
    void armFocus();
    void disarmFocus();
    bool isFocusArmed() const { return _focusArmed; }

    // Called when the user presses the return key (Go).
    void setCommitHandler(std::function<void()> handler) { _onCommit = std::move(handler); }

    // Releases the native field; the control shows nothing more.
    void release();

private:
    void onFocus();
    static double scale();

    QString _hint;
    Kind _kind;
    std::shared_ptr<NativeTextInput> _input;
    bool _focusArmed = false;
    std::function<void()> _onCommit;
    EventDispatcher::Token _focusToken = 0;
    EventDispatcher::Token _commitToken = 0;
};

} // namespace kestro
