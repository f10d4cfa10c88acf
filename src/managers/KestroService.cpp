/*
 * Carries calls made by operation name to the REST server and hands the replies back through
 * callbacks. The constructor reads the settings once and registers the operations, so the
 * configuration has to be in place before the client is first made. An operation builds its
 * address with a path builder and passes it to formCall, formSend or send; a refused id travels on
 * as an empty address, which send turns into a failure. The registered functions and the pending
 * replies watch the client's lifetime and do nothing once it has ended.
 */
#include "KestroService.h"

#include "CallArguments.h"
#include "application/models/Render.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "platform/ErrorReporter.h"
#include "platform/storage/StorageDirectory.h"

#include <QFileInfo>

namespace kestro {

namespace {

// Null and undefined both read as the empty text, so callers need a single isEmpty test to fall
// back to a default.
QString setting(const QString &name)
{
    const Value v = Configuration::Instance().getProperty(name);
    return v.isNullish() ? QString() : v.toString();
}

Value failure()
{
    return Value::record({{QStringLiteral("status"), false}});
}

} // namespace

// ---- set-up

KestroService::KestroService()
{
    _useTokenAuthentication = true;
    _serviceURL = setting(QStringLiteral("ServiceURL"));
    // tools/run-app.sh runs the app against a local server: KESTRO_APP_MODE
    // picks the packaged address of that mode instead of the configured one.
    const QString mode = qEnvironmentVariable("KESTRO_APP_MODE");
    // Another mode, or a mode without a packaged address, leaves the configured address in force.
    if (mode == QLatin1String("Development") || mode == QLatin1String("Production")) {
        const QString address = setting(QStringLiteral("ServiceURL") + mode);
        if (!address.isEmpty())
            _serviceURL = address;
    }
    // The path builders add their own leading slash, so an address ending in "//" has to lose
    // both, or the paths would contain doubled slashes.
    while (_serviceURL.endsWith(QLatin1Char('/')))
        _serviceURL.chop(1);
    _tokenHeader = setting(QStringLiteral("TokenHeader"));
    if (_tokenHeader.isEmpty())
        _tokenHeader = QStringLiteral("X-AUTH-TOKEN");
    _tokenParam = setting(QStringLiteral("TokenParam"));
    bool ok = false;
    // Text that is no whole number, zero and negative values keep the default of 3.
    const int per = setting(QStringLiteral("LoadPerPage")).toInt(&ok);
    if (ok && per > 0)
        LOAD_PER_PAGE = per;

    Service &service = Service::Instance();
    const Lifetime::Watch watch = _lifetime.watch();
    for (const Registered &row : operations()) {
        // The service layer holds these functions and may outlive the client, so the watch is
        // checked before this is used. The call itself returns undefined in every case; results
        // reach the caller through the callback among the arguments.
        service.addService(row.name, Value::function([this, watch, run = row.run](const ValueList &a) {
            if (!watch.expired())
                run(*this, CallArguments(a));
            return Value();
        }));
    }
}

KestroService::~KestroService() = default;

const std::vector<KestroService::Registered> &KestroService::operations()
{
    // Joined once on first use and then kept, so the returned reference stays valid and the
    // constructor and operationNames work from the same rows.
    static const std::vector<Registered> all = [] {
        std::vector<Registered> out;
        for (const auto *group : {&accountOperations(), &storyOperations(), &renderOperations(), &offeredOperations()})
            out.insert(out.end(), group->begin(), group->end());
        return out;
    }();
    return all;
}

const QStringList &KestroService::operationNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const Registered &row : operations())
            out << row.name;
        return out;
    }();
    return names;
}

Value KestroService::operation(const QString &name) const
{
    // Checking the client's own names first means that a name registered on the service layer by
    // something else gives undefined here.
    if (!operationNames().contains(name))
        return Value();
    return Service::Instance().method(name);
}

// ---- answering

void KestroService::answer(const Value &callback, const Value &result)
{
    // A callback that is not a function is skipped, so an operation can be called without one.
    if (callback.isFunction())
        ErrorReporter::guarded("service callback", [&] { callback.call({result}); });
}

void KestroService::complete(const Value &options)
{
    const Value fn = options.isRecord() ? options.get(QStringLiteral("complete")) : Value();
    if (fn.isFunction())
        fn.call();
}

// The callback sees the result before `complete` runs; fail uses the opposite order, so the two
// are not interchangeable in sequence.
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
    // Only the whole text is tested: "a/b" passes here and depends on pathSegment to encode its
    // slash, which is why the builders apply both.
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
    // Position 0 is not nullish and so addresses a member. Only a null or undefined position
    // becomes nullopt and addresses the whole collection.
    return storyMemberPath(storyID, QStringLiteral("frames"),
                           position.isNullish() ? std::nullopt : std::optional<QString>(position.toString()));
}

QString KestroService::assetPath(const QString &storyID, const QString &uid) const
{
    // The test is isNull and not isEmpty on purpose: a default QString means the argument was left
    // out, while "" is an id that storyMemberPath refuses. CallArguments::text gives the null text
    // for an argument left out, so that difference must survive on the way here.
    return storyMemberPath(storyID, QStringLiteral("assets"), uid.isNull() ? std::nullopt : std::optional<QString>(uid));
}

QString KestroService::renderPath(const QString &storyID, const QString &uid) const
{
    return storyMemberPath(storyID, QStringLiteral("renders"), uid.isNull() ? std::nullopt : std::optional<QString>(uid));
}

// Story "12" with "frames" and no member gives the service address plus "/stories/12/frames/";
// member "4" is appended after the last slash. An unusable story or member id empties the whole
// result, so that a bad member can't fall back to the collection.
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

