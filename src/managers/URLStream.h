#pragma once

#include "platform/ValueObject.h"

#include <QString>

#include <functional>

namespace kestro {

// The stream that the GIF stream's start function is handed: closing it
// stops the download, after which the operation answers nothing.
class URLStream : public ValueObject {
public:
    QString className() const override { return QStringLiteral("kestro::URLStream"); }
    bool isOpen() const { return bool(_stop) && !_closed; }
    void close()
    {
        if (_closed)
            return;
        _closed = true;
        stoppedByCaller = true;
        if (_stop)
            _stop();
    }
    // What stops the download once it runs.
    void attach(std::function<void()> stop) { _stop = std::move(stop); }
    // The download has ended by itself.
    void finish() { _closed = true; }

    bool stoppedByCaller = false;

private:
    std::function<void()> _stop;
    bool _closed = false;
};

} // namespace kestro
