#pragma once

#include "KeyboardHeightSource.h"

#include <memory>

namespace kestro {

class NativeTextInput;

// The text field's own report of the keyboard it brought up (through the platform input method).
class TextInputKeyboardHeight : public KeyboardHeightSource {
public:
    explicit TextInputKeyboardHeight(std::weak_ptr<NativeTextInput> input) : _input(std::move(input)) {}
    int keyboardHeight() const override;

private:
    std::weak_ptr<NativeTextInput> _input;
};

} // namespace kestro
