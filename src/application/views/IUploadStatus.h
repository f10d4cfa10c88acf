#pragma once

#include <memory>

namespace kestro {

// What the board reads of the frame uploader: whether a batch of frame
// pictures is still being sent. The board marks a new render ready only while
// the uploader waits, so that the server renders every frame's picture.
//
// The frame uploader implements this and installs itself once it exists; until
// one is installed, nothing uploads and the status reads WAITING.
class IUploadStatus {
public:
    static constexpr int WAITING = 0;
    static constexpr int WORKING = 1;

    virtual ~IUploadStatus() = default;
    virtual int status() const = 0;

    // The installed uploader's status; WAITING when none is installed.
    static int current();
    static void install(std::shared_ptr<IUploadStatus> uploader);
    static const std::shared_ptr<IUploadStatus> &installed();
};

} // namespace kestro
