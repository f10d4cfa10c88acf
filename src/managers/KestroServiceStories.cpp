/*
 * Loads, creates, saves and deletes stories, together with their frames and assets. Operations
 * enter through the table, and their requests end in reply handlers that turn JSON into records,
 * keep some of them in the shared Cache and answer the callback. Stories that are loaded singly or
 * as a list pass through buildLoadedStory, which also keeps the last render of each for getRender.
 * Saving a story and loading its frames take a second stage: they wait for an event from the
 * shared Media object before they answer, so the listener must be in place before the media work
 * starts.
 */
#include "KestroService.h"

#include "CallArguments.h"
#include "ReplyRecords.h"
#include "application/models/Render.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/events/MediaEvent.h"
#include "drawinglib/managers/Media.h"
#include "platform/json/JsonWriter.h"

namespace kestro {

const std::vector<KestroService::Registered> &KestroService::storyOperations()
{
    using A = const CallArguments &;
    // The indexes follow each method's parameter order and must change with it. Story, frame and
    // asset arguments are fetched as typed objects, and the methods check these for null where
    // they need them.
    static const std::vector<Registered> rows = {
        {QStringLiteral("createStory"), [](KestroService &s, A a) { s.createStory(a.object<Story>(0), a[1], a[2]); }},
        {QStringLiteral("getStory"), [](KestroService &s, A a) { s.getStory(a.text(0), a[1], a[2]); }},
        {QStringLiteral("updateStory"), [](KestroService &s, A a) { s.updateStory(a.object<Story>(0), a[1], a[2]); }},
        {QStringLiteral("deleteStory"), [](KestroService &s, A a) { s.deleteStory(a.text(0), a[1], a[2]); }},
        {QStringLiteral("getFrames"), [](KestroService &s, A a) { s.getFrames(a.object<Story>(0), a[1], a[2]); }},
        {QStringLiteral("updateFrame"),
         [](KestroService &s, A a) { s.updateFrame(a.text(0), a.object<Frame>(1), a[2], a[3]); }},
        {QStringLiteral("getStories"),
         [](KestroService &s, A a) {
             // The user id may be left out altogether: then the callback comes first.
             if (a[0].isFunction())
                 s.getStories(QString(), a[0], a[1]);
             else
                 s.getStories(a.text(0), a[1], a[2]);
         }},
        {QStringLiteral("createAsset"),
         [](KestroService &s, A a) { s.createAsset(a.object<Asset>(0), a.object<Story>(1), a[2], a[3]); }},
        {QStringLiteral("getAsset"),
         [](KestroService &s, A a) { s.getAsset(a.object<Asset>(0), a.object<Story>(1), a[2], a[3]); }},
    };
    return rows;
}

std::shared_ptr<Story> KestroService::buildLoadedStory(const Value &parsed)
{
    // One reply can fill two caches: the story under its id and the render nested in it under its
    // uid. Records without a key are not stored. The story is returned even then, so a caller that
    // needs an id has to check it, as getStory does.
    auto story = ReplyRecords::build<Story>(parsed);
    if (auto render = Render::fromObject(parsed.get(QStringLiteral("last_render"))); render && !render->uid().isEmpty())
        Cache::Instance().setItem(QStringLiteral("Render"), render->uid(), Value(render));
    if (!story->id().isEmpty())
        Cache::Instance().setItem(QStringLiteral("Story"), story->id(), Value(story));
    return story;
}

void KestroService::dropParentStory(const std::shared_ptr<Story> &story)
{
    // The cached parent dates from before this child was created. Once it is removed, the next
    // getStory for the parent asks the server again.
    if (!story->parentID().isEmpty())
        Cache::Instance().removeItem(QStringLiteral("Story"), story->parentID());
}

void KestroService::createStory(const std::shared_ptr<Story> &story, const Value &callback, const Value &options)
{
    if (!story) {
        fail(callback, options);
        return;
    }
    const QString parent = story->parentID();
    // A story without a parent sends an explicit null, not an empty id.
    const Value fields = Value::record({
        {QStringLiteral("story[parent_id]"), parent.isEmpty() ? Value::null() : Value(parent)},
        {QStringLiteral("story[width]"), story->width()},
        {QStringLiteral("story[height]"), story->height()},
    });
    formCall("POST", _serviceURL + QStringLiteral("/stories"), fields, callback, options, [this](const Value &parsed) {
        auto created = ReplyRecords::build<Story>(parsed);
        // Checked before the caches are touched, so a reply without an id leaves them as they
        // were.
        if (created->id().isEmpty())
            return Value();
        clearRenderCache(Render::fromObject(parsed.get(QStringLiteral("last_render"))));
        Cache::Instance().setItem(QStringLiteral("Story"), created->id(), Value(created));
        dropParentStory(created);
        Logger::Instance().info(QStringLiteral("story ") + created->id() + QStringLiteral(" created."));
        return Value::record({{QStringLiteral("story"), Value(created)}});
    });
}

void KestroService::getStory(const QString &id, const Value &callback, const Value &options)
{
    // The force option skips the lookup but not the storing: the fresh story replaces the cached
    // one. A hit is answered with a copy, which keeps the caller's edits out of the cache.
    if (!(options.isRecord() && options.get(QStringLiteral("force")).toBool())) {
        const auto cached = Cache::Instance().getItem(QStringLiteral("Story"), id).objectAs<Story>();
        if (cached) {
            succeed(callback, Value::record({{QStringLiteral("story"), Value(cached->copyAs<Story>())}}), options);
            return;
        }
    }
    formCall("GET", storyPath(id), Value(), callback, options, [this](const Value &parsed) {
        auto story = buildLoadedStory(parsed);
        if (story->id().isEmpty())
            return Value();
        return Value::record({{QStringLiteral("story"), Value(story)}});
    });
}

void KestroService::updateStory(const std::shared_ptr<Story> &story, const Value &callback, const Value &options)
{
    if (!story) {
        fail(callback, options);
        return;
    }
    Value fields = Value::record();
    const Value assets = story->getProperty(QStringLiteral("assets"));
    int n = 0;
    // Keys count up from 10000, so the first two assets become story[assets][10000] and
    // story[assets][10001]. With five digits throughout, the keys sort the same as text and as
    // numbers, up to 99999. Elements that are no records are passed over and leave no gap, because
    // n moves only when a field is set.
    for (int i = 0; assets.isList() && i < assets.size(); ++i) {
        const Value asset = assets.at(i);
        if (asset.isRecord())
            fields.set(QStringLiteral("story[assets][%1]").arg(10000 + n++), asset.get(QStringLiteral("uid")));
    }
    // Frames have their own count, again from 10000, and each is sent as its JSON text.
    int f = 0;
    for (const auto &frame : story->frames())
        fields.set(QStringLiteral("story[frames][%1]").arg(10000 + f++), frame->serialize(QStringLiteral("json")));

    const Lifetime::Watch watch = _lifetime.watch();
    // The handler runs whether or not the story was saved. It completes the options at once, while
    // the callback waits until the media are done as well.
    formSend("PUT", storyPath(story->id()), fields, [this, watch, story, callback, options](bool saved) {
        complete(options);
        clearRenderCache(Render::fromObject(story->getProperty(QStringLiteral("last_render"))));
        Media &media = Media::Instance();
        // The listener has to know its own token, but that exists only after addEventListener
        // returns. Both sides share this holder, which is filled in before saveMedia can set off
        // the event.
        auto token = std::make_shared<EventDispatcher::Token>(0);
        *token = media.addEventListener(MediaEvent::SAVED, [watch, token, story, callback, saved](Event &event) {
            if (watch.expired())
                return;
            // Media is shared by all saves, so the listener takes itself off after one event;
            // otherwise the next save would answer this callback again.
            Media::Instance().removeEventListener(*token);
            // The cast gives null for an event of another class, and the list of failed assets
            // then stays empty.
            const auto *media = event.as<MediaEvent>();
            Value failed = Value::list();
            if (media) {
                for (const QString &uid : media->failed)
                    failed.push(uid);
            }
            // The outcome travels with the story, so a save can stop when
            // the server kept nothing.
            answer(callback, Value::record({{QStringLiteral("story"), Value(story)},
                                            {QStringLiteral("status"), saved},
                                            {QStringLiteral("failedAssets"), failed}}));
        });
        // A story that was not saved is logged, but its media are still sent; the callback learns
        // of it through the status field.
        if (!saved)
            Logger::Instance().warn(QStringLiteral("story ") + story->id() + QStringLiteral(" could not be saved"));
        media.saveMedia(story);
    });
}

void KestroService::deleteStory(const QString &id, const Value &callback, const Value &options)
{
    // The outcome is not looked at: the callback gets an empty record whether or not the server
    // deleted the story.
    formSend("DELETE", storyPath(id), Value(), [callback, options](bool) {
        succeed(callback, Value::record(), options);
    });
}

void KestroService::getFrames(const std::shared_ptr<Story> &story, const Value &callback, const Value &options)
{
    const Lifetime::Watch watch = _lifetime.watch();
    send("GET", story ? subPath(storyPath(story->id()), QStringLiteral("/frames")) : QString(), Value(),
         whenRecord(callback, options, [watch, story, callback, options](const Value &parsed, const Value &) {
             const Value results = ReplyRecords::results(parsed);
             std::vector<std::shared_ptr<Frame>> frames;
             for (int i = 0; i < results.size(); ++i) {
                 const Value element = results.at(i);
                 // Positions count from 1 in the order of the reply, so three results become
                 // frames 1, 2 and 3. updateFrame later uses the position to address a frame.
                 auto frame = std::make_shared<Frame>(int(frames.size()) + 1);
                 frame->setId(element.get(QStringLiteral("id")));
                 // The content may come as text or as JSON already parsed. Frame::build is given
                 // text, so parsed content is written back to JSON first; a frame without content
                 // is kept unbuilt, which leaves the positions of the others unchanged.
                 Value content = element.get(QStringLiteral("content"));
                 if (content.isRecord() || content.isList())
                     content = JsonWriter::write(content);
                 if (!content.isNullish())
                     frame->build(content.toString(), QStringLiteral("json"));
                 frames.push_back(frame);
             }
             // The frames must be in the story before loadMedia is handed it below.
             story->setFrames(std::move(frames));

             // The pictures of the kest come next; the answer waits for them.
             Media &media = Media::Instance();
             auto token = std::make_shared<EventDispatcher::Token>(0);
             *token = media.addEventListener(MediaEvent::LOADED, [watch, token, story, callback, options](Event &) {
                 if (watch.expired())
                     return;
                 // One load, one answer: without this, a later LOADED event would call the
                 // callback again.
                 Media::Instance().removeEventListener(*token);
                 succeed(callback, Value::record({{QStringLiteral("story"), Value(story)}}), options);
             });
             // Clearing comes before loading, as the other order would clear what was just asked
             // for.
             media.clear();
             media.loadMedia(story);
         }));
}

void KestroService::updateFrame(const QString &storyID, const std::shared_ptr<Frame> &frame, const Value &callback,
                                const Value &options)
{
    // Made before the request because the answer does not depend on the reply; a missing frame is
    // answered as null.
    const Value result = Value::record({{QStringLiteral("frame"), frame ? Value(frame) : Value::null()}});
    // Answered alike whatever the outcome: the uploader goes on with the next frame.
    formSend("PUT", frame ? framePath(storyID, frame->position()) : QString(), Value(),
             [callback, options, result](bool) { succeed(callback, result, options); },
             Upload{QStringLiteral("frame[image]"), frame ? frame->image() : QByteArray()});
}

void KestroService::getStories(const QString &userID, const Value &callback, const Value &options)
{
    defaultPer(options);
    // Only a null id selects the general list, which is what the table passes when the user id is
    // left out. An empty id that is not null still goes to the user's address.
    const QString address = userID.isNull() ? _serviceURL + QStringLiteral("/stories")
                                            : subPath(userPath(userID), QStringLiteral("/stories"));
    // The options serve twice, as the fields of the request and as the options of the answer.
    formCall("GET", address, options, callback, options, [this](const Value &parsed) {
        // A reply without a list gives an empty list here, so the callback gets no stories and not
        // a failure.
        const Value results = ReplyRecords::results(parsed);
        Value stories = Value::list();
        for (int i = 0; i < results.size(); ++i) {
            // Each story of the list is cached as if it had been loaded alone, so a later getStory
            // for it needs no request.
            if (results.at(i).isRecord())
                stories.push(Value(buildLoadedStory(results.at(i))));
        }
        return Value::record({{QStringLiteral("stories"), stories}});
    });
}

void KestroService::createAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story,
                                const Value &callback, const Value &options)
{
    // The fields and the upload read the asset and the address reads the story, so neither may be
    // null.
    if (!asset || !story) {
        fail(callback, options);
        return;
    }
    const Value fields = Value::record({{QStringLiteral("asset[uid]"), asset->uid()},
                                        {QStringLiteral("asset[asset_type]"), asset->type()}});
    formCall("POST", assetPath(story->id()), fields, callback, options,
             [](const Value &parsed) {
                 // The record comes from the reply alone; the asset passed in is only read and
                 // does not change.
                 auto created = ReplyRecords::build<Asset>(parsed);
                 Logger::Instance().info(QStringLiteral("asset ") + created->uid() + QStringLiteral(" created."));
                 return Value::record({{QStringLiteral("asset"), Value(created)}});
             },
             Upload{QStringLiteral("asset[asset]"), asset->generateByteArray(QStringLiteral("jpg"))});
}

