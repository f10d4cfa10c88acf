/*
 * Checks which addresses the desktop opener takes without launching anything: canOpen is asked
 * about one address per row, and open gets only addresses it must refuse. isPlainScheme is tried
 * on bare scheme text, with no URL around it.
 */
#include "platform/urlopen/DesktopUrlOpener.h"

#include <QtTest>

using namespace kestro;

class TestUrlOpen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void canOpen_data();
    void canOpen();
    void invalidAddressIsNotOpened();
};

void TestUrlOpen::canOpen_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("expected");
    QTest::newRow("https") << "https://example.com/x" << true;
    QTest::newRow("mailto") << "mailto:a@example.com" << true;
    // Nothing registers these on a build machine; an odd scheme is never passed on.
    QTest::newRow("unregistered") << "kestrotest-nothing-handles-this://x" << false;
    QTest::newRow("no scheme") << "just text" << false;
}

void TestUrlOpen::canOpen()
{
    QFETCH(QString, url);
    QFETCH(bool, expected);
    DesktopUrlOpener opener;
    QCOMPARE(opener.canOpen(QUrl(url)), expected);
}

void TestUrlOpen::invalidAddressIsNotOpened()
{
    DesktopUrlOpener opener;
    QVERIFY(!opener.open(QUrl()));
    // QUrl reads this as a relative path, valid but with an empty scheme, so it is a different
    // case from the null QUrl above.
    QVERIFY(!opener.open(QUrl("no-scheme-here")));
    QVERIFY(DesktopUrlOpener::isPlainScheme("fb123"));
    QVERIFY(!DesktopUrlOpener::isPlainScheme("x;rm -rf"));
    QVERIFY(!DesktopUrlOpener::isPlainScheme(""));
}

QTEST_GUILESS_MAIN(TestUrlOpen)
#include "tst_urlopen.moc"
