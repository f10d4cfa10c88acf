/*
 * Runs operations, queued by group, and performs the HTTP requests behind them, turning each reply
 * into a Value for a handler. call starts an operation or lets it wait; makeRequest gives it a
 * complete function, and completeRequest then frees the group and starts the next. The request
 * builders all go through send, and onFinished either follows a redirect or answers the handler.
 * An operation that does not call complete keeps its group busy until a time-out, an exception or
 * clearRequests frees it. Timers are tied to _lifetime and reply handlers to _context, so both end
 * with the service.
 */
#include "Service.h"

#include "Auth.h"
#include "Cache.h"
#include "Configuration.h"
#include "Logger.h"
#include "Session.h"
#include "applib/common/IApplicationRoot.h"
#include "applib/events/AuthEvent.h"
#include "platform/ErrorReporter.h"
#include "platform/json/JsonReader.h"

#include <QImage>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSet>

#include <stdexcept>

namespace kestro {

namespace {

// Names that addService refuses and hasMethod reports as taken.
const QStringList &ownOperations()
{
    // The service's own members share the registry's name space and are never replaced.
    static const QStringList names = {
        QStringLiteral("call"),          QStringLiteral("addService"),   QStringLiteral("hasMethod"),
        QStringLiteral("isRequesting"),  QStringLiteral("isBusy"),       QStringLiteral("clearRequests"),
        QStringLiteral("handleError"),   QStringLiteral("mockRequest"),  QStringLiteral("getImage"),
        QStringLiteral("token"),         QStringLiteral("Instance"),     QStringLiteral("makeRequest"),
        QStringLiteral("completeRequest"), QStringLiteral("makeURLRequest"), QStringLiteral("makeFileRequest"),
        QStringLiteral("makePublicImageRequest"), QStringLiteral("makeImageRequest"), QStringLiteral("onIOError"),
        QStringLiteral("addEventListener"), QStringLiteral("removeEventListener"), QStringLiteral("dispatchEvent"),
        QStringLiteral("hasEventListener"), QStringLiteral("willTrigger"),
    };
    return names;
}

// The common form of a failed answer; handleError recognises it by its false status.
Value failure()
{
    return Value::record({{QStringLiteral("status"), false}});
}

// Used for log lines, since a GET carries its form fields in the query: "a/b?x=1#f" is logged as
// "a/b".
QString withoutQuery(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString errorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    // A code without a name in the enum is shown as its number.
    return key ? QString::fromLatin1(key) : QString::number(int(error));
}

QByteArray fieldText(const Value &value)
{
    // A field without a value (the e-mail sign-in's token) is sent empty.
    if (value.isNullish())
        return QByteArray();
    return value.toString().toUtf8();
}

// What the service needs of the configuration and of the running application.
namespace ServiceSettings {
QString text(const QString &name)
{
    const Value v = Configuration::Instance().getProperty(name);
    return v.isNullish() ? QString() : v.toString();
}
void alert(const QString &message)
{
    // Without an application root the message is dropped.
    if (IApplicationRoot *root = Session::root())
        root->showAlert(message);
}
bool isUserSignedIn()
{
    return Session::isUserSignedIn();
}
void sendToApplication(Event &event)
{
    if (IApplicationRoot *root = Session::root())
        root->sendToApplication(event);
}
} // namespace ServiceSettings

} // namespace

Service::Service() : _network(makeNetwork()), _context(std::make_unique<QObject>())
{
    // The settings are copied here, so the configuration must hold them before the first
    // Instance().
    _serviceURL = ServiceSettings::text(QStringLiteral("ServiceURL"));
    _tokenHeader = ServiceSettings::text(QStringLiteral("TokenHeader"));
    _tokenParam = ServiceSettings::text(QStringLiteral("TokenParam"));
    // Text that is not a whole number reads as 0, and 0 means no time-out: "5000" gives 5000, "5s"
    // gives 0.
    REQUEST_TIMEOUT = ServiceSettings::text(QStringLiteral("RequestTimeout")).toInt();
    if (REQUEST_TIMEOUT < 0)
        REQUEST_TIMEOUT = 0;
}

Service::~Service()
{
    // Replies still in flight answer nobody once the service is gone.
    _context.reset();
    _inFlight.clear();
}

// ---- registry

void Service::addService(const QString &name, const Value &operation)
{
    // The first registration wins. An empty name, a value that is no function or a name already
    // taken is ignored without a message.
    if (name.isEmpty() || !operation.isFunction() || hasMethod(name))
        return;
    _registry.insert(name, operation);
}

bool Service::hasMethod(const QString &name) const
{
    // True means the name is taken, not that method() has a function for it: "token" is true here,
    // yet ownMethod returns an empty Value for it.
    return _registry.contains(name) || ownOperations().contains(name);
}

Value Service::method(const QString &name) const
{
    auto it = _registry.constFind(name);
    if (it != _registry.constEnd())
        return *it;
    return ownMethod(name);
}

Value Service::ownMethod(const QString &name) const
{
    // The returned functions call non-const members later, possibly after the service is gone, so
    // they check the watch before touching this pointer.
    auto *self = const_cast<Service *>(this);
    const Lifetime::Watch watch = _lifetime.watch();
    if (name == QLatin1String("getImage")) {
        // Missing arguments read as empty strings for type, id and address, and as empty Values
        // for callback and options.
        return Value::function([self, watch](const ValueList &a) {
            if (!watch.expired())
                self->getImage(a.size() > 0 ? a[0].toString() : QString(), a.size() > 1 ? a[1].toString() : QString(),
                               a.size() > 2 ? a[2].toString() : QString(), a.size() > 3 ? a[3] : Value(),
                               a.size() > 4 ? a[4] : Value());
            return Value();
        });
    }
    if (name == QLatin1String("mockRequest")) {
        return Value::function([self, watch](const ValueList &a) {
            if (!watch.expired())
                self->mockRequest(a.size() > 0 ? a[0] : Value(), a.size() > 1 ? a[1] : Value());
            return Value();
        });
    }
    return Value();
}

// ---- queue

void Service::call(const Value &method, ValueList params, const QString &group, int groupDelay)
{
    auto request = std::make_shared<Request>();
    request->method = method;
    request->params = std::move(params);
    request->group = group;
    request->groupDelay = groupDelay;
    // Without a group the operation runs at once. Its callback is not recorded, so a time-out
    // completes the request but sends no failure to the callback.
    if (group.isEmpty()) {
        makeRequest(request);
        return;
    }
    const ValueList &args = request->params;
    // The list is served from its end. With B waiting, a new C gives [C, B] and B runs first; a
    // priority P then gives [C, B, P] and P runs next.
    QList<std::shared_ptr<Request>> &waiting = _requests[group];
    const bool priority = !args.empty() && args.back().isRecord() && args.back().get(QStringLiteral("priority")) == Value(1);
    if (priority)
        waiting.append(request); // the end of the list runs next
    else
        waiting.prepend(request);
    // The callback is looked for just before the last parameter: for (id, callback, options) the
    // index is 1. It must be recorded before takeNext, because makeRequest reads it.
    if (args.size() >= 2 && args[args.size() - 2].isFunction()) {
        request->callbackIndex = int(args.size()) - 2;
        request->callback = args[args.size() - 2];
    }
    // A busy group picks the request up later, when completeRequest gets to it.
    if (!_requesting.value(group))
        takeNext(group);
}

void Service::takeNext(const QString &group)
{
    auto it = _requests.find(group);
    // Also reached after a group delay, during which clearRequests may have emptied the queue; the
    // group then becomes idle.
    if (it == _requests.end() || it->isEmpty()) {
        _requesting[group] = false;
        return;
    }
    makeRequest(it->takeLast());
}

void Service::makeRequest(const std::shared_ptr<Request> &request)
{
    if (!request)
        return;
    ++_activeRequests;
    // _inFlight owns the request while it runs, as the queue has already let go of it.
    _inFlight.insert(request);
    if (!request->group.isEmpty())
        _requesting[request->group] = true;

    // The request's own parameters will hold the complete function, so a strong pointer in that
    // function would be a cycle and the request would never be freed.
    const std::weak_ptr<Request> weak = request;
    const Lifetime::Watch watch = _lifetime.watch();
    // Ignores its arguments and may be called repeatedly: completeRequest acts on the first call
    // only.
    const Value complete = Value::function([this, weak, watch](const ValueList &) {
        if (watch.expired())
            return Value();
        if (auto r = weak.lock())
            completeRequest(r);
        return Value();
    });

    ValueList &params = request->params;
    // The operation can count on an options record as its last parameter. Appending one leaves
    // callbackIndex valid, because that index counts from the front.
    if (params.empty() || !params.back().isRecord())
        params.push_back(Value::record());
    const Value options = params.back();
    options.set(QStringLiteral("complete"), complete);

    // A grouped callback gets one answer: the time-out's failure, or the
    // operation's answer, whichever comes first; a later one is dropped.
    if (request->callback.isFunction() && request->callbackIndex >= 0 && request->callbackIndex < int(params.size())) {
        const Value original = request->callback;
        // The wrapper shares the flag rather than the request, so it can still tell that an answer
        // is late after the request has been freed.
        const std::shared_ptr<bool> answered = request->answered;
        params[size_t(request->callbackIndex)] = Value::function([original, answered, watch](const ValueList &args) {
            if (*answered) {
                if (!watch.expired())
                    Logger::Instance().log(QStringLiteral("Service: a late answer to a timed-out request was dropped"),
                                           Logger::WARN);
                return Value();
            }
            *answered = true;
            // The flag is already set at this point, so a callback that triggers a second answer
            // does not run twice.
            return original.call(args);
        });
    }

    int timeout = REQUEST_TIMEOUT;
    const Value given = options.get(QStringLiteral("timeout"));
    // A timeout in the options replaces the default, and 0 switches it off: with a default of
    // 30000, 5000 gives 5000 and 0 gives none. Null or an empty string keeps the default.
    if (!given.isNullish() && !(given.isString() && given.toString().isEmpty()))
        timeout = given.toInt();
    if (timeout > 0) {
        request->completeInterval = Clock::instance().start(timeout, false, [this, weak] {
            auto r = weak.lock();
            if (!r)
                return;
            // The timer has fired, and -1 tells completeRequest that there is nothing left to
            // cancel.
            r->completeInterval = -1;
            // Calls the recorded callback, not the wrapper, and raises the flag first, so that an
            // answer arriving during or after the call is dropped.
            if (r->callback.isFunction() && !*r->answered) {
                *r->answered = true;
                try {
                    r->callback.call({failure()});
                } catch (const std::exception &e) {
                    Logger::Instance().log(QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Logger::ERROR);
                } catch (...) {
                    Logger::Instance().log(QStringLiteral("Error: unknown"), Logger::ERROR);
                }
            }
            // Reached even when the callback throws, or the group would stay busy. The operation
            // itself is not stopped; its network request may still finish.
            completeRequest(r);
        }, watch);
    }

    if (!request->method.isFunction()) {
        Logger::Instance().log(QStringLiteral("Service: a request names no operation"), Logger::ERROR);
        // Completed all the same, so that the requests waiting behind it get their turn.
        completeRequest(request);
        return;
    }
    try {
        request->method.call(params);
    } catch (const std::exception &e) {
        Logger::Instance().log(QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Logger::ERROR);
        // After an exception the operation may never call complete, so the group is freed here. If
        // it had already called it, this does nothing.
        completeRequest(request);
    }
}

void Service::completeRequest(const std::shared_ptr<Request> &request)
{
    // The complete function, the time-out and a failed start can each get here for the same
    // request; counting it twice would also start two waiting requests.
    if (!request || request->completed)
        return;
    request->completed = true;
    // Keeps the request alive through the erase, which drops the service's owning reference.
    const std::shared_ptr<Request> keep = request;
    _inFlight.erase(keep);
    if (_activeRequests > 0)
        --_activeRequests;
    // Otherwise the time-out could still send a failure for a request that is done.
    if (request->completeInterval != -1) {
        Clock::instance().cancel(request->completeInterval);
        request->completeInterval = -1;
    }
    if (request->group.isEmpty())
        return;
    const QString group = request->group;
    auto it = _requests.find(group);
    // With nothing waiting, the group is idle at once and groupDelay is not applied, so a call
    // made right afterwards starts immediately.
    if (it == _requests.end() || it->isEmpty()) {
        _requesting[group] = false;
        return;
    }
    if (request->groupDelay <= 0) {
        // The next operation starts inside this call, so operations that complete at once nest one
        // level deeper for each request.
        takeNext(group);
        return;
    }
    // The group stays busy during the delay, so calls made meanwhile wait.
    Clock::instance().start(request->groupDelay, false, [this, group] { takeNext(group); }, _lifetime.watch());
}

bool Service::isRequesting(const QString &group) const
{
    return _requesting.value(group);
}

// Drops waiting requests only, without answering their callbacks. Those in flight run on and still
// answer, but the group counts as idle, so the next call starts beside them.
void Service::clearRequests(const QString &group)
{
    if (group.isEmpty()) {
        for (auto it = _requests.begin(); it != _requests.end(); ++it)
            it->clear();
        for (auto it = _requesting.begin(); it != _requesting.end(); ++it)
            *it = false;
        return;
    }
    if (_requests.contains(group))
        _requests[group].clear();
    if (_requesting.contains(group))
        _requesting[group] = false;
}

// ---- results

bool Service::handleError(const Value &result, const Value &error, const QString &message)
{
    // True tells the caller to go on. Text, anything that is no record, and a record without a
    // status all pass; only a record such as {status: false} is a failure.
    if (result.isString() || !result.isRecord() || !result.has(QStringLiteral("status"))
        || result.get(QStringLiteral("status")).toBool())
        return true;
    if (error.isFunction())
        error.call();
    if (!message.isEmpty())
        ServiceSettings::alert(message);
    return false;
}

Value Service::parseReply(const Value &reply)
{
    // A failed request arrives as a record, not as text, so it gives an empty Value here, just as
    // malformed JSON does.
    if (!reply.isString())
        return Value();
    const JsonReader::Result parsed = JsonReader::parse(reply.toString());
    return parsed.ok ? parsed.value : Value();
}

void Service::answer(const Value &handler, const Value &result)
{
    if (!handler.isFunction())
        return;
    ErrorReporter::guarded("service handler", [&] { handler.call({result}); });
}

void Service::completeOptions(const Value &options)
{
    // Options without a complete function are accepted, so the helpers also work when called
    // outside the queue.
    const Value complete = options.isRecord() ? options.get(QStringLiteral("complete")) : Value();
    if (complete.isFunction())
        complete.call();
}

namespace {

Service::NetworkFactory &networkFactory()
{
    // A local static exists from its first use, whatever order other statics are set up in.
    static Service::NetworkFactory factory;
    return factory;
}

} // namespace

void Service::setNetworkFactory(NetworkFactory factory)
{
    // The factory is consulted when a Service is constructed, so it must be set before the first
    // Instance(); an existing service keeps its network.
    networkFactory() = std::move(factory);
}

std::unique_ptr<QNetworkAccessManager> Service::makeNetwork()
{
    return networkFactory() ? networkFactory()() : std::make_unique<QNetworkAccessManager>();
}

void Service::mockRequest(const Value &callback, const Value &options)
{
    // Answers after 100 ms with an empty record, which handleError lets pass because it has no
    // status. The options are completed after the answer, as with a real request.
    Clock::instance().start(100, false, [callback, options] {
        answer(callback, Value::record());
        completeOptions(options);
    }, _lifetime.watch());
}

QString Service::token() const
{
    const QString held = Auth::Instance().authToken();
    // The token held by Auth comes first; _token serves only while that one is empty.
    return held.isEmpty() ? _token : held;
}

// ---- wire formats

QByteArray Service::formEncode(const Value &fields)
{
    QByteArray out;
    if (!fields.isRecord())
        return out;
    for (const QString &key : fields.keys()) {
        // makeRequest adds this function to the options, and those may be passed on as the fields.
        // Without the test it would be sent as a field; {a: "x y", b: null, complete: f} gives
        // "a=x%20y&b=".
        if (key == QLatin1String("complete"))
            continue;
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(QString::fromUtf8(fieldText(fields.get(key))));
    }
    return out;
}

const QByteArray &Service::boundary()
{
    // Made once per process, because the Content-Type header and the body must name the same
    // boundary. It is 32 random letters from a to y and is not compared with the content.
    static const QByteArray made = [] {
        QByteArray b(32, 'a');
        for (char &c : b)
            c = char('a' + QRandomGenerator::global()->bounded(25));
        return b;
    }();
    return made;
}

// Builds the parts in a fixed order: the fields, "Filename", the file itself, then "Upload". Field
// names go out as Latin-1 and values as UTF-8.
QByteArray Service::multipartBody(const Value &fields, const QString &fieldName, const QByteArray &bytes)
{
    const QByteArray &b = boundary();
    const QByteArray fileName = "file";
    const auto textPart = [&b](const QByteArray &name, const QByteArray &value) {
        // The empty line ends the part's headers, and the final line break is needed before the
        // next boundary.
        return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    QByteArray body;
    if (fields.isRecord()) {
        for (const QString &key : fields.keys()) {
            if (key == QLatin1String("complete"))
                continue;
            body += textPart(key.toLatin1(), fieldText(fields.get(key)));
        }
    }
    body += textPart("Filename", fileName);
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + fieldName.toLatin1() + "\"; filename=\"" + fileName
            + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n\r\n";
    body += textPart("Upload", "Submit Query");
    // The two hyphens after the boundary mark the end of the whole body.
    body += "--" + b + "--";
    return body;
}

QString Service::pathSegment(const QString &text)
{
    // Slashes are escaped too, so an id cannot add a level to the path: "a/b c" gives "a%2Fb%20c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

void Service::getImage(const QString &type, const QString &id, const QString &address, const Value &callback,
                       const Value &options)
{
    // Tries three sources in turn: a picture in the cache, the address kept with a cached item,
    // and last a download. The first answers before getImage returns.
    const Value item = Cache::Instance().getFileItem(type, id);
    if (item.isRecord() && item.get(QStringLiteral("image")).isImage()) {
        // QImage shares its pixels: the caller's copy costs no pixel data.
        answer(callback, Value::record({{QStringLiteral("image"), Value(item.get(QStringLiteral("image")).toImage())}}));
        completeOptions(options);
        return;
    }
    const Lifetime::Watch watch = _lifetime.watch();
    if (item.isRecord() && !item.get(QStringLiteral("url")).isNullish()) {
        const QString fileAddress = item.get(QStringLiteral("url")).toString();
        // The null byte array tells onImageLoaded that nothing was downloaded beforehand, so it
        // takes the bytes from the loaded record.
        makePublicImageRequest(fileAddress, Value::callback([this, watch, type, id, fileAddress, callback, options](const ValueList &a) {
            if (!watch.expired())
                onImageLoaded(type, id, fileAddress, QByteArray(), a.empty() ? Value() : a[0], callback, options);
        }));
        return;
    }
    const bool cacheImage = options.isRecord() && options.get(QStringLiteral("cacheImage")).toBool();
    QNetworkRequest request{QUrl(address)};
    send(Kind::Download, "GET", request, QByteArray(), Value::callback([=, this](const ValueList &a) {
        if (watch.expired())
            return;
        const Value result = a.empty() ? Value() : a[0];
        // A failed download arrives as a record, so anything other than bytes counts as a failure.
        if (!result.isBytes()) {
            answer(callback, failure());
            completeOptions(options);
            return;
        }
        const QByteArray bytes = result.toBytes();
        QString loadFrom = address;
        if (cacheImage) {
            // Stored before decoding is tried: a video is kept even though it is no picture.
            Cache::Instance().setFileItem(type, id, bytes);
            // Read back to learn where the cache put the bytes; without an address there, the
            // picture is loaded from the original one.
            const Value stored = Cache::Instance().getFileItem(type, id);
            if (stored.isRecord() && !stored.get(QStringLiteral("url")).isNullish())
                loadFrom = stored.get(QStringLiteral("url")).toString();
        }
        makePublicImageRequest(loadFrom, Value::callback([this, watch, type, id, loadFrom, bytes, callback, options](const ValueList &b) {
            if (!watch.expired())
                onImageLoaded(type, id, loadFrom, bytes, b.empty() ? Value() : b[0], callback, options);
        }));
    }), false);
}

void Service::onImageLoaded(const QString &type, const QString &id, const QString &recordedAddress,
                            const QByteArray &downloaded, const Value &loaded, const Value &callback,
                            const Value &options)
{
    // A loaded picture comes without a status and counts as true, while the false of a failure is
    // passed on.
    const Value status = loaded.isRecord() && loaded.has(QStringLiteral("status")) ? loaded.get(QStringLiteral("status"))
                                                                                     : Value(true);
    const Value image = loaded.isRecord() ? loaded.get(QStringLiteral("image")) : Value();
    if (image.isImage()) {
        // A picture whose address contains "missing" is still answered, but not kept in the cache.
        if (!recordedAddress.contains(QLatin1String("missing")))
            Cache::Instance().setItem(type, id, Value(image.toImage()));
        // Tests for null, not for empty: a null array means that no download came before, while an
        // empty download is passed on as it is.
        const QByteArray bytes = downloaded.isNull() ? loaded.get(QStringLiteral("bytes")).toBytes() : downloaded;
        answer(callback, Value::record({{QStringLiteral("image"), Value(image.toImage())},
                                        {QStringLiteral("bytes"), Value(bytes)},
                                        {QStringLiteral("status"), status}}));
    } else {
        answer(callback, Value::record({{QStringLiteral("status"), status}}));
    }
    completeOptions(options);
}

// ---- HTTP

bool Service::isServiceAddress(const QUrl &url) const
{
    // Decides whether a request may carry the token. Scheme, host and port must match and the path
    // must lie at or below the service's path; without a service address nothing matches.
    if (_serviceURL.isEmpty())
        return false;
    const QUrl base(_serviceURL);
    if (!base.isValid() || base.scheme().compare(url.scheme(), Qt::CaseInsensitive) != 0
        || base.host().compare(url.host(), Qt::CaseInsensitive) != 0)
        return false;
    // A port left out counts as the default of the scheme, so an https address without a port
    // matches one with 443.
    const int defaultPort = base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    if (base.port(defaultPort) != url.port(defaultPort))
        return false;
    QString basePath = base.path(QUrl::FullyEncoded);
    const QString path = url.path(QUrl::FullyEncoded);
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // Compared with a slash added, so for the base "/api" both "/api" and "/api/x" match but
    // "/apix" does not. A base of "/" has become empty above and matches any path.
    return basePath.isEmpty() || path == basePath || path.startsWith(basePath + QLatin1Char('/'));
}

void Service::makeURLRequest(const QString &address, const Value &handler, const QString &method, const Value &fields)
{
    QByteArray verb = method.toUpper().toLatin1();
    // Any other method is sent as a GET, which moves the fields into the query.
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE")
        verb = "GET";
    const QByteArray form = formEncode(fields);
    QUrl url(address);
    // Removed before the query is appended, because text added behind a "#" would belong to the
    // fragment.
    url.setFragment(QString());
    QByteArray body;
    if (verb == "GET") {
        if (!form.isEmpty()) {
            QByteArray encoded = url.toEncoded();
            // "list" with b=2 becomes "list?b=2", and "list?a=1" becomes "list?a=1&b=2". Joining
            // the encoded form keeps its percent escapes from being encoded again.
            encoded += (url.hasQuery() ? "&" : "?") + form;
            url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
        }
    } else {
        body = form;
    }
    QNetworkRequest request(url);
    if (verb != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    Logger::Instance().log(QString::fromLatin1(verb) + QLatin1Char(':') + withoutQuery(url));
    send(Kind::Form, verb, request, body, handler, true);
}

void Service::makeFileRequest(const QString &address, const QByteArray &bytes, const QString &fieldName,
                              const Value &handler, const QString &method, const Value &fields)
{
    QByteArray verb = method.toUpper().toLatin1();
    // An upload needs a body, so any method but POST and PUT becomes POST.
    if (verb != "POST" && verb != "PUT")
        verb = "POST";
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary()));
    send(Kind::Upload, verb, request, multipartBody(fields, fieldName, bytes), handler, true);
}

// Differs from makeImageRequest only in that the token is never sent along.
void Service::makePublicImageRequest(const QString &address, const Value &handler)
{
    send(Kind::Picture, "GET", QNetworkRequest(QUrl(address)), QByteArray(), handler, false);
}

void Service::makeImageRequest(const QString &address, const Value &handler)
{
    send(Kind::Picture, "GET", QNetworkRequest(QUrl(address)), QByteArray(), handler, true);
}

std::function<void()> Service::makeStreamRequest(const QString &address, const Value &handler)
{
    auto stoppable = std::make_shared<Stoppable>();
    send(Kind::Download, "GET", QNetworkRequest(QUrl(address)), QByteArray(), handler, false, stoppable);
    return [stoppable] {
        // Set before the abort, which can emit finished at once; onFinished has to see the flag to
        // treat this as a stop and not as a network error.
        stoppable->stopped = true;
        // send stores the reply of each hop here, so the abort reaches the current one even after
        // a redirect.
        if (stoppable->reply)
            stoppable->reply->abort();
    };
}

void Service::send(Kind kind, const QByteArray &method, QNetworkRequest request, const QByteArray &body,
                   const Value &handler, bool withToken, std::shared_ptr<Stoppable> stoppable)
{
    // Fixed at the first hop and copied along, so later log lines name the address that was asked
    // for, not the redirect's target.
    const QString logAddress = QString::fromLatin1(method) + QLatin1Char(':') + withoutQuery(request.url());
    send(Sent{kind, method, std::move(request), body, handler, withToken, logAddress, 0, QString(),
              std::move(stoppable)});
}

void Service::send(Sent sent)
{
    // Redirects are followed here, hop by hop, so that each hop decides anew
    // whether the token goes with it; Qt would copy it to every hop. TLS
    // errors are never ignored (no handler for them is installed).
    QNetworkRequest request = sent.request;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A hop is copied from the one before it, so the old token is cleared. The header is set on
    // the local request only, which leaves the stored one without a token for the next hop.
    sent.sentToken.clear();
    if (sent.withToken && _useTokenAuthentication && !_tokenHeader.isEmpty() && isServiceAddress(request.url())) {
        const QString t = token();
        if (!t.isEmpty()) {
            request.setRawHeader(_tokenHeader.toLatin1(), t.toUtf8());
            sent.sentToken = t;
        }
    }
    QNetworkReply *reply = nullptr;
    if (sent.method == "GET")
        reply = _network->get(request);
    else
        reply = _network->sendCustomRequest(request, sent.method, sent.body);
    if (sent.stoppable)
        sent.stoppable->reply = reply;
    // The lambda takes over the whole Sent, since a redirect needs its request and body again.
    // Using _context as the receiver ends the connection once that object is deleted.
    QObject::connect(reply, &QNetworkReply::finished, _context.get(),
                     [this, reply, sent = std::move(sent)] { onFinished(sent, reply); });
}

// Returns true when the reply needs no more work: the next hop is under way, or the redirect was
// refused and the handler already has its failure.
bool Service::followRedirect(const Sent &sent, QNetworkReply *reply, int status)
{
    static const QSet<int> redirects = {301, 302, 303, 307, 308};
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!redirects.contains(status) || location.isEmpty())
        return false;
    const QUrl from = reply->url();
    // A relative target is resolved against the address that answered, and only then can scheme,
    // host and port be compared.
    const QUrl next = from.resolved(location);
    const auto port = [](const QUrl &u) {
        return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    // Only within the same scheme, host and port, as before.
    QString refused;
    if (next.scheme().compare(from.scheme(), Qt::CaseInsensitive) != 0
        || next.host().compare(from.host(), Qt::CaseInsensitive) != 0 || port(next) != port(from))
        refused = QStringLiteral("InsecureRedirectError");
    else if (sent.redirects >= MAX_REDIRECTS)
        refused = QStringLiteral("TooManyRedirectsError");
    if (!refused.isEmpty()) {
        Logger::Instance().log(QStringLiteral("IOError %1 on %2").arg(refused, sent.logAddress), Logger::FATAL);
        answer(sent.handler, failure());
        return true;
    }
    // Method and body carry over unless they are dropped below, as with a 307 or with a 302 after
    // a PUT.
    Sent hop = sent;
    hop.redirects = sent.redirects + 1;
    hop.request.setUrl(next);
    // 303, and 301/302 after a POST, continue as a GET without the body.
    if (status == 303 || ((status == 301 || status == 302) && sent.method == "POST")) {
        hop.method = "GET";
        hop.body.clear();
        hop.request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    send(std::move(hop));
    return true;
}

void Service::onFinished(const Sent &sent, QNetworkReply *reply)
{
    // This runs inside the reply's own signal, so the reply may only be deleted later, from the
    // event loop.
    reply->deleteLater();
    if (sent.stoppable && sent.stoppable->stopped) {
        // Stopped by its caller: no failure of the network's to report.
        answer(sent.handler, failure());
        return;
    }
    const Kind kind = sent.kind;
    const Value &handler = sent.handler;
    const QString &logAddress = sent.logAddress;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool hasStatus = statusAttribute.isValid();
    const int status = statusAttribute.toInt();
    // A redirect finishes without an error under the manual policy, so it is looked for before the
    // result is judged. The handler is then answered by the last hop or by the refusal.
    if (hasStatus && reply->error() == QNetworkReply::NoError && followRedirect(sent, reply, status))
        return;
    const QByteArray bytes = reply->readAll();
    // Replies without an HTTP status, such as those for local files, are judged by the error
    // alone. With a status, 204 passes and 304 does not.
    const bool ok = reply->error() == QNetworkReply::NoError && (!hasStatus || (status >= 200 && status < 300));

    // Only a refusal of the token the session holds now ends it: a request sent
    // before a sign-in or a reset link replaced the token says nothing of the new one.
    if (kind == Kind::Form && hasStatus && status == 401 && ServiceSettings::isUserSignedIn()
        && sent.sentToken == token()) {
        // Sent before the handler is answered below, and only for form requests, so a 401 on an
        // upload or a picture does not end the session.
        AuthEvent logout(AuthEvent::LOGOUT);
        logout.resignin = true;
        ServiceSettings::sendToApplication(logout);
    }
    if (!ok) {
        // Qt's own error text carries the whole address, query included.
        // Transport failures, and replies cut short after a success status.
        if (!hasStatus || status < 400)
            Logger::Instance().log(QStringLiteral("IOError %1 on %2").arg(errorName(reply->error()), logAddress),
                                   Logger::FATAL);
        else if (kind != Kind::Upload)
            Logger::Instance().log(QStringLiteral("%1 answered %2").arg(logAddress).arg(status), Logger::WARN);
    }

    // A handler can run an event loop in which another reply finishes, so the status being
    // answered is saved and put back.
    const int outer = s_answeringStatus;
    // Zero stands for a reply without an HTTP status.
    s_answeringStatus = hasStatus ? status : 0;
    // Its destructor restores the outer value on each return of the switch and also when an
    // exception passes through.
    struct Restore {
        int value;
        ~Restore() { s_answeringStatus = value; }
    } restore{outer};
    switch (kind) {
    case Kind::Form:
    case Kind::Upload:
        // Success is text and failure a record, which is how parseReply and handleError tell them
        // apart.
        answer(handler, ok ? Value(QString::fromUtf8(bytes)) : failure());
        return;
    case Kind::Download:
        answer(handler, ok ? Value(bytes) : failure());
        return;
    case Kind::Picture: {
        QImage image;
        if (ok)
            image.loadFromData(bytes);
        // An image that was never loaded and one that could not be decoded are both null. Only the
        // second is logged here, as a failed request was logged above.
        if (image.isNull()) {
            if (ok)
                Logger::Instance().log(QStringLiteral("IOError: no picture in the reply of %1").arg(logAddress),
                                       Logger::FATAL);
            answer(handler, failure());
            return;
        }
        // Carries no status, which onImageLoaded reads as success; the raw bytes go along so that
        // the caller can keep the file as it was received.
        answer(handler, Value::record({{QStringLiteral("image"), Value(image)}, {QStringLiteral("bytes"), Value(bytes)}}));
        return;
    }
    }
}

} // namespace kestro
