/*
 * Reads the soft keyboard's height, giving 0 once the input is gone.
 */
#include "TextInputKeyboardHeight.h"

#include "platform/textentry/NativeTextInput.h"

namespace kestro {

int TextInputKeyboardHeight::keyboardHeight() const
{
    const auto input = _input.lock();
    return input ? input->softKeyboardHeight() : 0;
}

} // namespace kestro
