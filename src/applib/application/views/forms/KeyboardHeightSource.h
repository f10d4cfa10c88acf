#pragma once

namespace kestro {

// Where the text editor learns how tall the on-screen keyboard is, in screen
// pixels (0 while none shows). The app asks the text field, which asks the
// platform's input method; tests give a fake.
class KeyboardHeightSource {
public:
    virtual ~KeyboardHeightSource() = default;
    virtual int keyboardHeight() const = 0;
};

} // namespace kestro
