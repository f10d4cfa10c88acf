#pragma once

#include "PhotoLibrary.h"

namespace kestro {

// A photo library for tests: it keeps the browse's callbacks until the test answers.
class FakePhotoLibrary : public PhotoLibrary {
public:
    bool supported = true;
    int browses = 0;
    Done done;
    Cancelled cancelled;

    bool isSupported() const override { return supported; }
    void browse(Done onDone, Cancelled onCancelled) override
    {
        ++browses;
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
