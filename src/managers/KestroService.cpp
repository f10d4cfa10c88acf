#include "KestroService.h"

#include "application/models/AppUser.h"
#include "application/models/Friend.h"
#include "application/models/Render.h"
#include "application/models/Tag.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/application/models/Notification.h"
#include "applib/application/models/User.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/events/MediaEvent.h"
#include "drawinglib/managers/Media.h"
#include "platform/Clock.h"
#include "platform/ErrorReporter.h"
#include "platform/json/JsonWriter.h"
#include "platform/storage/StorageDirectory.h"
#include "platform/urlopen/UrlOpener.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace kestro {

namespace {

const QString STATUS = QStringLiteral("status");
const QString COMPLETE = QStringLiteral("complete");

Value arg(const ValueList &a, size_t i)
{
    return i < a.size() ? a[i] : Value();
}

QString textArg(const ValueList &a, size_t i)
{
    const Value v = arg(a, i);
    return v.isNullish() ? QString() : v.toString();
}

template <typename T>
std::shared_ptr<T> objectArg(const ValueList &a, size_t i)
{
    return arg(a, i).objectAs<T>();
}

Value failure()
{
    return Value::record({{STATUS, false}});
}

QString setting(const QString &name)
{
    const Value v = Configuration::Instance().getProperty(name);
    return v.isNullish() ? QString() : v.toString();
}

// Builds a record of class T from one parsed JSON object by copying its keys.
template <typename T>
std::shared_ptr<T> build(const Value &object)
{
    auto record = std::make_shared<T>();
    record->setProperties(object);
    return record;
}

template <typename T>
Value buildList(const Value &results, const QString &cacheType = QString())
{
    Value list = Value::list();
    for (int i = 0; i < results.size(); ++i) {
        const Value element = results.at(i);
        if (!element.isRecord())
            continue;
        auto record = build<T>(element);
        if (!cacheType.isEmpty())
            Cache::Instance().setItem(cacheType, record->id(), Value(record));
        list.push(Value(record));
    }
    return list;
}

bool isFunction(const Value &v)
{
    return v.isFunction();
}

// A copy of the options without `complete`, for operations that add fields.
Value optionFields(const Value &options)
{
    Value fields = Value::record();
    if (!options.isRecord())
        return fields;
    for (const QString &key : options.keys()) {
        if (key != COMPLETE)
            fields.set(key, options.get(key));
    }
    return fields;
}

void defaultPer(const Value &options, int per)
{
    if (options.isRecord() && options.get(QStringLiteral("per")).isNullish())
        options.set(QStringLiteral("per"), per);
}

} // namespace


struct KestroService::Offered {
    QString name;
    QByteArray method;
    int argc = 0;             // arguments before the callback
    bool hasCallback = true;  // inviteFriend and notifyFriend answer nobody
    std::function<QString(const KestroService &, const ValueList &)> address;
    // The form fields; none given: the options' own keys.
    std::function<Value(const ValueList &, const Value &options)> fields;
    bool pagesByDefault = false; // `per` defaults to LOAD_PER_PAGE
    // Turns the parsed reply into the answer; none: the reply is not read and
    // `fixed` is answered whatever the outcome.
    std::function<Value(KestroService &, const ValueList &, const Value &parsed)> result;
    Value (*fixed)() = nullptr;
    QString logLine; // written after a successful reply
};

// ---- set-up

