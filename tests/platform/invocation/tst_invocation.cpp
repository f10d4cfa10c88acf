/*
 * Checks how addresses handed to the app end up at its listeners: straight into a hub, from the
 * command line, from a later start over a local socket, and from the platform's file-open event.
 * The channel tests play both instances from one test function: the running one is a local object,
 * and the later one acts in a zero timer that fires while a QTRY macro turns the event loop.
 * Handlers write into locals captured by reference, so each test waits for its result before those
 * locals go away.
 */
#include "platform/invocation/CommandLineUrls.h"
#include "platform/invocation/FileOpenEventFilter.h"
#include "platform/invocation/InvocationHub.h"
#include "platform/invocation/InvocationStartup.h"
#include "platform/invocation/SingleInstanceChannel.h"

#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QtTest>

using namespace kestro;

class TestInvocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void urlBeforeAnyListenerGoesToTheFirst();
    void listenersRemovingThemselvesMidDelivery();
    void commandLine_data();
    void commandLine();
    void laterInstanceHandsItsUrlsOver();
    void everyLaterStartCountsAsOneHandOff();
    void secondListenerOnTheSameNameIsRefused();
    void overlongLineDropsThePeer();
    void fileOpenEventBecomesInvocation();
    void startupKeepsCommandLineUrlsForTheFirstListener();
};

void TestInvocation::urlBeforeAnyListenerGoesToTheFirst()
{
    InvocationHub hub;
    // Nobody listens yet, so both addresses must queue up in arrival order. The first listener
    // then takes the whole backlog while it is being added.
    hub.deliver(QUrl("fb123://authorize#access_token=a"));
    hub.deliver(QUrl("kestro://stories/1"));
    QCOMPARE(hub.pending().size(), 2);
    QList<QUrl> first, second;
    hub.addListener([&](const QUrl &u) { first << u; });
    QCOMPARE(first, QList<QUrl>({QUrl("fb123://authorize#access_token=a"), QUrl("kestro://stories/1")}));
    // The backlog is handed out once: the second listener starts empty and shares only what comes
    // later. After the next delivery the first has 2 + 1 = 3 addresses and the second has 1.
    hub.addListener([&](const QUrl &u) { second << u; });
    QVERIFY(second.isEmpty());
    QVERIFY(hub.pending().isEmpty());
    hub.deliver(QUrl("kestro://x"));
    QCOMPARE(first.size(), 3);
    QCOMPARE(second.size(), 1);
}

void TestInvocation::listenersRemovingThemselvesMidDelivery()
{
    InvocationHub hub;
    int a = 0, b = 0;
    // Declared ahead of the first listener because its lambda reads the token by reference. The
    // real value arrives when the second listener is added, which is before anything is delivered.
    Invocation::Token tb = 0;
    Invocation::Token ta = hub.addListener([&](const QUrl &) {
        ++a;
        hub.removeListener(tb); // removes the next one before it runs
    });
    tb = hub.addListener([&](const QUrl &) { ++b; });
    hub.deliver(QUrl("kestro://1"));
    // The removal happens inside the delivery loop, so the hub must notice it before moving on: a
    // is 1 while b stays 0.
    QCOMPARE(a, 1);
    QCOMPARE(b, 0);
    // Removing reports whether the token was still known, hence true and then false. The other
    // listener went during the delivery, so the count is now 0.
    QVERIFY(hub.removeListener(ta));
    QVERIFY(!hub.removeListener(ta));
    QCOMPARE(hub.listenerCount(), 0);
    // Having had listeners before makes no difference: with none left, the hub holds the address
    // again.
    hub.deliver(QUrl("kestro://kept"));
    QCOMPARE(hub.pending().size(), 1);
}

