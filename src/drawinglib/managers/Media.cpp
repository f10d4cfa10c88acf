/*
 * Keeps assets by uid and moves them to and from the service in two independent chains, one for
 * uploads and one for downloads. A chain handles one asset at a time: the run method calls the
 * service, the answer handler records the result and calls the run method again, and finish()
 * reports the end in one event. An answer may come during the call or later, and both ways lead
 * through the same code. The generation number ties answers and loops to the content present when
 * they began.
 */
#include "Media.h"

#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/events/MediaEvent.h"

#include <algorithm>

namespace kestro {

namespace {

QStringList uidsOf(const std::vector<std::shared_ptr<Asset>> &assets, bool newestFirst)
{
    QStringList uids;
    for (const auto &asset : assets)
        uids.append(asset->uid());
    if (newestFirst)
        std::reverse(uids.begin(), uids.end());
    return uids;
}

} // namespace

Media::Media() = default;
Media::~Media() = default;

void Media::clear()
{
    _media.clear();
    _order.clear();
    _newMedia.clear();
    _toLoad.clear();
    _failedUploads.clear();
    _failedLoads.clear();
    // Running chains belong to the kest that is dropped: they end here without
    // an event (a listener of the next chain must not take it for its own), and
    // their late answers change nothing.
    _saving = _loading = false;
    _saveLooping = _loadLooping = false;
    _saveStory.reset();
    _loadStory.reset();
    _loadingUid.clear();
    // Answers and loops that took the old number now stop at their comparison. The looping flags
    // are already reset above, so a loop may return early without touching them.
    ++_generation;
}

void Media::registerAsset(const std::shared_ptr<Asset> &asset)
{
    const QString uid = asset->uid();
    // An asset registered again under a known uid replaces the old one but keeps its place in the
    // order.
    if (!_media.contains(uid))
        _order.append(uid);
    _media.insert(uid, asset);
}

void Media::addNewAsset(const std::shared_ptr<Asset> &asset)
{
    if (!asset)
        return;
    registerAsset(asset);
    _newMedia.push_back(asset);
}

std::shared_ptr<Asset> Media::getAsset(const QString &uid) const
{
    return _media.value(uid);
}

std::vector<std::shared_ptr<Asset>> Media::getMedia() const
{
    std::vector<std::shared_ptr<Asset>> all;
    all.reserve(size_t(_order.size()));
    for (const QString &uid : _order)
        all.push_back(_media.value(uid));
    return all;
}

Value Media::handler(std::function<void(const Value &)> onAnswer)
{
    // The flag is shared so that copies of the callback count as one answer. An expired watch
    // stops the call before onAnswer can use the object it captured.
    auto answered = std::make_shared<bool>(false);
    const Lifetime::Watch watch = _lifetime.watch();
    return Value::callback([answered, watch, onAnswer = std::move(onAnswer)](const ValueList &args) {
        // An operation answers once; a second answer must not move the chain twice.
        if (*answered || watch.expired())
            return;
        *answered = true;
        onAnswer(args.empty() ? Value() : args.front());
    });
}

void Media::saveMedia(const std::shared_ptr<Story> &story)
{
    if (_saving)
        return; // the running chain takes whatever is queued, and its event ends this call too
    _saving = true;
    _saveStory = story;
    _failedUploads.clear();
    runSave();
}

// An answer given during the service call re-enters here while the loop below is still running. It
// then only sets _saveAnswered and the loop takes the next asset, so a hundred immediate answers
// do not nest a hundred calls. A late answer finds no loop running and starts a new one.
void Media::runSave()
{
    if (_saveLooping) {
        _saveAnswered = true;
        return;
    }
    _saveLooping = true;
    bool missing = false;
    bool done = false;
    while (true) {
        if (_newMedia.empty()) {
            done = true;
            break;
        }
        Service &service = Service::Instance();
        if (!service.hasMethod(CREATE_OPERATION)) {
            missing = true;
            done = true;
            break;
        }
        const std::shared_ptr<Asset> asset = _newMedia.back();
        _newMedia.pop_back();
        const quint64 generation = _generation;
        _saveAnswered = false;
        service.method(CREATE_OPERATION)
            .call({Value(asset), Value(_saveStory),
                   handler([this, generation, asset](const Value &result) { onUploaded(generation, asset, result); })});
        if (generation != _generation)
            return; // cleared during the call: the chain is gone
        if (!_saveAnswered)
            break; // the answer comes later and runs the chain on from there
    }
    // When the answer is still to come, _saving stays true, so calls of saveMedia() in between
    // start no second chain.
    _saveLooping = false;
    if (done)
        finish(Chain::Save, missing);
}

void Media::onUploaded(quint64 generation, const std::shared_ptr<Asset> &asset, const Value &result)
{
    if (generation != _generation || !_saving)
        return;
    const bool uploaded = result.isRecord() && !result.get(QStringLiteral("asset")).isNullish();
    if (!uploaded) {
        Logger::Instance().warn(QStringLiteral("asset upload failed: ") + asset->uid());
        // Kept apart from the queue, as putting it back now would make the chain send it again and
        // again.
        _failedUploads.push_back(asset);
    }
    runSave();
}

void Media::loadMedia(const std::shared_ptr<Story> &story)
{
    if (_loading) {
        // Join the running chain: it goes on with the story's assets that are
        // neither known, waiting nor on their way.
        if (!story)
            return;
        for (const auto &asset : story->assets()) {
            const QString uid = asset->uid();
            const bool waiting = std::any_of(_toLoad.begin(), _toLoad.end(),
                                             [&uid](const std::shared_ptr<Asset> &a) { return a->uid() == uid; });
            // Added at the front and taken from the back, a joining asset waits behind those
            // already queued.
            if (!waiting && uid != _loadingUid && !_media.contains(uid))
                _toLoad.insert(_toLoad.begin(), asset);
        }
        return;
    }
    _loading = true;
    _loadStory = story;
    _failedLoads.clear();
    // A new chain asks for the story's assets whether or not they are registered. With no story
    // the list is empty and the chain ends at once with a LOADED event.
    _toLoad = story ? story->assets() : std::vector<std::shared_ptr<Asset>>();
    runLoad();
}

// Works as runSave() does, with _loadAnswered telling an immediate answer from a late one.
void Media::runLoad()
{
    if (_loadLooping) {
        _loadAnswered = true;
        return;
    }
    _loadLooping = true;
    bool missing = false;
    bool done = false;
    while (true) {
        if (_toLoad.empty()) {
            done = true;
            break;
        }
        Service &service = Service::Instance();
        if (!service.hasMethod(GET_OPERATION)) {
            missing = true;
            done = true;
            break;
        }
        const std::shared_ptr<Asset> asset = _toLoad.back();
        _toLoad.pop_back();
        const quint64 generation = _generation;
        // The asset is off the queue but not yet registered, so this uid is what keeps a joining
        // loadMedia() from queuing it again.
        _loadingUid = asset->uid();
        _loadAnswered = false;
        service.method(GET_OPERATION)
            .call({Value(asset), Value(_loadStory),
                   handler([this, generation, asset](const Value &result) { onDownloaded(generation, asset, result); })});
        if (generation != _generation)
            return;
        if (!_loadAnswered)
            break;
    }
    _loadLooping = false;
    if (done)
        finish(Chain::Load, missing);
}

void Media::onDownloaded(quint64 generation, const std::shared_ptr<Asset> &asset, const Value &result)
{
    if (generation != _generation || !_loading)
        return;
    _loadingUid.clear();
    const auto loaded = result.isRecord() ? result.get(QStringLiteral("asset")).objectAs<Asset>() : nullptr;
    if (loaded) {
        // An answer without a uid takes the requested one, so that getAsset() finds it under the
        // uid that was asked for.
        if (loaded->uid().isEmpty())
            loaded->setUid(asset->uid());
        registerAsset(loaded);
    } else {
        Logger::Instance().warn(QStringLiteral("asset download failed: ") + asset->uid());
        _failedLoads.append(asset->uid());
    }
    runLoad();
}

// Copies the failures and resets the chain before dispatching, so a listener can start the next
// save or load from within the event.
void Media::finish(Chain chain, bool serviceMissing)
{
    QStringList failed;
    QString type;
    if (chain == Chain::Save) {
        failed = uidsOf(_failedUploads, false);
        if (serviceMissing)
            failed += uidsOf(_newMedia, true);
        // Failed uploads go back on the queue in the order they were added, so
        // the next save tries them again, newest first as before.
        std::reverse(_failedUploads.begin(), _failedUploads.end());
        // If a, b, c were queued and c and a failed, they stand here as a, c, and the next save
        // starts with c.
        _newMedia.insert(_newMedia.begin(), _failedUploads.begin(), _failedUploads.end());
        _failedUploads.clear();
        _saving = false;
        _saveStory.reset();
        type = MediaEvent::SAVED;
        if (serviceMissing)
            Logger::Instance().error(QStringLiteral("no \"") + CREATE_OPERATION + QStringLiteral("\" operation: assets not uploaded"));
    } else {
        failed = _failedLoads;
        if (serviceMissing)
            failed += uidsOf(_toLoad, true);
        // Unlike uploads, downloads that failed or were not tried are not kept for a later chain.
        _toLoad.clear();
        _failedLoads.clear();
        _loading = false;
        _loadStory.reset();
        type = MediaEvent::LOADED;
        if (serviceMissing)
            Logger::Instance().error(QStringLiteral("no \"") + GET_OPERATION + QStringLiteral("\" operation: assets not loaded"));
    }
    MediaEvent event(type, failed, serviceMissing);
    event.data = Value(event.success());
    dispatchEvent(event);
}

} // namespace kestro
