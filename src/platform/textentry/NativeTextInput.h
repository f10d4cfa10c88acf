#pragma once

#include "platform/EventDispatcher.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace kestro {

// A native text field over the display: one line or many, placed in host
// pixels (callers translate logical units with the configuration's scale).
// It sends "change" after each edit by the user (not after setText), "commit"
// when the user presses Enter in a single-line field, "focusIn"/"focusOut",
// and "softKeyboardActivate"/"softKeyboardDeactivate" when the platform's
// on-screen keyboard opens or closes (never on a desktop without one). Events
// carry the current text as data.
class NativeTextInput : public EventDispatcher {
public:
    static constexpr const char *CHANGE = "change";
    static constexpr const char *COMMIT = "commit";
    static constexpr const char *FOCUS_IN = "focusIn";
    static constexpr const char *FOCUS_OUT = "focusOut";
    static constexpr const char *SOFT_KEYBOARD_ACTIVATE = "softKeyboardActivate";
    static constexpr const char *SOFT_KEYBOARD_DEACTIVATE = "softKeyboardDeactivate";

    // Makes the entries: the stage host installs one that places real fields
    // over itself; without a host, entries live in memory only.
    using Factory = std::function<std::shared_ptr<NativeTextInput>(bool multiline)>;
    static std::shared_ptr<NativeTextInput> create(bool multiline);
    static void setFactory(Factory factory);

    enum class Align { Left, Center, Right };
    // The on-screen keyboard asked for; a desktop field takes it as an input hint only.
    enum class Keyboard { Default, Email };

    explicit NativeTextInput(bool multiline) : _multiline(multiline) {}
    ~NativeTextInput() override = default;

    bool multiline() const { return _multiline; }

    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;

    virtual void assignFocus() = 0;
    virtual void clearFocus() = 0;
    virtual bool hasFocus() const = 0;
    // Height of the on-screen keyboard in host pixels; 0 while none shows.
    virtual int softKeyboardHeight() const = 0;

    int fontSize() const { return _fontSize; }
    void setFontSize(int pixels) { update(_fontSize, pixels); }
    QString fontFamily() const { return _fontFamily; }
    void setFontFamily(const QString &family) { update(_fontFamily, family); }
    bool bold() const { return _bold; }
    void setBold(bool on) { update(_bold, on); }
    // 0xRRGGBB; higher bits are ignored.
    unsigned color() const { return _color; }
    void setColor(unsigned rgb) { update(_color, rgb & 0xFFFFFFu); }
    // 0 means no limit.
    int maxChars() const { return _maxChars; }
    void setMaxChars(int limit) { update(_maxChars, qMax(0, limit)); }
    bool editable() const { return _editable; }
    void setEditable(bool on) { update(_editable, on); }
    // Hints for on-screen keyboards; a desktop field ignores them.
    bool autoCapitalize() const { return _autoCapitalize; }
    void setAutoCapitalize(bool on) { update(_autoCapitalize, on); }
    bool autoCorrect() const { return _autoCorrect; }
    void setAutoCorrect(bool on) { update(_autoCorrect, on); }
    Keyboard keyboard() const { return _keyboard; }
    void setKeyboard(Keyboard kind) { update(_keyboard, kind); }
    // The label of an on-screen keyboard's return key ("Go"); empty: the platform's own.
    QString returnKeyLabel() const { return _returnKeyLabel; }
    void setReturnKeyLabel(const QString &label) { update(_returnKeyLabel, label); }

    Align align() const { return _align; }
    void setAlign(Align align) { update(_align, align); }
    // Shows every character as a bullet (passwords); the text itself is kept as typed.
    bool displayAsPassword() const { return _displayAsPassword; }
    void setDisplayAsPassword(bool on) { update(_displayAsPassword, on); }

    QRect viewPort() const { return _viewPort; }
    void setViewPort(const QRect &rect) { update(_viewPort, rect); }
    bool visible() const { return _visible; }
    void setVisible(bool on) { update(_visible, on); }

    // Takes the field off the host for good; it sends nothing afterwards.
    virtual void dispose() = 0;

protected:
    // Called after any of the plain properties above changed.
    virtual void propertiesChanged() {}
    void send(const char *type);
    // What an edit may leave: the limit applied.
    QString limited(const QString &text) const { return _maxChars > 0 ? text.left(_maxChars) : text; }

private:
    template <typename T>
    void update(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        propertiesChanged();
    }

    bool _multiline;
    int _fontSize = 24;
    QString _fontFamily;
    bool _bold = false;
    unsigned _color = 0x000000;
    int _maxChars = 0;
    bool _editable = true;
    bool _autoCapitalize = false;
    bool _autoCorrect = false;
    Keyboard _keyboard = Keyboard::Default;
    QString _returnKeyLabel;
    Align _align = Align::Left;
    bool _displayAsPassword = false;
    QRect _viewPort;
    bool _visible = true;
};

} // namespace kestro
