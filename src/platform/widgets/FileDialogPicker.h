#pragma once

#include "platform/dialogs/FilePicker.h"

namespace kestro {

// The desktop's open-file dialog, shown without blocking the event loop.
class FileDialogPicker : public FilePicker {
public:
    void open(const QString &title, const QString &filterName, const QStringList &patterns, Chosen chosen) override;
};

} // namespace kestro
