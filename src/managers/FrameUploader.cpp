#include "FrameUploader.h"

#include "KestroService.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "applib/utilities/JpegWriter.h"
#include "drawinglib/application/models/Frame.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

int renderQuality()
{
    const double quality = Configuration::Instance().getProperty(QStringLiteral("RenderQuality")).toNumber();
    return std::isfinite(quality) ? int(quality) : 80;
}

// Whether an answer of updateFrame means the server has the picture. The
// operation answers alike whatever happened, so the reply's own status says
// it: a transport failure is 0, a refusal 400 and up. An answer given before
// the request could have gone out means nothing was sent.
bool uploadFailed(const Value &result, bool answeredBeforeSent)
{
    if (answeredBeforeSent)
        return true;
    if (result.isRecord() && result.get(QStringLiteral("status")).isBool() &&
        !result.get(QStringLiteral("status")).toBool())
        return true;
    const int status = Service::answeringStatus();
    return status == 0 || status >= 300;
}

} // namespace

FrameUploader::FrameUploader() = default;
FrameUploader::~FrameUploader() = default;

void FrameUploader::upload(std::vector<Job> jobs, Callback callback)
{
    if (jobs.empty()) {
        if (callback)
            callback(0);
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->generation = ++_generation;
    batch->jobs = std::move(jobs);
    batch->callback = std::move(callback);
    // The batch being sent, if any, keeps its place in the list and goes on
    // after this one.
    _batches.push_back(batch);
    _current = batch;
    send(batch);
}

std::shared_ptr<FrameUploader::Batch> FrameUploader::find(quint64 generation) const
{
    for (const auto &batch : _batches)
        if (batch->generation == generation)
            return batch;
    return nullptr;
}

void FrameUploader::send(const std::shared_ptr<Batch> &batch)
{
    const size_t index = batch->frameNumber;
    Job &job = batch->jobs[index];
    const QByteArray jpeg = JpegWriter::write(job.bitmap, renderQuality());
    // Only the encoded form is needed from here on.
    job.bitmap = QImage();
    Logger::Instance().info(QStringLiteral("Frame %1 Generated.").arg(index));
    if (job.frame)
        job.frame->setImage(jpeg);
    batch->inFlight = true;

    const quint64 generation = batch->generation;
    const Lifetime::Watch alive = _lifetime.watch();
    auto sending = std::make_shared<bool>(true);
    auto early = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    const Value answer = Value::callback([this, alive, generation, index, sending, early, answered](const ValueList &a) {
        if (alive.expired() || *answered)
            return;
        *answered = true;
        if (*sending) {
            *early = true;
            return;
        }
        onAnswer(generation, index, uploadFailed(a.empty() ? Value() : a.front(), false));
    });
    const Value operation = KestroService::Instance().operation(QStringLiteral("updateFrame"));
    if (job.frame && !jpeg.isEmpty() && operation.isFunction())
        Service::Instance().call(operation, {Value(job.storyID), Value(job.frame), answer});
    else
        *answered = *early = true;
    *sending = false;
    if (*early)
        onAnswer(generation, index, true);
}

void FrameUploader::onAnswer(quint64 generation, size_t index, bool failed)
{
    const std::shared_ptr<Batch> batch = find(generation);
    if (!batch || !batch->inFlight || batch->frameNumber != index)
        return;
    batch->inFlight = false;
    Logger::Instance().info(QStringLiteral("Frame Image Saved."));
    if (failed) {
        ++batch->failed;
        const Job &job = batch->jobs[index];
        Logger::Instance().warn(QStringLiteral("the picture of frame %1 of kest %2 was not saved")
                                    .arg(job.frame ? job.frame->position() : -1)
                                    .arg(job.storyID));
    }
    ++batch->frameNumber;
    if (batch->frameNumber < batch->jobs.size()) {
        // A batch that another has replaced waits until it is its turn again.
        if (batch == _current)
            send(batch);
        else if (!_current)
            resume();
        return;
    }
    Logger::Instance().info(QStringLiteral("Frames Uploaded."));
    _batches.erase(std::find(_batches.begin(), _batches.end(), batch));
    if (batch == _current)
        _current.reset();
    // The status is already WAITING here when nothing else is left; the
    // callback may hand over the next batch at once.
    if (batch->callback)
        batch->callback(batch->failed);
    if (!_current)
        resume();
}

void FrameUploader::resume()
{
    for (const auto &batch : _batches) {
        if (batch->inFlight)
            continue; // its answer is still to come and moves it on
        _current = batch;
        send(batch);
        return;
    }
}

} // namespace kestro