// Each row pairs a full argument list, program name included, with the addresses expected from it
// in order.
void TestInvocation::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("none") << QStringList{"kestro"} << QStringList{};
    QTest::newRow("program name never counts") << QStringList{"kestro://x"} << QStringList{};
    QTest::newRow("app link") << QStringList{"kestro", "kestro://stories/12"} << QStringList{"kestro://stories/12"};
    QTest::newRow("facebook redirect") << QStringList{"kestro", "fb42://authorize#access_token=t&expires_in=60"}
                                       << QStringList{"fb42://authorize#access_token=t&expires_in=60"};
    // The near misses: an option, the bare word after it, an absolute path, and a drive path whose
    // colon makes it look like a scheme. The one real link behind them must still be found.
    QTest::newRow("options and paths skipped")
        << QStringList{"kestro", "--platform", "offscreen", "-x", "/tmp/file", "C:\\dir", "kestro://a"}
        << QStringList{"kestro://a"};
}

void TestInvocation::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, urls);
    QStringList got;
    for (const QUrl &u : CommandLineUrls::fromArguments(args))
        got << u.toString();
    QCOMPARE(got, urls);
}

void TestInvocation::laterInstanceHandsItsUrlsOver()
{
    // The process id keeps test runs going on side by side from meeting on the same name.
    const QString name = QStringLiteral("kestro-test-%1").arg(QCoreApplication::applicationPid());
    QList<QUrl> received;
    SingleInstanceChannel running([&](const QUrl &u) { received << u; });
    QVERIFY(running.listen(name));
    QVERIFY(running.isListening());

    // The later instance blocks while it writes; the running one reads when the loop turns.
    bool sent = false;
    // Runs from the event loop, so it starts only once the QTRY below is waiting.
    QTimer::singleShot(0, [&] {
        sent = SingleInstanceChannel::sendToRunning(name, {QUrl("kestro://stories/7"), QUrl("fb1://authorize#access_token=z")});
    });
    QTRY_COMPARE(received.size(), 2);
    // Needs no wait of its own: the QTRY check cannot see two addresses before the timer function
    // has run and returned with its result.
    QVERIFY(sent);
    QCOMPARE(received[0], QUrl("kestro://stories/7"));
    QCOMPARE(received[1], QUrl("fb1://authorize#access_token=z"));
}

void TestInvocation::everyLaterStartCountsAsOneHandOff()
{
    // A start without addresses must bring the window forward too, and the
    // probe a starting instance makes must not.
    const QString name = QStringLiteral("kestro-test4-%1").arg(QCoreApplication::applicationPid());
    QList<QUrl> received;
    int handOffs = 0;
    SingleInstanceChannel running([&](const QUrl &u) { received << u; });
    running.setHandOffHandler([&] { ++handOffs; });
    QVERIFY(running.listen(name));

    bool refused = false;
    // Plays a starting instance that finds the name taken. It connects to learn that, but hands
    // nothing over.
    QTimer::singleShot(0, [&] {
        SingleInstanceChannel prober([](const QUrl &) {});
        refused = !prober.listen(name);
    });
    QTRY_VERIFY(refused);
    // Gives the running channel time to see the probe come and go. Checked at once, the zero could
    // merely mean that it had not looked yet.
    QTest::qWait(50);
    QCOMPARE(handOffs, 0);

    // An empty list still counts as a start, so the count goes to 1 with nothing received. The
    // start with one address then makes it 2, one per start and not one per address.
    QTimer::singleShot(0, [&] { SingleInstanceChannel::sendToRunning(name, {}); });
    QTRY_COMPARE(handOffs, 1);
    QTimer::singleShot(0, [&] { SingleInstanceChannel::sendToRunning(name, {QUrl("kestro://stories/3")}); });
    QTRY_COMPARE(handOffs, 2);
    // Compared without waiting, so this relies on the address being delivered by the time its
    // hand-off is counted.
    QCOMPARE(received, QList<QUrl>({QUrl("kestro://stories/3")}));
}

