#pragma once

#include "IFrameUploadStatus.h"

#include "applib/managers/Manager.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class Frame;

// Sends the pictures of a kest's frames to the server, one request at a time
// within a batch, and lives for the whole run: the later frames of a
// published kest are still sent while the user is on the board, and after a
// sign-out (with whatever session token there is by then).
//
// A batch handed over while another is being sent starts at once; the
// frames the other has not sent yet are kept and sent after it, oldest batch
// first, so that no frame picture is dropped. An answer only ever counts for
// the batch whose request it answers. `status` reads WORKING while any frame
// is waiting or on its way, so the board marks a render ready only once every
// picture has been answered.
class FrameUploader : public Manager, public IFrameUploadStatus {
public:

    struct Job {
        QImage bitmap;                // the frame's picture, encoded when its turn comes
        std::shared_ptr<Frame> frame; // its position is the address; its image the JPEG
        QString storyID;
    };
    // Called once, after the batch's last answer, with how many of its
    // pictures the server did not take.
    using Callback = std::function<void(int failed)>;

    FrameUploader();
    ~FrameUploader() override;
    static FrameUploader &Instance() { return CreateInstance<FrameUploader>(); }

    void upload(std::vector<Job> jobs, Callback callback);
    int status() const override { return _batches.empty() ? WAITING : WORKING; }

    // Batches with frames waiting or on their way, the one being sent included.
    int pendingBatches() const { return int(_batches.size()); }

private:
    struct Batch {
        quint64 generation = 0;
        std::vector<Job> jobs;
        size_t frameNumber = 0; // the job sent or to send next
        bool inFlight = false;
        int failed = 0;
        Callback callback;
    };

    void send(const std::shared_ptr<Batch> &batch);
    void onAnswer(quint64 generation, size_t index, bool failed);
    // With no batch being sent, the oldest one that can go on goes on.
    void resume();
    std::shared_ptr<Batch> find(quint64 generation) const;

    // Oldest first; the batch being sent is `_current`.
    std::vector<std::shared_ptr<Batch>> _batches;
    std::shared_ptr<Batch> _current;
    quint64 _generation = 0;
    Lifetime _lifetime;
};

} // namespace kestro
