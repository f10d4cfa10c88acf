/*
 * Answers the calls for renders, shapes and GIF streams. A named operation enters through the
 * table, which unpacks its arguments for the matching method. The lookups try the shared Cache
 * first and otherwise send a request, whose reply handler checks the reply, stores it and builds
 * the answer; an empty Value from a formCall handler means failure. Creating and updating a render
 * share renderReply, which passes the new render to clearRenderCache instead of storing it.
 * Streaming works in two steps: the caller first gets a handle that can stop the download, and the
 * picture follows later.
 */
#include "KestroService.h"

#include "CallArguments.h"
#include "ReplyRecords.h"
#include "application/models/Render.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Logger.h"
#include "platform/Clock.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>

namespace kestro {

namespace {

// A GIF states its size in bytes 6 to 9; anything else is asked of the
// platform's picture reader.
QSize pictureSize(const QByteArray &bytes)
{
    // Byte 9 is the last one read, hence the minimum of 10 bytes. Both numbers are stored low byte
    // first: 0x40 in byte 6 and 0x01 in byte 7 give 64 + 256 = 320 pixels of width.
    if (bytes.size() >= 10 && bytes.startsWith("GIF")) {
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        return QSize(b[6] | (b[7] << 8), b[8] | (b[9] << 8));
    }
    // QBuffer takes a pointer to a non-const array, so it needs its own QByteArray; Qt shares the
    // data until one side writes.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    // QImageReader gives an invalid size of -1 by -1 when it cannot tell; callers get 0 by 0
    // instead.
    return QSize(qMax(0, size.width()), qMax(0, size.height()));
}

} // namespace

const std::vector<KestroService::Registered> &KestroService::renderOperations()
{
    using A = const CallArguments &;
    // Built on the first call and kept, so the returned reference stays valid. The indexes follow
    // each operation's argument order, with the callback and then the options last; a change to a
    // signature must be made here too.
    static const std::vector<Registered> rows = {
        {QStringLiteral("getRender"), [](KestroService &s, A a) { s.getRender(a.text(0), a.text(1), a[2], a[3]); }},
        {QStringLiteral("createRender"),
         [](KestroService &s, A a) { s.createRender(a.text(0), a.text(1), a[2], a[3]); }},
        {QStringLiteral("updateRender"),
         [](KestroService &s, A a) { s.updateRender(a.text(0), a.object<Render>(1), a[2], a[3]); }},
        {QStringLiteral("getShapes"), [](KestroService &s, A a) { s.getShapes(a.text(0), a[1], a[2]); }},
        {QStringLiteral("getShape"), [](KestroService &s, A a) { s.getShape(a.text(0), a[1], a[2]); }},
        {QStringLiteral("streamGIF"), [](KestroService &s, A a) { s.streamGIF(a.text(0), a[1], a[2], a[3]); }},
    };
    return rows;
}

void KestroService::getRender(const QString &storyID, const QString &uid, const Value &callback, const Value &options)
{
    // An empty uid cannot name a cached render, and the force option asks for a fresh one; both go
    // straight to the server. A cached render is handed out as a copy, so changes made by the
    // caller do not reach the kept record.
    if (!uid.isEmpty() && !(options.isRecord() && options.get(QStringLiteral("force")).toBool())) {
        const auto cached = Cache::Instance().getItem(QStringLiteral("Render"), uid).objectAs<Render>();
        if (cached) {
            succeed(callback, Value::record({{QStringLiteral("render"), Value(cached->copyAs<Render>())}}), options);
            return;
        }
    }
    formCall("GET", renderPath(storyID, uid), Value(), callback, options,
             [](const Value &parsed) {
                 auto render = ReplyRecords::build<Render>(parsed);
                 // Never a render without its key: a list or any other shape fails.
                 if (render->uid().isEmpty())
                     return Value();
                 // Stored under the uid in the reply, which is also what a later lookup must ask
                 // for.
                 Cache::Instance().setItem(QStringLiteral("Render"), render->uid(), Value(render));
                 return Value::record({{QStringLiteral("render"), Value(render)}});
             });
}

void KestroService::renderReply(const QByteArray &method, const QString &storyID, const QString &address,
                                const Value &fields, const Value &callback, const Value &options)
{
    formCall(method, address, fields, callback, options, [this, storyID](const Value &parsed) {
        auto render = ReplyRecords::build<Render>(parsed);
        if (render->uid().isEmpty())
            return Value();
        // The reply may lack its story, so the id from the request is filled in before the render
        // goes to clearRenderCache and to the callback.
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
    // The optional fields join the form only when the caller gave them; otherwise the request does
    // not mention them at all.
    if (options.isRecord() && !options.get(QStringLiteral("delay")).isNullish())
        fields.set(QStringLiteral("render[delay]"), options.get(QStringLiteral("delay")));
    if (options.isRecord() && !options.get(QStringLiteral("numColumns")).isNullish())
        fields.set(QStringLiteral("render[num_columns]"), options.get(QStringLiteral("numColumns")));
    renderReply("POST", storyID, renderPath(storyID), fields, callback, options);
}

void KestroService::updateRender(const QString &storyID, const std::shared_ptr<Render> &render, const Value &callback,
                                 const Value &options)
{
    // The address and the status below are both read from the render, so a null one has to fail
    // first.
    if (!render) {
        fail(callback, options);
        return;
    }
    // Only the status is sent; other changes made to the render stay local. An empty uid is passed
    // on as an empty string that is not null, whichever of the two uid() returned.
    renderReply("PUT", storyID, renderPath(storyID, render->uid().isEmpty() ? QStringLiteral("") : render->uid()),
                Value::record({{QStringLiteral("render[status]"), render->getProperty(QStringLiteral("status"))}}),
                callback, options);
}

void KestroService::getShapes(const QString &packageID, const Value &callback, const Value &options)
{
    // Only lists are ever stored here, so isList() tells a hit from a miss, and an empty list
    // counts as a hit.
    const Value held = Cache::Instance().getItem(QStringLiteral("Shapes"), packageID);
    if (held.isList()) {
        succeed(callback, Value::record({{QStringLiteral("shapes"), held}}), options);
        return;
    }
    formCall("GET", subPath(packagePath(packageID), QStringLiteral("/shapes")), Value(), callback, options,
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
    // The cache holds the raw text of the document, so a hit is a string.
    if (held.isString()) {
        succeed(callback, Value::record({{QStringLiteral("shape"), held}}), options);
        return;
    }
    // Kept as the text that came, unparsed; but a reply that is no JSON object is no document.
    send("GET", subPath(shapePath(name), QStringLiteral("/content?v=2")), Value(),
         whenRecord(callback, options, [name, callback, options](const Value &, const Value &text) {
             Cache::Instance().setItem(QStringLiteral("Shape"), name, text);
             succeed(callback, Value::record({{QStringLiteral("shape"), text}}), options);
         }));
}

void KestroService::streamGIF(const QString &address, const Value &start, const Value &callback, const Value &options)
{
    if (refusesPublicLoad(QUrl(address), QStringLiteral("stream"))) {
        fail(callback, options);
        return;
    }
    // The handle reaches the start function before any download exists. If the caller closes it
    // there, no stop function is attached yet and only the flag is set, which is why the flag is
    // checked before the request is made.
    auto stream = std::make_shared<URLStream>();
    answer(start, Value::record({{QStringLiteral("urlStream"), Value(std::static_pointer_cast<ValueObject>(stream))}}));
    if (stream->stoppedByCaller) {
        complete(options);
        return;
    }
    // The download may outlive the service; the watch lets the end handler return before it
    // touches this.
    const Lifetime::Watch watch = _lifetime.watch();
    const Value ended = Value::callback([this, watch, stream, callback, options](const ValueList &r) {
        if (watch.expired())
            return;
        // finish() marks the stream closed, so a close() that comes later neither sets the flag
        // nor calls the stop function. After a stop by the caller only complete() runs, without an
        // answer to the callback.
        const bool stopped = stream->stoppedByCaller;
        stream->finish();
        if (stopped) {
            complete(options);
            return;
        }
        const Value downloaded = r.empty() ? Value() : r[0];
        if (!downloaded.isBytes()) {
            fail(callback, options);
            return;
        }
        const QByteArray bytes = downloaded.toBytes();
        const QSize size = pictureSize(bytes);
        // The answer comes 100 ms after the download has ended. The timer is bound to the
        // service's lifetime, so it is dropped if the service goes away in between.
        Clock::instance().start(100, false, [bytes, size, callback, options] {
            answer(callback, Value::record({{QStringLiteral("status"), true},
                                            {QStringLiteral("bytes"), Value(bytes)},
                                            {QStringLiteral("width"), size.width()},
                                            {QStringLiteral("height"), size.height()}}));
            complete(options);
        }, _lifetime.watch());
    });
    // From here on close() really stops the download, through the function that makeStreamRequest
    // returns.
    stream->attach(makeStreamRequest(address, ended));
}

} // namespace kestro
