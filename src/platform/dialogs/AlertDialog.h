#pragma once

#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

// The device's alert dialog: a title, a message and one or two buttons, each
// with a callback run without arguments when it is pressed. show() returns at
// once; the dialog answers later.
class AlertDialog {
public:
    virtual ~AlertDialog() = default;

    // No second button when secondLabel is empty. Returns false when no dialog
    // could be shown (no widget application).
    virtual bool show(const QString &title, const QString &message, const QString &firstLabel, const Value &firstCallback,
                      const QString &secondLabel, const Value &secondCallback) = 0;

    // The dialog the app installed (its message boxes, or a test's fake); until
    // then, one that shows nothing and answers false.
    static AlertDialog &instance();
    static AlertDialog &install(std::unique_ptr<AlertDialog> dialog);
};

} // namespace kestro