void TestInvocation::secondListenerOnTheSameNameIsRefused()
{
    const QString name = QStringLiteral("kestro-test2-%1").arg(QCoreApplication::applicationPid());
    SingleInstanceChannel first([](const QUrl &) {});
    QVERIFY(first.listen(name));
    // Starts as true so that the wait below ends only when listen() has really answered false.
    bool second = true;
    QTimer::singleShot(0, [&] {
        SingleInstanceChannel other([](const QUrl &) {});
        second = other.listen(name);
    });
    QTRY_VERIFY(!second);
    // With no listener on the name, sending must report failure, which is how a start learns that
    // it is the first.
    QVERIFY(!SingleInstanceChannel::sendToRunning(name + "-nobody", {QUrl("kestro://x")}, 200));
}

void TestInvocation::overlongLineDropsThePeer()
{
    const QString name = QStringLiteral("kestro-test3-%1").arg(QCoreApplication::applicationPid());
    QList<QUrl> received;
    SingleInstanceChannel running([&](const QUrl &u) { received << u; });
    QVERIFY(running.listen(name));
    // A bare socket stands in for the later instance, since the test has to choose the raw bytes
    // itself.
    QLocalSocket peer;
    peer.connectToServer(name);
    QVERIFY(peer.waitForConnected(1000));
    // The first line is 109 bytes over the limit: 9 for the scheme part and 100 more. The
    // well-formed line behind it must be lost too, as the connection ends with the overlong one.
    peer.write("kestro://" + QByteArray(SingleInstanceChannel::MaxLineBytes + 100, 'a') + "\nkestro://after\n");
    peer.flush();
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QVERIFY(received.isEmpty());
}

void TestInvocation::fileOpenEventBecomesInvocation()
{
    QList<QUrl> received;
    FileOpenEventFilter filter([&](const QUrl &u) { received << u; });
    QObject target;
    target.installEventFilter(&filter);
    QFileOpenEvent event(QUrl("fb9://authorize#access_token=q"));
    // sendEvent runs the filter before it returns, so the result can be compared at once.
    QCoreApplication::sendEvent(&target, &event);
    QCOMPARE(received, QList<QUrl>({QUrl("fb9://authorize#access_token=q")}));
}

void TestInvocation::startupKeepsCommandLineUrlsForTheFirstListener()
{
    // begin() is given no hub, so a fresh global one is installed first; the listener below is
    // added to that same one.
    Invocation::install(std::make_unique<InvocationHub>());
    // everyLaterStartCountsAsOneHandOff uses this name too, but its channel is a local that ended
    // with that test.
    const QString name = QStringLiteral("kestro-test4-%1").arg(QCoreApplication::applicationPid());
    InvocationStartup first;
    QVERIFY(first.begin(*QCoreApplication::instance(), name, {"kestro", "kestro://stories/3"}));
    QList<QUrl> received;
    // Added after begin(), so the address has to have waited in the hub meanwhile.
    Invocation::instance().addListener([&](const QUrl &u) { received << u; });
    QCOMPARE(received, QList<QUrl>({QUrl("kestro://stories/3")}));
    // A later start hands its URL to the running instance and is told to end.
    bool later = true;
    QTimer::singleShot(0, [&] {
        InvocationStartup second;
        later = second.begin(*QCoreApplication::instance(), name, {"kestro", "fb5://authorize#access_token=k"});
    });
    QTRY_COMPARE(received.size(), 2);
    QVERIFY(!later);
    QCOMPARE(received[1], QUrl("fb5://authorize#access_token=k"));
    QFileOpenEvent open(QUrl("kestro://opened"));
    // The event goes to the application object passed to begin(), and the third address must
    // arrive without any filter being installed here.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &open);
    QCOMPARE(received.size(), 3);
    QVERIFY(InvocationStartup::defaultInstanceName().startsWith("kestro-"));
}

QTEST_GUILESS_MAIN(TestInvocation)
#include "tst_invocation.moc"
