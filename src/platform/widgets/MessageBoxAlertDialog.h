#pragma once

#include "platform/dialogs/AlertDialog.h"

namespace kestro {

// Alerts as window-modal message boxes, opened without a nested event loop so
// that nothing waits on them (and headless runs never hang).
class MessageBoxAlertDialog : public AlertDialog {
public:
    bool show(const QString &title, const QString &message, const QString &firstLabel, const Value &firstCallback,
              const QString &secondLabel, const Value &secondCallback) override;
};

} // namespace kestro
