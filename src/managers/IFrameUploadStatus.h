#pragma once

namespace kestro {

// Whether frame pictures are still on their way to the server: what the
// board reads before it marks a new render ready, so that the server renders
// every frame's picture. FrameUploader is the one real source; a screen's
// test gives a fake.
class IFrameUploadStatus {
public:
    static constexpr int WAITING = 0;
    static constexpr int WORKING = 1;

    virtual ~IFrameUploadStatus() = default;
    virtual int status() const = 0;
};

} // namespace kestro