KestroService::KestroService() : _streamNetwork(Service::makeNetwork())
{
    _useTokenAuthentication = true;
    _serviceURL = setting(QStringLiteral("ServiceURL"));
    // tools/run-app.sh runs the app against a local server: KESTRO_APP_MODE
    // picks the packaged address of that mode instead of the configured one.
    const QString mode = qEnvironmentVariable("KESTRO_APP_MODE");
    if (mode == QLatin1String("Development") || mode == QLatin1String("Production")) {
        const QString address = setting(QStringLiteral("ServiceURL") + mode);
        if (!address.isEmpty())
            _serviceURL = address;
    }
    while (_serviceURL.endsWith(QLatin1Char('/')))
        _serviceURL.chop(1);
    _tokenHeader = setting(QStringLiteral("TokenHeader"));
    if (_tokenHeader.isEmpty())
        _tokenHeader = QStringLiteral("X-AUTH-TOKEN");
    _tokenParam = setting(QStringLiteral("TokenParam"));
    bool ok = false;
    const int per = setting(QStringLiteral("LoadPerPage")).toInt(&ok);
    if (ok && per > 0)
        LOAD_PER_PAGE = per;

    Service &service = Service::Instance();
    const Lifetime::Watch watch = _lifetime.watch();
    const auto reg = [&](const QString &name, std::function<void(const ValueList &)> fn) {
        service.addService(name, Value::function([watch, fn = std::move(fn)](const ValueList &a) {
            if (!watch.expired())
                fn(a);
            return Value();
        }));
    };

    reg(QStringLiteral("getVersion"), [this](const ValueList &a) { getVersion(arg(a, 0), arg(a, 1)); });
    reg(QStringLiteral("signIn"), [this](const ValueList &a) { signIn(arg(a, 0), arg(a, 1)); });
    reg(QStringLiteral("resetConfirm"),
        [this](const ValueList &a) { resetConfirm(textArg(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("resetPassword"),
        [this](const ValueList &a) { resetPassword(textArg(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("signOut"), [this](const ValueList &a) { signOut(arg(a, 0), arg(a, 1)); });
    reg(QStringLiteral("getUser"), [this](const ValueList &a) { getUser(textArg(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("updateUser"),
        [this](const ValueList &a) { updateUser(textArg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });

    reg(QStringLiteral("createStory"),
        [this](const ValueList &a) { createStory(objectArg<Story>(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("getStory"), [this](const ValueList &a) { getStory(textArg(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("updateStory"),
        [this](const ValueList &a) { updateStory(objectArg<Story>(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("deleteStory"),
        [this](const ValueList &a) { deleteStory(textArg(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("getFrames"),
        [this](const ValueList &a) { getFrames(objectArg<Story>(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("updateFrame"), [this](const ValueList &a) {
        updateFrame(textArg(a, 0), objectArg<Frame>(a, 1), arg(a, 2), arg(a, 3));
    });
    reg(QStringLiteral("getStories"), [this](const ValueList &a) {
        // The user id may be left out altogether: then the callback comes first.
        if (isFunction(arg(a, 0)))
            getStories(QString(), arg(a, 0), arg(a, 1));
        else
            getStories(textArg(a, 0), arg(a, 1), arg(a, 2));
    });
    reg(QStringLiteral("createAsset"), [this](const ValueList &a) {
        createAsset(objectArg<Asset>(a, 0), objectArg<Story>(a, 1), arg(a, 2), arg(a, 3));
    });
    reg(QStringLiteral("getAsset"), [this](const ValueList &a) {
        getAsset(objectArg<Asset>(a, 0), objectArg<Story>(a, 1), arg(a, 2), arg(a, 3));
    });

    reg(QStringLiteral("getRender"),
        [this](const ValueList &a) { getRender(textArg(a, 0), textArg(a, 1), arg(a, 2), arg(a, 3)); });
    reg(QStringLiteral("createRender"),
        [this](const ValueList &a) { createRender(textArg(a, 0), textArg(a, 1), arg(a, 2), arg(a, 3)); });
    reg(QStringLiteral("updateRender"), [this](const ValueList &a) {
        updateRender(textArg(a, 0), objectArg<Render>(a, 1), arg(a, 2), arg(a, 3));
    });
    reg(QStringLiteral("getShapes"), [this](const ValueList &a) { getShapes(textArg(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("getShape"), [this](const ValueList &a) { getShape(textArg(a, 0), arg(a, 1), arg(a, 2)); });
    reg(QStringLiteral("streamGIF"),
        [this](const ValueList &a) { streamGIF(textArg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });

    reg(QStringLiteral("getProfile"), [this](const ValueList &a) { getProfile(arg(a, 0)); });
    reg(QStringLiteral("getUserImage"),
        [this](const ValueList &a) { getUserImage(textArg(a, 0), textArg(a, 1), arg(a, 2), arg(a, 3)); });
    reg(QStringLiteral("getFacebookImage"),
        [this](const ValueList &a) { getFacebookImage(textArg(a, 0), textArg(a, 1), arg(a, 2), arg(a, 3)); });

    for (const Offered &row : offeredOperations()) {
        const Offered *r = &row;
        reg(row.name, [this, r](const ValueList &a) { runOffered(*r, a); });
    }
}

KestroService::~KestroService() = default;

Value KestroService::operation(const QString &name) const
{
    if (!operationNames().contains(name))
        return Value();
    return Service::Instance().method(name);
}

// ---- answering

void KestroService::answer(const Value &callback, const Value &result)
{
    if (callback.isFunction())
        ErrorReporter::guarded("service callback", [&] { callback.call({result}); });
}

void KestroService::complete(const Value &options)
{
    const Value fn = options.isRecord() ? options.get(COMPLETE) : Value();
    if (fn.isFunction())
        fn.call();
}

void KestroService::succeed(const Value &callback, const Value &result, const Value &options)
{
    answer(callback, result);
    complete(options);
}

void KestroService::fail(const Value &callback, const Value &options)
{
    complete(options);
    answer(callback, failure());
}

// ---- addresses

bool KestroService::isUsableSegment(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

QString KestroService::userPath(const QString &id) const
{
    return isUsableSegment(id) ? _serviceURL + QStringLiteral("/users/") + pathSegment(id) : QString();
}

QString KestroService::storyPath(const QString &id) const
{
    return isUsableSegment(id) ? _serviceURL + QStringLiteral("/stories/") + pathSegment(id) : QString();
}

QString KestroService::framePath(const QString &storyID, const Value &position) const
{
    return storyMemberPath(storyID, QStringLiteral("frames"),
                           position.isNullish() ? std::nullopt : std::optional<QString>(position.toString()));
}

QString KestroService::assetPath(const QString &storyID, const QString &uid) const
{
    return storyMemberPath(storyID, QStringLiteral("assets"), uid.isNull() ? std::nullopt : std::optional<QString>(uid));
}

QString KestroService::renderPath(const QString &storyID, const QString &uid) const
{
    return storyMemberPath(storyID, QStringLiteral("renders"), uid.isNull() ? std::nullopt : std::optional<QString>(uid));
}

QString KestroService::storyMemberPath(const QString &storyID, const QString &collection,
                                       const std::optional<QString> &member) const
{
    const QString story = storyPath(storyID);
    if (story.isEmpty())
        return QString();
    const QString whole = story + QLatin1Char('/') + collection + QLatin1Char('/');
    if (!member)
        return whole;
    return isUsableSegment(*member) ? whole + pathSegment(*member) : QString();
}

QString KestroService::packagePath(const QString &id) const
{
    return isUsableSegment(id) ? _serviceURL + QStringLiteral("/packages/") + pathSegment(id) : QString();
}

QString KestroService::notificationsPath(const QString &id) const
{
    return isUsableSegment(id) ? _serviceURL + QStringLiteral("/notifications/") + pathSegment(id) : QString();
}

QString KestroService::shapePath(const QString &name) const
{
    return isUsableSegment(name) ? _serviceURL + QStringLiteral("/shapes/") + pathSegment(name) : QString();
}

bool KestroService::isLoadableAddress(const QUrl &url) const
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme != QLatin1String("file") || !url.host().isEmpty())
        return false;
    // Only the files this app stored itself, inside its storage directory.
    const QString root = QFileInfo(StorageDirectory::instance().root()).canonicalFilePath();
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

// ---- requests

void KestroService::formCall(const QByteArray &method, const QString &address, const Value &fields,
                             const Value &callback, const Value &options,
                             std::function<Value(const Value &parsed)> buildResult, bool needsRecord)
{
    if (address.isEmpty()) {
        Logger::Instance().warn(QStringLiteral("KestroService: refused an id that is no path segment"));
        fail(callback, options);
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    makeURLRequest(address, Value::callback([watch, callback, options, needsRecord,
                                             buildResult = std::move(buildResult)](const ValueList &r) {
                       if (watch.expired())
                           return;
                       const Value reply = arg(r, 0);
                       const Value parsed = Service::parseReply(reply);
                       if (!reply.isString() || parsed.isUndefined() || (needsRecord && !parsed.isRecord())) {
                           fail(callback, options);
                           return;
                       }
                       const Value result = buildResult(parsed);
                       if (result.isUndefined()) {
                           fail(callback, options);
                           return;
                       }
                       succeed(callback, result, options);
                   }),
                   QString::fromLatin1(method), fields);
}

void KestroService::formSend(const QByteArray &method, const QString &address, const Value &fields,
                             std::function<void(bool ok)> done)
{
    if (address.isEmpty()) {
        Logger::Instance().warn(QStringLiteral("KestroService: refused an id that is no path segment"));
        done(false);
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    makeURLRequest(address, Value::callback([watch, done = std::move(done)](const ValueList &r) {
                       if (!watch.expired())
                           done(arg(r, 0).isString());
                   }),
                   QString::fromLatin1(method), fields);
}

// ---- accounts

void KestroService::getVersion(const Value &callback, const Value &options)
{
    formCall("GET", _serviceURL, options, callback, options, [](const Value &parsed) { return parsed; });
}

void KestroService::signInReply(const QByteArray &method, const QString &address, const Value &fields,
                                const Value &callback, const Value &options)
{
    formCall(method, address, fields, callback, options, [](const Value &parsed) {
        auto user = build<AppUser>(parsed);
        if (user->id().isEmpty())
            return Value();
        const Value token = parsed.get(AppUser::TOKEN_KEY);
        Cache::Instance().setItem(QStringLiteral("User"), user->id(), Value(user));
        Logger::Instance().info(QStringLiteral("signed in as ") + user->getProperty(QStringLiteral("first_name")).toString());
        return Value::record({{STATUS, true}, {QStringLiteral("user"), Value(user)}, {QStringLiteral("authToken"), token}});
    });
}

void KestroService::signIn(const Value &callback, const Value &fields)
{
    Service::Instance().clearRequests();
    signInReply("POST", _serviceURL + QStringLiteral("/users/authenticate"), fields, callback, fields);
}

void KestroService::resetConfirm(const QString &token, const Value &callback, const Value &options)
{
    signInReply("POST", _serviceURL + QStringLiteral("/users/reset_confirm"),
                Value::record({{QStringLiteral("token"), token}}), callback, options);
}

void KestroService::resetPassword(const QString &email, const Value &callback, const Value &options)
{
    formSend("POST", _serviceURL + QStringLiteral("/users/reset_password"),
             Value::record({{QStringLiteral("email"), email}}), [callback, options](bool) {
                 succeed(callback, Value::record(), options);
             });
}

void KestroService::signOut(const Value &callback, const Value &options)
{
    Service::Instance().clearRequests();
    formSend("GET", _serviceURL + QStringLiteral("/users/sign_out"), Value(), [callback, options](bool) {
        Logger::Instance().info(QStringLiteral("signed out from Kestro"));
        succeed(callback, Value::record(), options);
    });
}

Value KestroService::userResult(const Value &parsed)
{
    auto user = build<AppUser>(parsed);
    if (user->id().isEmpty())
        return Value();
    Cache::Instance().setItem(QStringLiteral("User"), user->id(), Value(user));
    return Value::record({{STATUS, true}, {QStringLiteral("user"), Value(user)}});
}

void KestroService::getUser(const QString &id, const Value &callback, const Value &options)
{
    if (!(options.isRecord() && options.get(QStringLiteral("force")).toBool())) {
        const auto cached = Cache::Instance().getItem(QStringLiteral("User"), id).objectAs<AppUser>();
        if (cached) {
            succeed(callback, Value::record({{STATUS, true}, {QStringLiteral("user"), Value(cached)}}), options);
            return;
        }
    }
    formCall("GET", userPath(id), Value(), callback, options, [this](const Value &parsed) { return userResult(parsed); });
}

void KestroService::updateUser(const QString &id, const Value &fields, const Value &callback, const Value &options)
{
    if (fields.isRecord() && options.isRecord()) {
        for (const QString &key : fields.keys())
            options.set(QStringLiteral("user[") + key + QLatin1Char(']'), fields.get(key));
    }
    formCall("PUT", userPath(id), options, callback, options, [this](const Value &parsed) { return userResult(parsed); });
}

// ---- stories, frames, assets

std::shared_ptr<Story> KestroService::buildLoadedStory(const Value &parsed)
{
    auto story = build<Story>(parsed);
    if (auto render = Render::fromObject(parsed.get(QStringLiteral("last_render"))); render && !render->uid().isEmpty())
        Cache::Instance().setItem(QStringLiteral("Render"), render->uid(), Value(render));
    if (!story->id().isEmpty())
        Cache::Instance().setItem(QStringLiteral("Story"), story->id(), Value(story));
    return story;
}

void KestroService::dropParentStory(const std::shared_ptr<Story> &story)
{
    if (!story->parentID().isEmpty())
        Cache::Instance().removeItem(QStringLiteral("Story"), story->parentID());
}

void KestroService::clearRenderCache(const std::shared_ptr<Render> &render)
{
    if (!render)
        return;
    Cache &cache = Cache::Instance();
    const QString uid = render->uid();
    if (!render->storyID().isEmpty())
        cache.removeItem(QStringLiteral("Story"), render->storyID());
    if (uid.isEmpty())
        return;
    cache.removeItem(QStringLiteral("Render"), uid);
    cache.removeFileItem(QStringLiteral("Videos"), uid + QStringLiteral(".mp4"));
    cache.removeFileItem(QStringLiteral("Renders"), uid);
    cache.removeFileItem(QStringLiteral("RenderImages"), uid);
}

void KestroService::createStory(const std::shared_ptr<Story> &story, const Value &callback, const Value &options)
{
    if (!story) {
        fail(callback, options);
        return;
    }
    const QString parent = story->parentID();
    const Value fields = Value::record({
        {QStringLiteral("story[parent_id]"), parent.isEmpty() ? Value::null() : Value(parent)},
        {QStringLiteral("story[width]"), story->width()},
        {QStringLiteral("story[height]"), story->height()},
    });
    formCall("POST", _serviceURL + QStringLiteral("/stories"), fields, callback, options, [this](const Value &parsed) {
        auto created = build<Story>(parsed);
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
    for (int i = 0; assets.isList() && i < assets.size(); ++i) {
        const Value asset = assets.at(i);
        if (asset.isRecord())
            fields.set(QStringLiteral("story[assets][%1]").arg(10000 + n++), asset.get(QStringLiteral("uid")));
    }
    int f = 0;
    for (const auto &frame : story->frames())
        fields.set(QStringLiteral("story[frames][%1]").arg(10000 + f++), frame->serialize(QStringLiteral("json")));

    const Lifetime::Watch watch = _lifetime.watch();
    formSend("PUT", storyPath(story->id()), fields, [this, watch, story, callback, options](bool saved) {
        complete(options);
        clearRenderCache(Render::fromObject(story->getProperty(QStringLiteral("last_render"))));
        Media &media = Media::Instance();
        auto token = std::make_shared<EventDispatcher::Token>(0);
        *token = media.addEventListener(MediaEvent::SAVED, [watch, token, story, callback, saved](Event &event) {
            if (watch.expired())
                return;
            Media::Instance().removeEventListener(*token);
            const auto *media = event.as<MediaEvent>();
            Value failed = Value::list();
            if (media) {
                for (const QString &uid : media->failed)
                    failed.push(uid);
            }
            // The outcome travels with the story, so a save can stop when
            // the server kept nothing.
            answer(callback, Value::record({{QStringLiteral("story"), Value(story)},
                                            {STATUS, saved},
                                            {QStringLiteral("failedAssets"), failed}}));
        });
        if (!saved)
            Logger::Instance().warn(QStringLiteral("story ") + story->id() + QStringLiteral(" could not be saved"));
        media.saveMedia(story);
    });
}

void KestroService::deleteStory(const QString &id, const Value &callback, const Value &options)
{
    formSend("DELETE", storyPath(id), Value(), [callback, options](bool) {
        succeed(callback, Value::record(), options);
    });
}

void KestroService::getFrames(const std::shared_ptr<Story> &story, const Value &callback, const Value &options)
{
    const QString path = story ? storyPath(story->id()) : QString();
    if (path.isEmpty()) {
        fail(callback, options);
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    makeURLRequest(path + QStringLiteral("/frames"), Value::callback([watch, story, callback, options](const ValueList &r) {
        if (watch.expired())
            return;
        const Value parsed = Service::parseReply(arg(r, 0));
        if (!parsed.isRecord()) {
            fail(callback, options);
            return;
        }
        const Value results = parsed.get(QStringLiteral("results"));
        std::vector<std::shared_ptr<Frame>> frames;
        for (int i = 0; results.isList() && i < results.size(); ++i) {
            const Value element = results.at(i);
            auto frame = std::make_shared<Frame>(int(frames.size()) + 1);
            frame->setId(element.get(QStringLiteral("id")));
            Value content = element.get(QStringLiteral("content"));
            if (content.isRecord() || content.isList())
                content = JsonWriter::write(content);
            if (!content.isNullish())
                frame->build(content.toString(), QStringLiteral("json"));
            frames.push_back(frame);
        }
        story->setFrames(std::move(frames));

        // The pictures of the kest come next; the answer waits for them.
        Media &media = Media::Instance();
        auto token = std::make_shared<EventDispatcher::Token>(0);
        *token = media.addEventListener(MediaEvent::LOADED, [watch, token, story, callback, options](Event &) {
            if (watch.expired())
                return;
            Media::Instance().removeEventListener(*token);
            succeed(callback, Value::record({{QStringLiteral("story"), Value(story)}}), options);
        });
        media.clear();
        media.loadMedia(story);
    }));
}

void KestroService::updateFrame(const QString &storyID, const std::shared_ptr<Frame> &frame, const Value &callback,
                                const Value &options)
{
    const QString address = frame ? framePath(storyID, frame->position()) : QString();
    const Value result = Value::record({{QStringLiteral("frame"), frame ? Value(frame) : Value::null()}});
    if (address.isEmpty()) {
        succeed(callback, result, options);
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    makeFileRequest(address, frame->image(), QStringLiteral("frame[image]"),
                    Value::callback([watch, callback, options, result](const ValueList &) {
                        if (watch.expired())
                            return;
                        succeed(callback, result, options);
                    }),
                    QStringLiteral("PUT"));
}

void KestroService::getStories(const QString &userID, const Value &callback, const Value &options)
{
    defaultPer(options, LOAD_PER_PAGE);
    QString address = _serviceURL + QStringLiteral("/stories");
    if (!userID.isEmpty()) {
        const QString user = userPath(userID);
        address = user.isEmpty() ? QString() : user + QStringLiteral("/stories");
    }
    formCall("GET", address, options, callback, options, [this](const Value &parsed) {
        const Value results = parsed.get(QStringLiteral("results"));
        Value stories = Value::list();
        for (int i = 0; results.isList() && i < results.size(); ++i) {
            if (results.at(i).isRecord())
                stories.push(Value(buildLoadedStory(results.at(i))));
        }
        return Value::record({{QStringLiteral("stories"), stories}});
    });
}

void KestroService::createAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story,
                                const Value &callback, const Value &options)
{
    const QString address = (asset && story) ? assetPath(story->id()) : QString();
    if (address.isEmpty()) {
        fail(callback, options);
        return;
    }
    const Value fields = Value::record({{QStringLiteral("asset[uid]"), asset->uid()},
                                        {QStringLiteral("asset[asset_type]"), asset->type()}});
    const Lifetime::Watch watch = _lifetime.watch();
    makeFileRequest(address, asset->generateByteArray(QStringLiteral("jpg")), QStringLiteral("asset[asset]"),
                    Value::callback([watch, callback, options](const ValueList &r) {
                        if (watch.expired())
                            return;
                        const Value parsed = Service::parseReply(arg(r, 0));
                        if (!parsed.isRecord()) {
                            fail(callback, options);
                            return;
                        }
                        auto created = build<Asset>(parsed);
                        Logger::Instance().info(QStringLiteral("asset ") + created->uid() + QStringLiteral(" created."));
                        succeed(callback, Value::record({{QStringLiteral("asset"), Value(created)}}), options);
                    }),
                    QStringLiteral("POST"), fields);
}

void KestroService::publicPicture(const QString &address, std::function<void(const Value &image)> done)
{
    const QUrl url(address);
    if (!isLoadableAddress(url)) {
        Logger::Instance().warn(QStringLiteral("KestroService: refused to load a picture from an address that is not "
                                               "the server's or this app's"));
        done(Value());
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    makePublicImageRequest(address, Value::callback([watch, done = std::move(done)](const ValueList &r) {
                               if (watch.expired())
                                   return;
                               const Value loaded = arg(r, 0);
                               const Value image = loaded.isRecord() ? loaded.get(QStringLiteral("image")) : Value();
                               done(image.isImage() ? image : Value());
                           }));
}

void KestroService::getAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story,
                             const Value &callback, const Value &options)
{
    Q_UNUSED(story);
    if (!asset) {
        fail(callback, options);
        return;
    }
    const QString uid = asset->uid();
    const Value held = Cache::Instance().getItem(QStringLiteral("Assets"), uid);
    if (held.isImage()) {
        auto found = std::make_shared<Asset>();
        found->setUid(uid);
        found->data = held.toImage();
        succeed(callback, Value::record({{QStringLiteral("asset"), Value(found)}}), options);
        return;
    }
    Logger::Instance().info(QStringLiteral("loading asset: ") + uid);
    publicPicture(asset->url(), [uid, callback, options](const Value &image) {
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

// ---- renders and shapes

void KestroService::getRender(const QString &storyID, const QString &uid, const Value &callback, const Value &options)
{
    if (!uid.isEmpty() && !(options.isRecord() && options.get(QStringLiteral("force")).toBool())) {
        const auto cached = Cache::Instance().getItem(QStringLiteral("Render"), uid).objectAs<Render>();
        if (cached) {
            succeed(callback, Value::record({{QStringLiteral("render"), Value(cached->copyAs<Render>())}}), options);
            return;
        }
    }
    formCall("GET", renderPath(storyID, uid.isEmpty() ? QString() : uid), Value(), callback, options,
             [](const Value &parsed) {
                 auto render = build<Render>(parsed);
                 // Never a render without its key: a list or any other shape fails.
                 if (render->uid().isEmpty())
                     return Value();
                 Cache::Instance().setItem(QStringLiteral("Render"), render->uid(), Value(render));
                 return Value::record({{QStringLiteral("render"), Value(render)}});
             });
}

void KestroService::renderReply(const QByteArray &method, const QString &storyID, const QString &address,
                                const Value &fields, const Value &callback, const Value &options)
{
    formCall(method, address, fields, callback, options, [this, storyID](const Value &parsed) {
        auto render = build<Render>(parsed);
        if (render->uid().isEmpty())
            return Value();
        if (render->storyID().isEmpty())
            render->setProperty(QStringLiteral("story_id"), storyID);
        clearRenderCache(render);
        Logger::Instance().info(QStringLiteral("render created."));
        return Value::record({{QStringLiteral("storyID"), storyID}, {QStringLiteral("render"), Value(render)}});
    });
}

void KestroService::createRender(const QString &storyID, const QString &type, const Value &callback,
                                 const Value &options)
{
    Value fields = Value::record({{QStringLiteral("render[render_type]"), type}});
    if (options.isRecord() && !options.get(QStringLiteral("delay")).isNullish())
        fields.set(QStringLiteral("render[delay]"), options.get(QStringLiteral("delay")));
    if (options.isRecord() && !options.get(QStringLiteral("numColumns")).isNullish())
        fields.set(QStringLiteral("render[num_columns]"), options.get(QStringLiteral("numColumns")));
    renderReply("POST", storyID, renderPath(storyID), fields, callback, options);
}

void KestroService::updateRender(const QString &storyID, const std::shared_ptr<Render> &render, const Value &callback,
                                 const Value &options)
{
    if (!render) {
        fail(callback, options);
        return;
    }
    renderReply("PUT", storyID, renderPath(storyID, render->uid().isEmpty() ? QStringLiteral("") : render->uid()),
                Value::record({{QStringLiteral("render[status]"), render->getProperty(QStringLiteral("status"))}}),
                callback, options);
}

void KestroService::getShapes(const QString &packageID, const Value &callback, const Value &options)
{
    const Value held = Cache::Instance().getItem(QStringLiteral("Shapes"), packageID);
    if (held.isList()) {
        succeed(callback, Value::record({{QStringLiteral("shapes"), held}}), options);
        return;
    }
    const QString path = packagePath(packageID);
    formCall("GET", path.isEmpty() ? QString() : path + QStringLiteral("/shapes"), Value(), callback, options,
             [packageID](const Value &parsed) {
                 const Value results = parsed.get(QStringLiteral("results"));
                 if (!results.isList())
                     return Value();
                 Cache::Instance().setItem(QStringLiteral("Shapes"), packageID, results);
                 return Value::record({{QStringLiteral("shapes"), results}});
             });
}

void KestroService::getShape(const QString &name, const Value &callback, const Value &options)
{
    const Value held = Cache::Instance().getItem(QStringLiteral("Shape"), name);
    if (held.isString()) {
        succeed(callback, Value::record({{QStringLiteral("shape"), held}}), options);
        return;
    }
    const QString path = shapePath(name);
    if (path.isEmpty()) {
        fail(callback, options);
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    makeURLRequest(path + QStringLiteral("/content?v=2"), Value::callback([watch, name, callback, options](const ValueList &r) {
        if (watch.expired())
            return;
        const Value reply = arg(r, 0);
        // Kept as text, unparsed; but a reply that is no JSON object is no document.
        if (!reply.isString() || !Service::parseReply(reply).isRecord()) {
            fail(callback, options);
            return;
        }
        Cache::Instance().setItem(QStringLiteral("Shape"), name, reply);
        succeed(callback, Value::record({{QStringLiteral("shape"), reply}}), options);
    }));
}

void KestroService::streamGIF(const QString &address, const Value &start, const Value &callback, const Value &options)
{
    const QUrl url(address);
    if (!isLoadableAddress(url)) {
        Logger::Instance().warn(QStringLiteral("KestroService: refused to stream from an address that is not the "
                                               "server's or this app's"));
        fail(callback, options);
        return;
    }
    struct State {
        QByteArray bytes;
        int width = 0;
        int height = 0;
        bool sized = false;
    };
    auto state = std::make_shared<State>();
    auto stream = std::make_shared<URLStream>();
    answer(start, Value::record({{QStringLiteral("urlStream"), Value(std::static_pointer_cast<ValueObject>(stream))}}));
    if (stream->stoppedByCaller) {
        complete(options);
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = _streamNetwork->get(request);
    stream->attach(reply);

    const auto learnSize = [state] {
        if (state->sized)
            return;
        // A GIF states its size in bytes 6 to 9; a first chunk may be shorter.
        if (state->bytes.size() >= 10 && state->bytes.startsWith("GIF")) {
            const auto *b = reinterpret_cast<const uchar *>(state->bytes.constData());
            state->width = b[6] | (b[7] << 8);
            state->height = b[8] | (b[9] << 8);
            state->sized = true;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, stream, learnSize] {
        if (!stream->isOpen())
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        state->bytes += chunk;
        learnSize();
    });
    const Lifetime::Watch watch = _lifetime.watch();
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, watch, reply, state, stream, callback, options,
                                                               learnSize] {
        reply->deleteLater();
        if (watch.expired())
            return;
        const bool stopped = stream->stoppedByCaller;
        stream->finish();
        if (stopped) {
            complete(options);
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool ok = reply->error() == QNetworkReply::NoError &&
                        (!status.isValid() || (status.toInt() >= 200 && status.toInt() < 300));
        if (!ok) {
            Logger::Instance().log(QStringLiteral("IOError: the GIF stream failed"), Logger::FATAL);
            fail(callback, options);
            return;
        }
        state->bytes += reply->readAll();
        learnSize();
        if (!state->sized) {
            QBuffer buffer(&state->bytes);
            buffer.open(QIODevice::ReadOnly);
            const QSize size = QImageReader(&buffer).size();
            state->width = qMax(0, size.width());
            state->height = qMax(0, size.height());
        }
        Clock::instance().start(100, false, [state, callback, options] {
            answer(callback, Value::record({{STATUS, true},
                                            {QStringLiteral("bytes"), Value(state->bytes)},
                                            {QStringLiteral("width"), state->width},
                                            {QStringLiteral("height"), state->height}}));
            complete(options);
        }, _lifetime.watch());
    });
}

// ---- the rest of the API with shapes of their own

void KestroService::getProfile(const Value &options)
{
    // Opened without the session token: an address in the browser lands in
    // its history and in server logs.
    UrlOpener::instance().open(QUrl(_serviceURL + QStringLiteral("/users/edit")));
    complete(options);
}

void KestroService::getUserImage(const QString &userID, const QString &address, const Value &callback,
                                 const Value &options)
{
    const Value given = options.isRecord() ? options.get(QStringLiteral("size")) : Value();
    const QString size = given.isNullish() || given.toString().isEmpty() ? QStringLiteral("small") : given.toString();
    const QString type = QStringLiteral("UserImages.") + size;
    const auto answerImage = [callback, options](const Value &image) {
        succeed(callback, Value::record({{QStringLiteral("image"), image.isImage() ? Value(image.toImage()) : Value::null()}}), options);
    };
    const Value item = Cache::Instance().getFileItem(type, userID);
    if (item.isRecord() && item.get(QStringLiteral("image")).isImage()) {
        answerImage(item.get(QStringLiteral("image")));
        return;
    }
    const QString from = item.isRecord() && !item.get(QStringLiteral("url")).isNullish()
                             ? item.get(QStringLiteral("url")).toString()
                             : address;
    publicPicture(from, [type, userID, address, answerImage](const Value &image) {
        if (image.isImage() && !address.contains(QLatin1String("missing")))
            Cache::Instance().setItem(type, userID, image);
        answerImage(image);
    });
}

void KestroService::getFacebookImage(const QString &facebookID, const QString &sizeType, const Value &callback,
                                     const Value &options)
{
    const QString address = isUsableSegment(facebookID)
                                ? QStringLiteral("https://graph.facebook.com/") + pathSegment(facebookID) +
                                      QStringLiteral("/picture?type=") + pathSegment(sizeType)
                                : QString();
    publicPicture(address, [callback, options](const Value &image) {
        succeed(callback, Value::record({{QStringLiteral("image"), image.isImage() ? image : Value::null()}}), options);
    });
}

// ---- the further operations, by table


namespace {

Value totalCount(const Value &parsed)
{
    return parsed.get(QStringLiteral("total_count"));
}

Value results(const Value &parsed)
{
    const Value list = parsed.get(QStringLiteral("results"));
    return list.isList() ? list : Value::list();
}

template <typename T>
std::shared_ptr<T> recordArg(const ValueList &a, size_t i)
{
    return arg(a, i).objectAs<T>();
}

QString likeStoryID(const ValueList &a)
{
    const auto like = recordArg<Like>(a, 0);
    return like ? like->storyID() : QString();
}

QString commentStoryID(const ValueList &a)
{
    const auto comment = recordArg<Comment>(a, 0);
    return comment ? comment->storyID() : QString();
}

Value emptyAnswer()
{
    return Value::record();
}

Value flagAnswer()
{
    return Value::record({{QStringLiteral("flag"), Value::record()}});
}

QString suffixed(const QString &path, const char *suffix)
{
    return path.isEmpty() ? QString() : path + QLatin1String(suffix);
}

} // namespace

// Rows leave out the trailing members they do not use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const std::vector<KestroService::Offered> &KestroService::offeredOperations()
{
    using A = const ValueList &;
    using S = const KestroService &;
    const auto users = [](KestroService &, A, const Value &p) {
        return Value::record({{QStringLiteral("users"), buildList<AppUser>(results(p))},
                              {QStringLiteral("totalCount"), totalCount(p)}});
    };
    const auto follow = [](const char *done) {
        return [done](KestroService &, A a, const Value &p) {
            auto user = build<AppUser>(p);
            Cache &cache = Cache::Instance();
            cache.removeItem(QStringLiteral("User"), textArg(a, 0));
            if (!user->id().isEmpty())
                cache.removeItem(QStringLiteral("User"), user->id());
            if (const auto me = ApplicationController::current_user())
                cache.removeItem(QStringLiteral("User"), me->id());
            Logger::Instance().info(QStringLiteral("follow ") + user->username() + QLatin1String(done));
            return Value::record({{QStringLiteral("user"), Value(user)}});
        };
    };
    const auto storyChange = [](KestroService &self, A, const Value &p) {
        auto story = self.buildLoadedStory(p);
        if (story->id().isEmpty())
            return Value();
        self.dropParentStory(story);
        return Value::record({{QStringLiteral("story"), Value(story)}});
    };
    const auto stories = [](KestroService &self, A, const Value &p) {
        Value list = Value::list();
        const Value r = results(p);
        for (int i = 0; i < r.size(); ++i) {
            if (r.at(i).isRecord())
                list.push(Value(self.buildLoadedStory(r.at(i))));
        }
        return Value::record({{QStringLiteral("stories"), list}});
    };
    const auto notifications = [](KestroService &, A, const Value &p) {
        return Value::record({{QStringLiteral("unread_count"), p.get(QStringLiteral("unread_count"))},
                              {QStringLiteral("notifications"),
                               buildList<Notification>(results(p), QStringLiteral("Notification"))}});
    };

    static const std::vector<Offered> rows = {
        {QStringLiteral("getUsers"), "GET", 0, true, [](S s, A) { return s._serviceURL + QStringLiteral("/users"); },
         nullptr, false, users},
        {QStringLiteral("getFollowers"), "GET", 1, true,
         [](S s, A a) { return suffixed(s.userPath(textArg(a, 0)), "/followers"); }, nullptr, false, users},
        {QStringLiteral("getFollowing"), "GET", 1, true,
         [](S s, A a) { return suffixed(s.userPath(textArg(a, 0)), "/following"); }, nullptr, false, users},
        {QStringLiteral("createFollow"), "POST", 1, true,
         [](S s, A a) { return suffixed(s.userPath(textArg(a, 0)), "/following"); }, nullptr, false,
         follow(" created.")},
        {QStringLiteral("deleteFollow"), "DELETE", 1, true,
         [](S s, A a) { return suffixed(s.userPath(textArg(a, 0)), "/following/me"); }, nullptr, false,
         follow(" deleted.")},
        {QStringLiteral("getFriends"), "GET", 2, true,
         [](S s, A a) { return suffixed(s.userPath(textArg(a, 0)), "/friends"); },
         [](A a, const Value &o) {
             Value f = optionFields(o);
             f.set(QStringLiteral("provider"), arg(a, 1));
             return f;
         },
         false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("friends"), buildList<Friend>(results(p))},
                                   {QStringLiteral("totalCount"), totalCount(p)}});
         }},
        {QStringLiteral("inviteFriend"), "POST", 2, false,
         [](S s, A) { return s._serviceURL + QStringLiteral("/invitations"); },
         [](A a, const Value &o) {
             Value f = optionFields(o);
             f.set(QStringLiteral("invitee_uid"), arg(a, 0));
             f.set(QStringLiteral("provider"), arg(a, 1));
             return f;
         }},
        {QStringLiteral("notifyFriend"), "POST", 2, false,
         [](S s, A a) { return suffixed(s.storyPath(textArg(a, 1)), "/notify"); },
         [](A a, const Value &o) {
             Value f = optionFields(o);
             f.set(QStringLiteral("user_id"), arg(a, 0));
             return f;
         }},
        {QStringLiteral("mergeStory"), "PUT", 2, true,
         [](S s, A a) { return suffixed(s.storyPath(textArg(a, 0)), "/merge"); },
         [](A a, const Value &) { return Value::record({{QStringLiteral("story_id"), arg(a, 1)}}); }, false,
         storyChange},
        {QStringLiteral("revertStory"), "PUT", 2, true,
         [](S s, A a) { return suffixed(s.storyPath(textArg(a, 1)), "/revert"); },
         [](A a, const Value &) { return Value::record({{QStringLiteral("revision_id"), arg(a, 0)}}); }, false,
         storyChange},
        {QStringLiteral("getFeed"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/stories/feed"); }, nullptr, true, stories},
        {QStringLiteral("getFavorites"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/stories/favorites"); }, nullptr, true, stories},
        {QStringLiteral("getTags"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/stories/tags"); }, nullptr, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("tags"), buildList<Tag>(results(p))}});
         }},
        {QStringLiteral("getComments"), "GET", 1, true,
         [](S s, A a) { return suffixed(s.storyPath(textArg(a, 0)), "/comments"); }, nullptr, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("comments"), buildList<Comment>(results(p))},
                                   {QStringLiteral("totalCount"), totalCount(p)}});
         }},
        {QStringLiteral("getLikes"), "GET", 1, true,
         [](S s, A a) { return suffixed(s.storyPath(textArg(a, 0)), "/likes"); }, nullptr, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("likes"), buildList<Like>(results(p))},
                                   {QStringLiteral("totalCount"), totalCount(p)}});
         }},
        {QStringLiteral("createLike"), "POST", 1, true,
         [](S s, A a) { return suffixed(s.storyPath(likeStoryID(a)), "/likes"); },
         [](A, const Value &) { return Value(); }, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("like"), Value(build<Like>(p))}});
         },
         nullptr, QStringLiteral("like created.")},
        {QStringLiteral("deleteLike"), "DELETE", 1, true,
         [](S s, A a) { return suffixed(s.storyPath(likeStoryID(a)), "/likes/me"); },
         [](A, const Value &) { return Value(); }, false, nullptr, emptyAnswer, QStringLiteral("like deleted.")},
        {QStringLiteral("createComment"), "POST", 1, true,
         [](S s, A a) { return suffixed(s.storyPath(commentStoryID(a)), "/comments"); },
         [](A a, const Value &) {
             const auto comment = recordArg<Comment>(a, 0);
             return Value::record({{QStringLiteral("comment[comment]"), comment ? comment->comment().trimmed() : QString()}});
         },
         false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("comment"), Value(build<Comment>(p))}});
         },
         nullptr, QStringLiteral("comment created.")},
        {QStringLiteral("getUserNotifications"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/user_notifications"); }, nullptr, true, notifications},
        {QStringLiteral("getFriendNotifications"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/friend_notifications"); }, nullptr, true,
         notifications},
        {QStringLiteral("readNotification"), "PUT", 1, true,
         [](S s, A a) { return suffixed(s.notificationsPath(textArg(a, 0)), "/read"); },
         [](A, const Value &) { return Value(); }, false,
         [](KestroService &, A, const Value &p) {
             const Value object = p.get(QStringLiteral("notification")).isRecord() ? p.get(QStringLiteral("notification")) : p;
             auto notification = build<Notification>(object);
             Cache::Instance().setItem(QStringLiteral("Notification"), notification->id(), Value(notification));
             return Value::record({{QStringLiteral("unread_count"), p.get(QStringLiteral("unread_count"))},
                                   {QStringLiteral("notification"), Value(notification)}});
         }},
        {QStringLiteral("createSearch"), "POST", 3, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/searches"); },
         [](A a, const Value &) {
             return Value::record({{QStringLiteral("search[query]"), arg(a, 0)},
                                   {QStringLiteral("search[query_type]"), arg(a, 1)},
                                   {QStringLiteral("search[result]"), arg(a, 2)}});
         },
         false, [](KestroService &, A, const Value &p) { return Value::record({{QStringLiteral("search"), p}}); },
         nullptr, QStringLiteral("search created.")},
        {QStringLiteral("createFlag"), "POST", 3, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/flaggings"); },
         [](A a, const Value &) {
             return Value::record({{QStringLiteral("flagging[flaggable_id]"), arg(a, 0)},
                                   {QStringLiteral("flagging[flaggable_type]"), arg(a, 1)},
                                   {QStringLiteral("flagging[reason]"), arg(a, 2)}});
         },
         false, nullptr, flagAnswer, QStringLiteral("flag created.")},
    };
    return rows;
}
#pragma GCC diagnostic pop

void KestroService::runOffered(const Offered &row, const ValueList &args)
{
    const size_t argc = size_t(row.argc);
    const Value callback = row.hasCallback ? arg(args, argc) : Value();
    Value options = arg(args, row.hasCallback ? argc + 1 : argc);
    if (!options.isRecord())
        options = Value::record();
    if (row.pagesByDefault)
        defaultPer(options, LOAD_PER_PAGE);
    const Value fields = row.fields ? row.fields(args, options) : options;
    const QString address = row.address(*this, args);

    if (!row.hasCallback) {
        formSend(row.method, address, fields, [](bool) {});
        complete(options);
        return;
    }
    if (!row.result) {
        const QString logLine = row.logLine;
        Value (*fixed)() = row.fixed;
        formSend(row.method, address, fields, [callback, options, logLine, fixed](bool ok) {
            if (ok && !logLine.isEmpty())
                Logger::Instance().info(logLine);
            succeed(callback, fixed ? fixed() : Value::record(), options);
        });
        return;
    }
    const auto result = row.result;
    const QString logLine = row.logLine;
    formCall(row.method, address, fields, callback, options, [this, result, args, logLine](const Value &parsed) {
        const Value answerValue = result(*this, args, parsed);
        if (!answerValue.isUndefined() && !logLine.isEmpty())
            Logger::Instance().info(logLine);
        return answerValue;
    });
}

const QStringList &KestroService::operationNames()
{
    static const QStringList names = [] {
        QStringList out = {
            QStringLiteral("getVersion"),   QStringLiteral("signIn"),       QStringLiteral("resetConfirm"),
            QStringLiteral("resetPassword"), QStringLiteral("signOut"),     QStringLiteral("getUser"),
            QStringLiteral("updateUser"),   QStringLiteral("createStory"),  QStringLiteral("getStory"),
            QStringLiteral("updateStory"),  QStringLiteral("deleteStory"),  QStringLiteral("getFrames"),
            QStringLiteral("updateFrame"),  QStringLiteral("getStories"),   QStringLiteral("createAsset"),
            QStringLiteral("getAsset"),     QStringLiteral("getRender"),    QStringLiteral("createRender"),
            QStringLiteral("updateRender"), QStringLiteral("getShapes"),    QStringLiteral("getShape"),
            QStringLiteral("streamGIF"),    QStringLiteral("getProfile"),   QStringLiteral("getUserImage"),
            QStringLiteral("getFacebookImage"),
        };
        for (const Offered &row : offeredOperations())
            out << row.name;
        return out;
    }();
    return names;
}

} // namespace kestro
