#pragma once

#include "HttpHandler.h"
#include "HttpLimits.h"
#include "platform/Lifetime.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

namespace kestro {

class HttpConnection;

// An HTTP/1.1 server of our own over QTcpServer, so that every byte a peer
// sends is bounded before it is held (Qt's HTTP server reads a whole body
// before it hands a request over). It keeps at most a capped number of
// connections open: a new one over the cap takes the place of the one that
// has waited longest for a request, or is answered 503. Connections that wait
// on their peer too long are closed on the clock.
class HttpListener : public QObject {
    Q_OBJECT
public:
    HttpListener(HttpHandler &handler, const HttpLimits &limits, QObject *parent = nullptr);
    ~HttpListener() override;

    // The bound port, or 0 on failure; port 0 takes a free one.
    quint16 listen(const QHostAddress &address, quint16 port);
    void close();

    int connectionCount() const;
    // The cap in force: the limit, lowered to fit the process's file limit.
    int connectionCap() const { return _cap; }
    // Bytes held now for all connections (their buffers), and the most held
    // at any moment since the last reset.
    qint64 heldBytes() const;
    qint64 peakHeldBytes() const { return _peak; }
    void resetPeak() { _peak = heldBytes(); }

private:
    void onNewConnection();
    // Closes the connection that has waited longest for a request (or in its
    // head); false when every connection is busy.
    bool evictOne();
    void sweep();
    void account();

    HttpHandler &_handler;
    HttpLimits _limits;
    int _cap;
    QTcpServer _server;
    QList<QPointer<HttpConnection>> _connections;
    int _refusing = 0;
    qint64 _peak = 0;
    int _sweepTimer = 0;
    Lifetime _lifetime;
};

} // namespace kestro
