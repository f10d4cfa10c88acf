#pragma once

#include "AlertDialog.h"

#include <vector>

namespace kestro {

// An alert dialog for tests: it keeps every request and presses a button on
// demand, as a user would.
class FakeAlertDialog : public AlertDialog {
public:
    struct Shown {
        QString title;
        QString message;
        QString firstLabel;
        Value firstCallback;
        QString secondLabel;
        Value secondCallback;
        bool answered = false;
    };

    bool show(const QString &title, const QString &message, const QString &firstLabel, const Value &firstCallback,
              const QString &secondLabel, const Value &secondCallback) override;

    const std::vector<Shown> &shown() const { return _shown; }
    // Presses button 1 or 2 of a dialog (the last one by default); false when
    // there is no such dialog or button, or it was answered already.
    bool press(int button, int index = -1);

private:
    std::vector<Shown> _shown;
};

} // namespace kestro
