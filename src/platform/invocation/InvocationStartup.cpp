/*
 * Decides at start-up whether this process carries on or hands its URLs to a running instance. On
 * a hand-over begin() drops the channel and installs no event filter; otherwise both live as long
 * as this object.
 */
#include "InvocationStartup.h"

#include "CommandLineUrls.h"
#include "FileOpenEventFilter.h"
#include "InvocationHub.h"
#include "SingleInstanceChannel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

namespace kestro {

InvocationStartup::InvocationStartup() = default;

InvocationStartup::~InvocationStartup()
{
    if (_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(_filter.get());
}

void InvocationStartup::setHandOffHandler(std::function<void()> handler)
{
    // The channel exists only after begin() has returned true; a handler given earlier is dropped.
    if (_channel)
        _channel->setHandOffHandler(std::move(handler));
}

QString InvocationStartup::defaultInstanceName()
{
    // The home folder tells users apart without putting a name in the socket's.
    const QByteArray home = QDir::homePath().toUtf8();
    return QStringLiteral("kestro-") + QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(12));
}

bool InvocationStartup::begin(QCoreApplication &app, const QString &instanceName, const QStringList &arguments)
{
    const QList<QUrl> urls = CommandLineUrls::fromArguments(arguments);
    _channel = std::make_unique<SingleInstanceChannel>();
    // A failed listen() does not prove that another instance runs. If none accepts the URLs
    // either, start-up continues here without a listening channel.
    if (!_channel->listen(instanceName)) {
        if (SingleInstanceChannel::sendToRunning(instanceName, urls)) {
            _channel.reset();
            return false;
        }
    }
    _filter = std::make_unique<FileOpenEventFilter>();
    app.installEventFilter(_filter.get());
    if (InvocationHub *hub = InvocationHub::current())
        for (const QUrl &url : urls)
            hub->deliver(url);
    return true;
}

} // namespace kestro
