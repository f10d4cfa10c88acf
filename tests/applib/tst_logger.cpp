/*
 * Checks which messages the logger keeps, shows and reports, how it labels them, and how it masks
 * secrets. init() installs a virtual clock and listens for LogEvent::LOG, collecting the reported
 * lines and levels, so a test can compare what was announced with what entries() and getLogs()
 * return. The logger is one shared instance, so the managers are destroyed after each test.
 */
#include "applib/events/LogEvent.h"
#include "applib/managers/Logger.h"
#include "platform/ErrorReporter.h"
#include "platform/VirtualClock.h"

#include <QtTest>

using namespace kestro;

class TestLogger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    // Tests count entries from the first one and set levels, prefixes and secrets, so none of that
    // may carry over into the next.
    void cleanup() { Manager::destroyAll(); }
    void defaultLineIsReportedPlain();
    void belowMinimumIsKeptSilently();
    void prefixes_data();
    void prefixes();
    void clearDropsEverything();
    void levelLabels_data();
    void levelLabels();
    void secretsNeverReachALine();
    void secretsAreMaskedOnlyAsWholeTokens_data();
    void secretsAreMaskedOnlyAsWholeTokens();
    void callbackErrorsLandAtError();

private:
    // Filled in step with levels by the listener: the same index means the same event.
    QStringList lines;
    QList<int> levels;
};

void TestLogger::init()
{
    Clock::install(std::make_unique<VirtualClock>());
    lines.clear();
    levels.clear();
    Logger::Instance().setEchoToDebugOutput(false);
    Logger::Instance().addEventListener(LogEvent::LOG, [this](Event &e) {
        lines << e.as<LogEvent>()->line;
        levels << e.as<LogEvent>()->level;
    });
}

void TestLogger::defaultLineIsReportedPlain()
{
    Logger::Instance().log("x");
    QCOMPARE(Logger::Instance().entries().size(), size_t(1));
    // log() without a level uses 4, the one labelled INFO.
    QCOMPARE(Logger::Instance().entries()[0].level, 4);
    QCOMPARE(lines, QStringList({"x"}));
    QCOMPARE(levels, QList<int>({4}));
    QCOMPARE(Logger::Instance().getLogs(), QStringList({"x"}));
}

void TestLogger::belowMinimumIsKeptSilently()
{
    Logger &log = Logger::Instance();
    log.log("x", 2);
    QVERIFY(lines.isEmpty());
    QVERIFY(log.getLogs().isEmpty());
    log.setMinLevel(0);
    // The entry was kept although it was neither shown nor reported. getLogs() filters by the
    // minimum of the moment, so lowering it brings back older entries.
    QCOMPARE(log.getLogs(), QStringList({"x"}));
    log.setMinLevel(Logger::FATAL);
    log.log("fatal", Logger::FATAL);
    log.log("error", Logger::ERROR);
    // The error, at 8, lies below the minimum of 1000, and the earlier x drops out of view again.
    QCOMPARE(log.getLogs(), QStringList({"fatal"}));
}

void TestLogger::prefixes_data()
{
    QTest::addColumn<bool>("withLevel");
    QTest::addColumn<bool>("withDate");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("none") << false << false << 4 << "^msg$";
    QTest::newRow("date") << false << true << 4 << "^(?!INFO)[^:].*: msg$";
    // Two colons, because the label INFO: already ends in one and the separator adds another.
    QTest::newRow("level") << true << false << 4 << "^INFO:: msg$";
    QTest::newRow("both") << true << true << 6 << "^WARN:: .+: msg$";
    // Level 5 has no label of its own, so it gets NONE, which brings no colon. It still passes the
    // starting minimum and is reported.
    QTest::newRow("unknown level") << true << false << 5 << "^NONE: msg$";
}

void TestLogger::prefixes()
{
    QFETCH(bool, withLevel);
    QFETCH(bool, withDate);
    QFETCH(int, level);
    QFETCH(QString, pattern);
    Logger &log = Logger::Instance();
    log.appendLogLevel(withLevel);
    log.appendLogDate(withDate);
    log.log("msg", level);
    const QRegularExpression re(pattern);
    QVERIFY2(re.match(lines.value(0)).hasMatch(), qPrintable(lines.value(0)));
    // The reported line and the one from getLogs() have to carry the same prefixes.
    QVERIFY2(re.match(log.getLogs().value(0)).hasMatch(), qPrintable(log.getLogs().value(0)));
}

void TestLogger::clearDropsEverything()
{
    Logger &log = Logger::Instance();
    log.log("a");
    log.log("b");
    log.clear();
    QVERIFY(log.getLogs().isEmpty());
    log.log("c");
    QCOMPARE(log.getLogs(), QStringList({"c"}));
}

void TestLogger::levelLabels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << "NONE";
    QTest::newRow("2") << 2 << "DEBUG:";
    QTest::newRow("4") << 4 << "INFO:";
    QTest::newRow("6") << 6 << "WARN:";
    QTest::newRow("8") << 8 << "ERROR:";
    QTest::newRow("1000") << 1000 << "FATAL:";
    // Only exact levels have a label: 3 is not rounded down to DEBUG.
    QTest::newRow("3") << 3 << "NONE";
}

void TestLogger::levelLabels()
{
    QFETCH(int, level);
    QFETCH(QString, label);
    QCOMPARE(Logger::logLevelStr(level), label);
}

void TestLogger::secretsNeverReachALine()
{
    Logger &log = Logger::Instance();
    log.addSecret("tok-123");
    log.log("sending tok-123 to server");
    QVERIFY(!lines.value(0).contains("tok-123"));
    // The kept entry is masked as well, not just the line that goes out.
    QVERIFY(!log.entries()[0].message.contains("tok-123"));
}

void TestLogger::secretsAreMaskedOnlyAsWholeTokens_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");
    // The T in GET stays because a letter stands before it; only the T between the slash and the
    // question mark is a whole token.
    QTest::newRow("one letter inside words") << "T" << "GET:http://h/api/T?x" << "GET:http://h/api/[redacted]?x";
    QTest::newRow("alone") << "T" << "T" << "[redacted]";
    QTest::newRow("in a header line") << "tok-123" << "X-AUTH-TOKEN: tok-123" << "X-AUTH-TOKEN: [redacted]";
    QTest::newRow("in a query") << "abc" << "token=abc&abcd=1" << "token=[redacted]&abcd=1";
    QTest::newRow("before a full stop") << "abc" << "got abc." << "got [redacted].";
    // A digit behind or a letter in front makes it part of a longer token, so neither is masked.
    QTest::newRow("longer token around it") << "tok-123" << "tok-1234 xtok-123" << "tok-1234 xtok-123";
    QTest::newRow("twice, back to back") << "ab" << "ab,ab" << "[redacted],[redacted]";
    // This secret begins and ends with =, so the letters right next to it do not make it part of a
    // longer word.
    QTest::newRow("edges that are not word characters") << "=k=" << "a=k=b" << "a[redacted]b";
}

void TestLogger::secretsAreMaskedOnlyAsWholeTokens()
{
    QFETCH(QString, secret);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    Logger &log = Logger::Instance();
    log.addSecret(secret);
    log.log(message);
    QCOMPARE(log.entries()[0].message, logged);
}

void TestLogger::callbackErrorsLandAtError()
{
    ErrorReporter::report("timer: boom");
    // The test connects nothing itself: a reported error reaches the logger at level ERROR, and
    // from there the listener.
    QCOMPARE(levels, QList<int>({Logger::ERROR}));
    QCOMPARE(lines, QStringList({"timer: boom"}));
}

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
