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
    m_order.clear();
    _newMedia.clear();
    _toLoad.clear();
    m_failedUploads.clear();
    m_failedLoads.clear();
    // Running chains belong to the kest that is dropped: they end here without
    // an event (a listener of the next chain must not take it for its own), and
    // their late answers change nothing.
    m_saving = m_loading = false;
    m_saveLooping = m_loadLooping = false;
    m_saveStory.reset();
    m_loadStory.reset();
    m_loadingUid.clear();
    ++m_generation;
}

void Media::registerAsset(const std::shared_ptr<Asset> &asset)
{
    const QString uid = asset->uid();
    if (!_media.contains(uid))
        m_order.append(uid);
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
    all.reserve(size_t(m_order.size()));
    for (const QString &uid : m_order)
        all.push_back(_media.value(uid));
    return all;
}

Value Media::handler(std::function<void(const Value &)> onAnswer)
{
    auto answered = std::make_shared<bool>(false);
    const Lifetime::Watch watch = m_lifetime.watch();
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
    if (m_saving)
        return; // the running chain takes whatever is queued, and its event ends this call too
    m_saving = true;
    m_saveStory = story;
    m_failedUploads.clear();
    runSave();
}

void Media::runSave()
{
    if (m_saveLooping) {
        m_saveAnswered = true;
        return;
    }
    m_saveLooping = true;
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
        const quint64 generation = m_generation;
        m_saveAnswered = false;
        service.method(CREATE_OPERATION)
            .call({Value(asset), Value(m_saveStory),
                   handler([this, generation, asset](const Value &result) { onUploaded(generation, asset, result); })});
        if (generation != m_generation)
            return; // cleared during the call: the chain is gone
        if (!m_saveAnswered)
            break; // the answer comes later and runs the chain on from there
    }
    m_saveLooping = false;
    if (done)
        finish(Chain::Save, missing);
}

void Media::onUploaded(quint64 generation, const std::shared_ptr<Asset> &asset, const Value &result)
{
    if (generation != m_generation || !m_saving)
        return;
    const bool uploaded = result.isRecord() && !result.get(QStringLiteral("asset")).isNullish();
    if (!uploaded) {
        Logger::Instance().warn(QStringLiteral("asset upload failed: ") + asset->uid());
        m_failedUploads.push_back(asset);
    }
    runSave();
}

void Media::loadMedia(const std::shared_ptr<Story> &story)
{
    if (m_loading) {
        // Join the running chain: it goes on with the story's assets that are
        // neither known, waiting nor on their way.
        if (!story)
            return;
        for (const auto &asset : story->assets()) {
            const QString uid = asset->uid();
            const bool waiting = std::any_of(_toLoad.begin(), _toLoad.end(),
                                             [&uid](const std::shared_ptr<Asset> &a) { return a->uid() == uid; });
            if (!waiting && uid != m_loadingUid && !_media.contains(uid))
                _toLoad.insert(_toLoad.begin(), asset);
        }
        return;
    }
    m_loading = true;
    m_loadStory = story;
    m_failedLoads.clear();
    _toLoad = story ? story->assets() : std::vector<std::shared_ptr<Asset>>();
    runLoad();
}

void Media::runLoad()
{
    if (m_loadLooping) {
        m_loadAnswered = true;
        return;
    }
    m_loadLooping = true;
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
        const quint64 generation = m_generation;
        m_loadingUid = asset->uid();
        m_loadAnswered = false;
        service.method(GET_OPERATION)
            .call({Value(asset), Value(m_loadStory),
                   handler([this, generation, asset](const Value &result) { onDownloaded(generation, asset, result); })});
        if (generation != m_generation)
            return;
        if (!m_loadAnswered)
            break;
    }
    m_loadLooping = false;
    if (done)
        finish(Chain::Load, missing);
}

void Media::onDownloaded(quint64 generation, const std::shared_ptr<Asset> &asset, const Value &result)
{
    if (generation != m_generation || !m_loading)
        return;
    m_loadingUid.clear();
    const auto loaded = result.isRecord() ? result.get(QStringLiteral("asset")).objectAs<Asset>() : nullptr;
    if (loaded) {
        if (loaded->uid().isEmpty())
            loaded->setUid(asset->uid());
        registerAsset(loaded);
    } else {
        Logger::Instance().warn(QStringLiteral("asset download failed: ") + asset->uid());
        m_failedLoads.append(asset->uid());
    }
    runLoad();
}

void Media::finish(Chain chain, bool serviceMissing)
{
    QStringList failed;
    QString type;
    if (chain == Chain::Save) {
        failed = uidsOf(m_failedUploads, false);
        if (serviceMissing)
            failed += uidsOf(_newMedia, true);
        // Failed uploads go back on the queue in the order they were added, so
        // the next save tries them again, newest first as before.
        std::reverse(m_failedUploads.begin(), m_failedUploads.end());
        _newMedia.insert(_newMedia.begin(), m_failedUploads.begin(), m_failedUploads.end());
        m_failedUploads.clear();
        m_saving = false;
        m_saveStory.reset();
        type = MediaEvent::SAVED;
        if (serviceMissing)
            Logger::Instance().error(QStringLiteral("no \"") + CREATE_OPERATION + QStringLiteral("\" operation: assets not uploaded"));
    } else {
        failed = m_failedLoads;
        if (serviceMissing)
            failed += uidsOf(_toLoad, true);
        _toLoad.clear();
        m_failedLoads.clear();
        m_loading = false;
        m_loadStory.reset();
        type = MediaEvent::LOADED;
        if (serviceMissing)
            Logger::Instance().error(QStringLiteral("no \"") + GET_OPERATION + QStringLiteral("\" operation: assets not loaded"));
    }
    MediaEvent event(type, failed, serviceMissing);
    event.data = Value(event.success());
    dispatchEvent(event);
}

} // namespace kestro
