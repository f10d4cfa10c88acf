#include "FakeTextInput.h"

namespace kestro {

void FakeTextInput::assignFocus()
{
    simulateUserFocus(true);
}

void FakeTextInput::clearFocus()
{
    simulateUserFocus(false);
}

void FakeTextInput::dispose()
{
    m_focus = false;
    m_disposed = true;
    removeAllEventListeners();
}

void FakeTextInput::simulateTyping(const QString &newText)
{
    if (m_disposed || !editable())
        return;
    const QString next = limited(newText);
    if (next == m_text)
        return;
    m_text = next;
    send(CHANGE);
}

void FakeTextInput::simulateEnter()
{
    if (m_disposed)
        return;
    if (multiline())
        simulateTyping(m_text + QLatin1Char('\n'));
    else
        send(COMMIT);
}

void FakeTextInput::simulateUserFocus(bool focused)
{
    if (m_disposed || m_focus == focused)
        return;
    m_focus = focused;
    send(focused ? FOCUS_IN : FOCUS_OUT);
}

void FakeTextInput::simulateSoftKeyboard(int heightPixels)
{
    if (m_disposed)
        return;
    const bool wasOpen = m_keyboardHeight > 0;
    m_keyboardHeight = qMax(0, heightPixels);
    if (!wasOpen && m_keyboardHeight > 0)
        send(SOFT_KEYBOARD_ACTIVATE);
    else if (wasOpen && m_keyboardHeight == 0)
        send(SOFT_KEYBOARD_DEACTIVATE);
}

} // namespace kestro
