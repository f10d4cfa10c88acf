#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace kestro {

// A loopback HTTP/1.1 server for tests. It records every raw request that
// arrives and answers each with a scripted reply, so a test checks the bytes
// that really went over the wire. One request per connection: every reply
// carries "Connection: close".
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, exactly as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray path() const;
        QByteArray query() const;
        bool hasHeader(const QByteArray &name) const;
        // The first header of that name (case-insensitive), empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;          // real milliseconds before the reply is written
        bool closeMidReply = false; // send the head and half the body, then drop the connection
        bool neverAnswer = false;   // keep the connection open and silent

        static Reply json(const QByteArray &body, int status = 200);
        static Reply text(const QByteArray &body, int status = 200);
        static Reply redirect(const QByteArray &location, int status = 302);
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // Listens on 127.0.0.1 at a free port; false when that failed.
    bool start();
    // Listens on another loopback address (127.0.0.2, …) and a given port (0:
    // a free one), so a test can tell hosts apart that differ in one part only.
    bool start(const QHostAddress &address, quint16 port = 0);
    // Stops listening: later connections are refused, those already open are
    // still answered. start() with the same port listens again.
    void stop();
    quint16 port() const;
    // "http://<address>:<port>" followed by path.
    QString url(const QString &path = QString()) const;

    // The reply for every request to that path (query ignored) until changed.
    void setReply(const QByteArray &path, const Reply &reply);
    // A one-time reply for the next request to that path; taken before setReply's.
    void queueReply(const QByteArray &path, const Reply &reply);
    // The reply for paths with nothing scripted (404 with an empty body unless set).
    void setDefaultReply(const Reply &reply);

    const QList<Request> &requests() const { return _requests; }
    QList<Request> requestsTo(const QByteArray &path) const;
    void clearRequests() { _requests.clear(); }
    // Spins the event loop until count requests have arrived in all, or timeoutMs passed.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Connection {
        QByteArray buffer;
        bool answered = false;
    };
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool tryParse(QTcpSocket *socket, Connection &conn);
    Reply replyFor(const QByteArray &path);
    void writeReply(QTcpSocket *socket, const Reply &reply);

    QTcpServer _server;
    QHash<QTcpSocket *, Connection> _connections;
    QList<Request> _requests;
    QHash<QByteArray, Reply> _replies;
    QHash<QByteArray, QList<Reply>> _queued;
    Reply _default;
    // Kept while stopped, so that the address stays known.
    quint16 _port = 0;
    QHostAddress _address;
};

} // namespace kestro
