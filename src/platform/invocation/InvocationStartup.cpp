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
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_filter.get());
}

void InvocationStartup::setHandOffHandler(std::function<void()> handler)
{
    if (m_channel)
        m_channel->setHandOffHandler(std::move(handler));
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
    m_channel = std::make_unique<SingleInstanceChannel>();
    if (!m_channel->listen(instanceName)) {
        if (SingleInstanceChannel::sendToRunning(instanceName, urls)) {
            m_channel.reset();
            return false;
        }
    }
    m_filter = std::make_unique<FileOpenEventFilter>();
    app.installEventFilter(m_filter.get());
    if (InvocationHub *hub = InvocationHub::current())
        for (const QUrl &url : urls)
            hub->deliver(url);
    return true;
}

} // namespace kestro
