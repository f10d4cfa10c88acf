#pragma once

#include "CameraCapture.h"

namespace kestro {

// A camera for tests: it keeps the launch's callbacks until the test answers.
class FakeCameraCapture : public CameraCapture {
public:
    bool supported = true;
    int launches = 0;
    Done done;
    Cancelled cancelled;

    bool isSupported() const override { return supported; }
    void launch(Done onDone, Cancelled onCancelled) override
    {
        ++launches;
        done = std::move(onDone);
        cancelled = std::move(onCancelled);
    }
    void deliver(const QByteArray &bytes)
    {
        if (Done answer = std::move(done))
            answer(bytes);
    }
};

} // namespace kestro
