#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace kestro::fuzz {

// What every request of one input is answered with: the status (0 for a
// connection that fails before any status), the body cut into the chunks
// that arrive one event-loop turn apart, and how many requests are answered
// at all (later ones fail to connect, so a reply that makes the client ask
// again and again still ends).
struct ReplyScript {
    int status = 200;
    QList<QByteArray> chunks;
    // Where a redirect status points (resolved against the request's address).
    QUrl location;
    int maxRequests = 64;
    int requests = 0; // how many were made this input
    // Runs after each chunk has been read out (its count from 1), so that a
    // caller may stop the download between two chunks.
    std::function<void(int delivered)> afterChunk;
};

// A reply served from a ReplyScript, the way Qt's HTTP reply reports one:
// metaDataChanged with the status, readyRead per chunk, then finished, each
// on a later turn of the event loop (a client connects after get() returns).
class ScriptedReply : public QNetworkReply {
public:
    ScriptedReply(QObject *parent, QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                  int status, QList<QByteArray> chunks, std::function<void(int)> afterChunk, const QUrl &location)
        : QNetworkReply(parent), _status(status), _chunks(std::move(chunks)), _afterChunk(std::move(afterChunk)),
          _location(location)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QMetaObject::invokeMethod(this, [this] { step(); }, Qt::QueuedConnection);
    }

    void abort() override
    {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        end();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return _pending.size() + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, _pending.size());
        if (n <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, _pending.constData(), size_t(n));
        _pending.remove(0, n);
        return n;
    }

private:
    void step()
    {
        if (isFinished())
            return;
        if (!_started) {
            _started = true;
            if (_status > 0) {
                setAttribute(QNetworkRequest::HttpStatusCodeAttribute, _status);
                if (_status >= 300 && _status < 400 && _location.isValid())
                    setAttribute(QNetworkRequest::RedirectionTargetAttribute, _location);
                Q_EMIT metaDataChanged();
            }
        } else if (_status > 0 && !_chunks.isEmpty()) {
            _pending += _chunks.takeFirst();
            Q_EMIT readyRead();
            if (_afterChunk)
                _afterChunk(++_delivered);
            if (isFinished())
                return;
        } else {
            if (_status <= 0)
                setError(ConnectionRefusedError, QStringLiteral("Connection refused"));
            else if (_status >= 400)
                setError(errorOf(_status), QStringLiteral("Server replied: %1").arg(_status));
            end();
            return;
        }
        QMetaObject::invokeMethod(this, [this] { step(); }, Qt::QueuedConnection);
    }

    void end()
    {
        setFinished(true);
        Q_EMIT finished();
    }

    static NetworkError errorOf(int status)
    {
        switch (status) {
        case 401: return AuthenticationRequiredError;
        case 403: return ContentAccessDenied;
        case 404: return ContentNotFoundError;
        default: return status >= 500 ? InternalServerError : UnknownContentError;
        }
    }

    int _status;
    QList<QByteArray> _chunks;
    std::function<void(int)> _afterChunk;
    QUrl _location;
    QByteArray _pending;
    bool _started = false;
    int _delivered = 0;
};

// The network the fuzz targets give the service layer and the client: every
// request answered from the script, nothing leaving the process.
class ScriptedNetwork : public QNetworkAccessManager {
public:
    explicit ScriptedNetwork(std::shared_ptr<ReplyScript> script) : _script(std::move(script)) {}

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        const bool answered = ++_script->requests <= _script->maxRequests;
        return new ScriptedReply(this, operation, request, answered ? _script->status : 0,
                                 answered ? _script->chunks : QList<QByteArray>(), _script->afterChunk,
                                 _script->location);
    }

private:
    std::shared_ptr<ReplyScript> _script;
};

} // namespace kestro::fuzz
