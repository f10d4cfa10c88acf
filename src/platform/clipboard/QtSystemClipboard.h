#pragma once

#include "SystemClipboard.h"

namespace kestro {

// The desktop's clipboard through Qt (QClipboard); nothing without a running
// GUI application.
class QtSystemClipboard : public SystemClipboard {
public:
    void setText(const QString &text) override;
    QString text() const override;
};

} // namespace kestro
