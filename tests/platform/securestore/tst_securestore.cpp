/*
 * Writes, reads and removes entries through the keychain store and waits for each answer, since
 * results come through callbacks. The callbacks count into locals, and a wait of up to ten seconds
 * keeps those locals alive until the answer is in. Warnings are collected through a sink shared by
 * the whole process, set before each test and taken away after it.
 */
#include "platform/securestore/KeychainSecureStore.h"

#include <QtTest>

using namespace kestro;

// The keychain store against whatever the machine offers: a real keychain, or
// none, in which case it must keep entries in memory and say so without the value.
class TestSecureStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { SecureStore::setWarningSink({}); }
    void writtenValueReadsBackAndWarningsHideIt();
    void removedEntryIsGone();
    void unknownEntryIsNotFound();

private:
    QString service;
    QStringList warnings;
};

void TestSecureStore::init()
{
    // The process id keeps these entries apart from other runs on the same machine.
    service = QStringLiteral("KestroTest-%1").arg(QCoreApplication::applicationPid());
    warnings.clear();
    SecureStore::setWarningSink([this](const QString &m) { warnings << m; });
}

void TestSecureStore::writtenValueReadsBackAndWarningsHideIt()
{
    const QString secret = QStringLiteral("s3cr3t-token-value");
    KeychainSecureStore store(service);
    int writes = 0;
    store.write("Auth", "Token", secret, [&](bool) { ++writes; });
    QTRY_COMPARE_WITH_TIMEOUT(writes, 1, 10000);
    bool found = false;
    QString value;
    int reads = 0;
    store.read("Auth", "Token", [&](bool f, const QString &v) {
        found = f;
        value = v;
        ++reads;
    });
    QTRY_COMPARE_WITH_TIMEOUT(reads, 1, 10000);
    QVERIFY(found);
    QCOMPARE(value, secret);
    for (const QString &w : warnings)
        QVERIFY2(!w.contains(secret), qPrintable(w));
    // Falling back to memory is reported once, not per operation.
    if (store.isMemoryOnly())
        QCOMPARE(warnings.size(), 1);
    int removes = 0;
    // Tidies up, as a real keychain would keep the entry after the test.
    store.remove("Auth", "Token", [&](bool) { ++removes; });
    QTRY_COMPARE_WITH_TIMEOUT(removes, 1, 10000);
}

void TestSecureStore::removedEntryIsGone()
{
    KeychainSecureStore store(service);
    int done = 0;
    store.write("Auth", "Other", "x", [&](bool) { ++done; });
    // Sent without waiting for the write, so the store has to keep the order of its requests.
    store.remove("Auth", "Other", [&](bool) { ++done; });
    QTRY_COMPARE_WITH_TIMEOUT(done, 2, 10000);
    int reads = 0;
    // Starts as true, so the callback itself must clear it.
    bool found = true;
    store.read("Auth", "Other", [&](bool f, const QString &) {
        found = f;
        ++reads;
    });
    QTRY_COMPARE_WITH_TIMEOUT(reads, 1, 10000);
    QVERIFY(!found);
}

void TestSecureStore::unknownEntryIsNotFound()
{
    KeychainSecureStore store(service);
    int reads = 0;
    bool found = true;
    // The current time in the name makes an entry that no earlier run has written.
    store.read("Auth", QStringLiteral("Never-%1").arg(QDateTime::currentMSecsSinceEpoch()), [&](bool f, const QString &) {
        found = f;
        ++reads;
    });
    QTRY_COMPARE_WITH_TIMEOUT(reads, 1, 10000);
    QVERIFY(!found);
    QVERIFY(warnings.size() <= 1);
}

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_securestore.moc"
