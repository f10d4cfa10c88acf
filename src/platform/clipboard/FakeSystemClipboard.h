#pragma once

#include "SystemClipboard.h"

namespace kestro {

// A clipboard for tests: it keeps the text and counts the copies.
class FakeSystemClipboard : public SystemClipboard {
public:
    void setText(const QString &text) override
    {
        _text = text;
        ++copies;
    }
    QString text() const override { return _text; }

    int copies = 0;

private:
    QString _text;
};

} // namespace kestro
