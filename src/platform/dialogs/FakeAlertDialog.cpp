/*
 * Stores requests in the order they came, so an index into shown() keeps naming the same dialog,
 * and press() plays the user's answer.
 */
#include "FakeAlertDialog.h"

namespace kestro {

bool FakeAlertDialog::show(const QString &title, const QString &message, const QString &firstLabel,
                           const Value &firstCallback, const QString &secondLabel, const Value &secondCallback)
{
    _shown.push_back(Shown{title, message, firstLabel, firstCallback, secondLabel, secondCallback, false});
    return true;
}

bool FakeAlertDialog::press(int button, int index)
{
    if (index < 0)
        index = int(_shown.size()) - 1;
    if (index < 0 || index >= int(_shown.size()))
        return false;
    Shown &dialog = _shown[size_t(index)];
    if (dialog.answered || (button != 1 && button != 2) || (button == 2 && dialog.secondLabel.isEmpty()))
        return false;
    // Marked first and the callback copied, because the callback may press again or show another
    // dialog, which can move the vector's elements and leave the reference dangling.
    dialog.answered = true;
    const Value callback = button == 1 ? dialog.firstCallback : dialog.secondCallback;
    if (callback.isFunction())
        callback.call();
    return true;
}

} // namespace kestro
