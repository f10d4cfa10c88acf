// The addresses the app is opened with, through every way they arrive: the
// command line, the platform's open events and the single-instance channel's
// lines from a later start. Each one reaches the hub while a Facebook sign-in
// waits for its redirect, so the redirect reader and the sign-in read it too.
// The input is the text of those addresses, one a line.

#include "support/FuzzEnvironment.h"
#include "support/SignIn.h"

#include "platform/invocation/CommandLineUrls.h"
#include "platform/invocation/FileOpenEventFilter.h"
#include "platform/invocation/SingleInstanceChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QLocalSocket>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

namespace {

const QString END_SCHEME = QStringLiteral("kestro-fuzz-end");

InvocationHub *hub = nullptr;
bool endSeen = false;

// Every address goes to the hub with a sign-in waiting for it, as when the
// browser hands the redirect back.
void deliver(const QUrl &url)
{
    if (url.scheme() == END_SCHEME) {
        endSeen = true;
        return;
    }
    FacebookClient::readRedirect(url);
    if (!hub)
        return;
    Auth &auth = Auth::Instance();
    if (!auth.isWaitingForFacebook())
        auth.signInFacebook([](int) {});
    hub->deliver(url);
}

SingleInstanceChannel *channel = nullptr;
QString channelName;

void sendOverChannel(const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(channelName);
    if (!socket.waitForConnected(1000))
        FuzzEnvironment::fail("the single-instance channel does not answer");
    endSeen = false;
    // The end mark on a line of its own tells when the channel has read all.
    socket.write(bytes + "\n" + END_SCHEME.toLatin1() + ":x\n");
    socket.flush();
    QElapsedTimer waited;
    waited.start();
    while (!endSeen && socket.state() == QLocalSocket::ConnectedState && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(0);
    }
    socket.disconnectFromServer();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::initialize(argc, argv);
    channelName = FuzzEnvironment::scratchPath(QStringLiteral("instance"));
    channel = new SingleInstanceChannel(deliver);
    if (!channel->listen(channelName))
        FuzzEnvironment::fail("cannot listen for the single-instance channel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::beginInput();
    hub = &kestro::fuzz::installSignIn();
    {
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
        const QList<QByteArray> lines = bytes.split('\n');

        QStringList arguments{QStringLiteral("kestro")};
        for (const QByteArray &line : lines)
            arguments << QString::fromUtf8(line);
        for (const QUrl &url : CommandLineUrls::fromArguments(arguments))
            deliver(url);

        FileOpenEventFilter filter(deliver);
        for (const QByteArray &line : lines) {
            QFileOpenEvent event{QUrl(QString::fromUtf8(line))};
            filter.eventFilter(QCoreApplication::instance(), &event);
        }

        sendOverChannel(bytes);
    }
    hub = nullptr;
    kestro::fuzz::removeSignIn();
    FuzzEnvironment::endInput();
    return 0;
}
