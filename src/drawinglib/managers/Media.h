#pragma once

#include "applib/managers/Manager.h"
#include "drawinglib/application/models/Asset.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class Story;

// The assets of the kest in hand, by uid, and their transfer to and from the
// server: one asset at a time, the last added first, through the service's
// "createAsset" and "getAsset" operations. Each chain ends with a MediaEvent
// that carries its outcome.
class Media : public Manager {
public:
    Media();
    ~Media() override;
    static Media &Instance() { return CreateInstance<Media>(); }

    static inline const QString CREATE_OPERATION = QStringLiteral("createAsset");
    static inline const QString GET_OPERATION = QStringLiteral("getAsset");

    // Empties the registry, the upload queue and the download list.
    void clear();
    // Registers the asset under its uid and queues it for upload.
    void addNewAsset(const std::shared_ptr<Asset> &asset);
    std::shared_ptr<Asset> getAsset(const QString &uid) const;
    // Assets waiting for upload, failed ones of an earlier save included.
    int newMediaCount() const { return int(_newMedia.size()); }
    std::vector<std::shared_ptr<Asset>> getMedia() const;

    // Uploads the waiting assets, then sends "MediaSaved". A call while an
    // upload chain runs joins that chain (one event at its end).
    void saveMedia(const std::shared_ptr<Story> &story);
    // Replaces the download list by the story's assets, downloads them, then
    // sends "MediaLoaded". A call while a download chain runs joins it.
    void loadMedia(const std::shared_ptr<Story> &story);

    bool isSaving() const { return _saving; }
    bool isLoading() const { return _loading; }

private:
    enum class Chain { Save, Load };
    void runSave();
    void runLoad();
    void onUploaded(quint64 generation, const std::shared_ptr<Asset> &asset, const Value &result);
    void onDownloaded(quint64 generation, const std::shared_ptr<Asset> &asset, const Value &result);
    void finish(Chain chain, bool serviceMissing);
    void registerAsset(const std::shared_ptr<Asset> &asset);
    // A handler that passes only the first answer of one call on.
    Value handler(std::function<void(const Value &)> onAnswer);

    QHash<QString, std::shared_ptr<Asset>> _media;
    QStringList _order; // uids in the order first registered, for getMedia
    std::vector<std::shared_ptr<Asset>> _newMedia;
    std::vector<std::shared_ptr<Asset>> _toLoad;

    std::shared_ptr<Story> _saveStory;
    std::shared_ptr<Story> _loadStory;
    // Uploads that failed in this chain, in the order tried; put back on the
    // queue at its end.
    std::vector<std::shared_ptr<Asset>> _failedUploads;
    QStringList _failedLoads;
    QString _loadingUid; // the download waiting for its answer
    bool _saving = false;
    bool _loading = false;
    // While a chain's loop runs on the stack, a synchronous answer only marks
    // that the loop may go on, so a long run of cached answers never recurses.
    bool _saveLooping = false;
    bool _loadLooping = false;
    bool _saveAnswered = false;
    bool _loadAnswered = false;
    // Bumped by clear(): answers to calls made before it belong to the kest
    // that was dropped and change nothing.
    quint64 _generation = 0;
    Lifetime _lifetime;
};

} // namespace kestro
