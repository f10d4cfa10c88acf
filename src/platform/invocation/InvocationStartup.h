#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCoreApplication;

namespace kestro {

class FileOpenEventFilter;
class SingleInstanceChannel;

// Joins the sources of invocation at start-up: the command line's URLs, the
// single-instance channel and the application's open events, all feeding the
// invocation hub.
class InvocationStartup {
public:
    InvocationStartup();
    ~InvocationStartup();

    // False when another instance runs under that name: it has been handed
    // the URLs, and this process should end. Otherwise this instance listens
    // and the URLs wait in the hub for the first listener.
    bool begin(QCoreApplication &app, const QString &instanceName, const QStringList &arguments);

    // Called on the running instance each time a later start has handed over.
    void setHandOffHandler(std::function<void()> handler);

    // A per-user name for the single-instance socket.
    static QString defaultInstanceName();

private:
    std::unique_ptr<SingleInstanceChannel> _channel;
    std::unique_ptr<FileOpenEventFilter> _filter;
};

} // namespace kestro
