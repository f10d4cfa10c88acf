#pragma once

#include "NativeTextInput.h"

namespace kestro {

// A text entry held in memory: what entries are without a stage host, and the
// stand-in of tests, which act as the user through the simulate* calls.
class FakeTextInput : public NativeTextInput {
public:
    explicit FakeTextInput(bool multiline) : NativeTextInput(multiline) {}

    QString text() const override { return _text; }
    void setText(const QString &text) override { _text = text; }
    void assignFocus() override;
    void clearFocus() override;
    bool hasFocus() const override { return _focus; }
    int softKeyboardHeight() const override { return _keyboardHeight; }
    void dispose() override;
    bool disposed() const { return _disposed; }

    // The user typed: the whole new text, as a native field would hold it
    // (nothing changes in a read-only field; the limit cuts it).
    void simulateTyping(const QString &newText);
    void simulateEnter();
    void simulateUserFocus(bool focused);
    // The on-screen keyboard opened with this height, or closed (0).
    void simulateSoftKeyboard(int heightPixels);

private:
    QString _text;
    bool _focus = false;
    int _keyboardHeight = 0;
    bool _disposed = false;
};

} // namespace kestro
