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

    explicit NativeTextInput(bool multiline) : m_multiline(multiline) {}
    ~NativeTextInput() override = default;

    bool multiline() const { return m_multiline; }

    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;

    virtual void assignFocus() = 0;
    virtual void clearFocus() = 0;
    virtual bool hasFocus() const = 0;
    // Height of the on-screen keyboard in host pixels; 0 while none shows.
    virtual int softKeyboardHeight() const = 0;

    int fontSize() const { return m_fontSize; }
    void setFontSize(int pixels) { update(m_fontSize, pixels); }
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &family) { update(m_fontFamily, family); }
    bool bold() const { return m_bold; }
    void setBold(bool on) { update(m_bold, on); }
    // 0xRRGGBB; higher bits are ignored.
    unsigned color() const { return m_color; }
    void setColor(unsigned rgb) { update(m_color, rgb & 0xFFFFFFu); }
    // 0 means no limit.
    int maxChars() const { return m_maxChars; }
    void setMaxChars(int limit) { update(m_maxChars, qMax(0, limit)); }
    bool editable() const { return m_editable; }
    void setEditable(bool on) { update(m_editable, on); }
    // Hints for on-screen keyboards; a desktop field ignores them.
    bool autoCapitalize() const { return m_autoCapitalize; }
    void setAutoCapitalize(bool on) { update(m_autoCapitalize, on); }
    bool autoCorrect() const { return m_autoCorrect; }
    void setAutoCorrect(bool on) { update(m_autoCorrect, on); }

    QRect viewPort() const { return m_viewPort; }
    void setViewPort(const QRect &rect) { update(m_viewPort, rect); }
    bool visible() const { return m_visible; }
    void setVisible(bool on) { update(m_visible, on); }

    // Takes the field off the host for good; it sends nothing afterwards.
    virtual void dispose() = 0;

protected:
    // Called after any of the plain properties above changed.
    virtual void propertiesChanged() {}
    void send(const char *type);
    // What an edit may leave: the limit applied.
    QString limited(const QString &text) const { return m_maxChars > 0 ? text.left(m_maxChars) : text; }

private:
    template <typename T>
    void update(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        propertiesChanged();
    }

    bool m_multiline;
    int m_fontSize = 24;
    QString m_fontFamily;
    bool m_bold = false;
    unsigned m_color = 0x000000;
    int m_maxChars = 0;
    bool m_editable = true;
    bool m_autoCapitalize = false;
    bool m_autoCorrect = false;
    QRect m_viewPort;
    bool m_visible = true;
};

} // namespace kestro
