#pragma once

#include "Manager.h"
#include "applib/common/Request.h"
#include "platform/Lifetime.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <set>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;

namespace kestro {

// The one gateway to the network: a queue that runs service operations under
// one calling convention (arguments, callback, options with `complete`), a
// registry of operations by name, and the HTTP primitives the operations use.
// Operations answer their callback once with one result object; the HTTP
// layer hands their handlers the reply text or {status: false}.
class Service : public Manager {
public:
    Service();
    ~Service() override;
    static Service &Instance() { return CreateInstance<Service>(); }

    // Runs the operation now (no group) or queues it in its group, which runs
    // one request at a time; a call whose options carry priority 1 runs next.
    void call(const Value &method, ValueList params, const QString &group = QString(), int groupDelay = 0);

    // Registers an operation under its name unless the name is taken (the
    // service's own operations are never replaced).
    void addService(const QString &name, const Value &operation);
    bool hasMethod(const QString &name) const;
    // The registered or own operation of that name, or undefined.
    Value method(const QString &name) const;

    bool isRequesting(const QString &group) const;
    bool isBusy() const { return _activeRequests > 0; }
    // Requests started and not yet completed.
    int activeRequests() const { return _activeRequests; }
    void clearRequests(const QString &group = QString());

    // False (after calling error and showing the message) when the result is a
    // failure: not text, with a false status.
    static bool handleError(const Value &result, const Value &error = Value(), const QString &message = QString());

    void mockRequest(const Value &callback, const Value &options);
    // A picture through the cache: memory, stored file, or download. Run it through call().
    void getImage(const QString &type, const QString &id, const QString &address, const Value &callback,
                  const Value &options);

    // The HTTP status of the reply whose handler runs right now: 0 for a
    // transport failure, -1 outside a reply's handler. Lets a caller tell the
    // server's refusal from a failed connection, which the failure result hides.
    static int answeringStatus() { return s_answeringStatus; }

    // The network every request of the service layer and the app's client
    // goes through, made when they are. The fuzz targets put in one that
    // answers in-process; an empty factory is Qt's own network.
    using NetworkFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;
    static void setNetworkFactory(NetworkFactory factory);
    static std::unique_ptr<QNetworkAccessManager> makeNetwork();

    // The session token the requests carry.
    QString token() const;

    int requestTimeout() const { return REQUEST_TIMEOUT; }
    const QString &serviceURL() const { return _serviceURL; }

    // Building blocks of the wire formats.
    // key=value pairs joined by "&", every key and value UTF-8 and percent-encoded.
    static QByteArray formEncode(const Value &fields);
    // The upload body; the boundary is made once per run.
    static QByteArray multipartBody(const Value &fields, const QString &fieldName, const QByteArray &bytes);
    static const QByteArray &boundary();
    // An id or name as one percent-encoded path segment.
    static QString pathSegment(const QString &text);
    // The reply text as parsed JSON; undefined for a failure result or text that is not JSON.
    static Value parseReply(const Value &reply);

protected:
    virtual void makeRequest(const std::shared_ptr<Request> &request);
    void completeRequest(const std::shared_ptr<Request> &request);

    void makeURLRequest(const QString &address, const Value &handler, const QString &method = QStringLiteral("GET"),
                        const Value &fields = Value());
    void makeFileRequest(const QString &address, const QByteArray &bytes, const QString &fieldName,
                         const Value &handler, const QString &method = QStringLiteral("POST"),
                         const Value &fields = Value());
    void makePublicImageRequest(const QString &address, const Value &handler);
    void makeImageRequest(const QString &address, const Value &handler);
    // A download of the address without the token, as one would stream it:
    // the handler has every byte once it ends, or {status: false}. The
    // function it gives stops the download early; the handler then has
    // {status: false} and nothing is logged.
    std::function<void()> makeStreamRequest(const QString &address, const Value &handler);

    // Whether the address lies under the service's base address (same scheme,
    // host and port, path at or below the base path): only those get the token.
    bool isServiceAddress(const QUrl &url) const;

    // Set by subclasses (the app's client) in their constructor.
    QString _serviceURL;
    bool _useTokenAuthentication = false;
    QString _tokenHeader;
    QString _tokenParam;
    QString _token;

private:
    enum class Kind { Form, Upload, Picture, Download };
    // The reply in flight of a request its caller may stop, hop after hop.
    struct Stoppable {
        QPointer<QNetworkReply> reply;
        bool stopped = false;
    };
    // One request as asked for, before the token is added: what a redirect
    // sends again to the next address.
    struct Sent {
        Kind kind;
        QByteArray method;
        QNetworkRequest request;
        QByteArray body;
        Value handler;
        bool withToken;
        QString logAddress;
        int redirects = 0;
        // The session token this hop carried (empty when none went).
        QString sentToken;
        std::shared_ptr<Stoppable> stoppable; // none: runs to its end
    };
    static constexpr int MAX_REDIRECTS = 10;
    void send(Kind kind, const QByteArray &method, QNetworkRequest request, const QByteArray &body,
              const Value &handler, bool withToken, std::shared_ptr<Stoppable> stoppable = nullptr);
    void send(Sent sent);
    bool followRedirect(const Sent &sent, QNetworkReply *reply, int status);
    void onFinished(const Sent &sent, QNetworkReply *reply);
    void onImageLoaded(const QString &type, const QString &id, const QString &recordedAddress,
                       const QByteArray &downloaded, const Value &answer, const Value &callback, const Value &options);
    static void answer(const Value &handler, const Value &result);
    static void completeOptions(const Value &options);
    void takeNext(const QString &group);
    Value ownMethod(const QString &name) const;

    static inline int s_answeringStatus = -1;
    int REQUEST_TIMEOUT = 0;
    QHash<QString, QList<std::shared_ptr<Request>>> _requests;
    QHash<QString, bool> _requesting;
    int _activeRequests = 0;
    std::set<std::shared_ptr<Request>> _inFlight;
    QHash<QString, Value> _registry;

    // Declared in this order so that the reply connections (on _context) go
    // before the network manager and its replies do.
    std::unique_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<QObject> _context;
    Lifetime _lifetime;
};

} // namespace kestro