QString KestroService::subPath(const QString &path, const QString &rest)
{
    // Appending to a refused path would produce a non-empty text such as "/followers", which would
    // get past the empty-address check in send.
    return path.isEmpty() ? QString() : path + rest;
}

void KestroService::defaultPer(const Value &options) const
{
    // The default is written into the options record that was passed in. A `per` that is already
    // set is kept, and options that are no record are left alone.
    if (options.isRecord() && options.get(QStringLiteral("per")).isNullish())
        options.set(QStringLiteral("per"), LOAD_PER_PAGE);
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
    // A web address needs a host, whereas a file address must not have one, which keeps out files
    // named on another machine.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme != QLatin1String("file") || !url.host().isEmpty())
        return false;
    // Only the files this app stored itself, inside its storage directory.
    const QString root = QFileInfo(StorageDirectory::instance().root()).canonicalFilePath();
    // canonicalFilePath resolves links and ".." and is empty for a file that doesn't exist, so the
    // comparison uses real locations. The added slash matters: with root "/data/app", the file
    // "/data/app-old/x" would otherwise match.
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

// ---- caches

void KestroService::clearRenderCache(const std::shared_ptr<Render> &render)
{
    if (!render)
        return;
    Cache &cache = Cache::Instance();
    const QString uid = render->uid();
    // The story entry is dropped even when the render has no uid yet; the entries below are keyed
    // by the uid and need one.
    if (!render->storyID().isEmpty())
        cache.removeItem(QStringLiteral("Story"), render->storyID());
    if (uid.isEmpty())
        return;
    cache.removeItem(QStringLiteral("Render"), uid);
    cache.removeFileItem(QStringLiteral("Videos"), uid + QStringLiteral(".mp4"));
    cache.removeFileItem(QStringLiteral("Renders"), uid);
    cache.removeFileItem(QStringLiteral("RenderImages"), uid);
}

// ---- the one request path

void KestroService::send(const QByteArray &method, const QString &address, const Value &fields, ReplyHandler reply,
                         const std::optional<Upload> &upload)
{
    // The reply handler runs here before send returns, so callers must be ready for an answer
    // during their own call.
    if (address.isEmpty()) {
        Logger::Instance().warn(QStringLiteral("KestroService: refused an id that is no path segment"));
        reply(failure());
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    // If the client has ended by the time the reply arrives, the reply is dropped: neither the
    // callback nor `complete` runs. A reply without arguments is passed on as undefined.
    const Value handler = Value::callback([watch, reply = std::move(reply)](const ValueList &r) {
        if (!watch.expired())
            reply(r.empty() ? Value() : r[0]);
    });
    if (upload)
        makeFileRequest(address, upload->bytes, upload->field, handler, QString::fromLatin1(method), fields);
    else
        makeURLRequest(address, handler, QString::fromLatin1(method), fields);
}

KestroService::ReplyHandler KestroService::whenRecord(const Value &callback, const Value &options,
                                                      std::function<void(const Value &parsed, const Value &text)> then)
{
    // The callback and options are captured by value because the handler runs after the operation
    // that made it has returned.
    return [callback, options, then = std::move(then)](const Value &reply) {
        const Value parsed = Service::parseReply(reply);
        if (!parsed.isRecord()) {
            fail(callback, options);
            return;
        }
        then(parsed, reply);
    };
}

void KestroService::formCall(const QByteArray &method, const QString &address, const Value &fields,
                             const Value &callback, const Value &options,
                             std::function<Value(const Value &parsed)> build, const std::optional<Upload> &upload)
{
    const auto answerBuilt = [callback, options, build = std::move(build)](const Value &parsed, const Value &) {
        // Only undefined means that build rejected the reply. A null result still counts as an
        // answer and goes through succeed.
        const Value result = build(parsed);
        if (result.isUndefined())
            fail(callback, options);
        else
            succeed(callback, result, options);
    };
    send(method, address, fields, whenRecord(callback, options, answerBuilt), upload);
}

void KestroService::formSend(const QByteArray &method, const QString &address, const Value &fields,
                             std::function<void(bool ok)> done, const std::optional<Upload> &upload)
{
    // Success is told by type: a reply arrives as text and a failure as a record. An empty text
    // therefore counts as success.
    send(method, address, fields, [done = std::move(done)](const Value &reply) { done(reply.isString()); }, upload);
}

// Returns true when the caller has to stop. The log line names the action but leaves out the
// address.
bool KestroService::refusesPublicLoad(const QUrl &url, const QString &what) const
{
    if (isLoadableAddress(url))
        return false;
    Logger::Instance().warn(QStringLiteral("KestroService: refused to ") + what +
                            QStringLiteral(" from an address that is not the server's or this app's"));
    return true;
}

void KestroService::publicPicture(const QString &address, std::function<void(const Value &image)> done)
{
    // A refused address gives undefined at once, before this method returns; an accepted one is
    // answered from the request's callback.
    if (refusesPublicLoad(QUrl(address), QStringLiteral("load a picture"))) {
        done(Value());
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    makePublicImageRequest(address, Value::callback([watch, done = std::move(done)](const ValueList &r) {
                               if (watch.expired())
                                   return;
                               const Value loaded = r.empty() ? Value() : r[0];
                               const Value image = loaded.isRecord() ? loaded.get(QStringLiteral("image")) : Value();
                               // A reply without an image under "image" becomes undefined, so done
                               // has just two cases to handle.
                               done(image.isImage() ? image : Value());
                           }));
}

} // namespace kestro
