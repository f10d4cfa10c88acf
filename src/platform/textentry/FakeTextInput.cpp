/*
 * Plays the user of a text field held in memory: a simulated act updates the stored state first
 * and then sends its event, so a listener reads the new value. Once the field is disposed, the
 * simulate calls do nothing.
 */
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
    // Cleared directly, so disposal sends no focusOut.
    _focus = false;
    _disposed = true;
    removeAllEventListeners();
}

void FakeTextInput::simulateTyping(const QString &newText)
{
    if (_disposed || !editable())
        return;
    const QString next = limited(newText);
    if (next == _text)
        return;
    _text = next;
    send(CHANGE);
}

void FakeTextInput::simulateEnter()
{
    if (_disposed)
        return;
    // Typing the newline keeps the limit and read-only rules: "hello" with a limit of 5 stays as
    // it is and sends nothing.
    if (multiline())
        simulateTyping(_text + QLatin1Char('\n'));
    else
        send(COMMIT);
}

void FakeTextInput::simulateUserFocus(bool focused)
{
    if (_disposed || _focus == focused)
        return;
    _focus = focused;
    send(focused ? FOCUS_IN : FOCUS_OUT);
}

void FakeTextInput::simulateSoftKeyboard(int heightPixels)
{
    if (_disposed)
        return;
    const bool wasOpen = _keyboardHeight > 0;
    _keyboardHeight = qMax(0, heightPixels);
    // A height going from 300 to 200 sends nothing; the events mark opening and closing.
    if (!wasOpen && _keyboardHeight > 0)
        send(SOFT_KEYBOARD_ACTIVATE);
    else if (wasOpen && _keyboardHeight == 0)
        send(SOFT_KEYBOARD_DEACTIVATE);
}

} // namespace kestro