void KestroService::getAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story,
                             const Value &callback, const Value &options)
{
    // The picture is found by the asset's own address and uid; the parameter only keeps the
    // operation's argument order.
    Q_UNUSED(story);
    if (!asset) {
        fail(callback, options);
        return;
    }
    const QString uid = asset->uid();
    const Value held = Cache::Instance().getItem(QStringLiteral("Assets"), uid);
    // The cache holds the bare image, not an Asset, so each hit wraps it in a new record that
    // carries just the uid and the picture.
    if (held.isImage()) {
        auto found = std::make_shared<Asset>();
        found->setUid(uid);
        found->data = held.toImage();
        succeed(callback, Value::record({{QStringLiteral("asset"), Value(found)}}), options);
        return;
    }
    Logger::Instance().info(QStringLiteral("loading asset: ") + uid);
    publicPicture(asset->url(), [uid, callback, options](const Value &image) {
        // A failed load stores nothing, so the next call for this uid tries the address again.
        if (!image.isImage()) {
            fail(callback, options);
            return;
        }
        auto loaded = std::make_shared<Asset>();
        loaded->setUid(uid);
        loaded->data = image.toImage();
        Cache::Instance().setItem(QStringLiteral("Assets"), uid, image);
        succeed(callback, Value::record({{QStringLiteral("asset"), Value(loaded)}}), options);
    });
}

} // namespace kestro
