// Starts the built app as real processes, headless, each in a home folder of
// its own, to see what a second start does to the running one.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Launches the built program several times against one throwaway home folder and judges what
// happened by the processes' output and exit state. init() makes the folder, start() points a
// process at it, and waitForOutput() reads until a log line shows that the app is up. One test
// starts more processes beside a running one and expects them to end; the other kills the first
// and expects its successor to keep running. cleanup() must stop what is left in _running before
// the folder goes.
class TestSecondLaunch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void laterStartsHandOverAndEnd();
    void startAfterACrashBecomesTheRunningApp();

private:
    std::unique_ptr<QProcess> start(const QStringList &arguments);
    static bool waitForOutput(QProcess &process, QByteArray &seen, const QByteArray &what, int timeoutMs);

    std::unique_ptr<QTemporaryDir> _home;
    // Holds pointers, so a reference to a process stays valid when a later push_back moves the
    // vector's elements.
    std::vector<std::unique_ptr<QProcess>> _running;
};

void TestSecondLaunch::init()
{
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
}

// Runs after each test even if a check failed halfway, so a process left by a failed test can't
// linger into the next one.
void TestSecondLaunch::cleanup()
{
    for (auto &process : _running) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    _running.clear();
    _home.reset();
}

std::unique_ptr<QProcess> TestSecondLaunch::start(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The instance is per home folder, and the socket lives in the temporary folder.
    env.insert("HOME", _home->path());
    env.insert("TMPDIR", _home->path());
    env.insert("XDG_CONFIG_HOME", _home->filePath("config"));
    env.insert("XDG_DATA_HOME", _home->filePath("data"));
    env.insert("XDG_CACHE_HOME", _home->filePath("cache"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("KESTRO_SCREENSHOT");
    process->setProcessEnvironment(env);
    // Standard error is folded into standard output, so readAll() sees log lines whichever stream
    // they were written to.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(KESTRO_APP_BINARY), arguments);
    return process;
}

// Adds to seen rather than replacing it, so text split between two reads is still found and the
// caller can print or search everything read so far. Returns false on time-out or once the process
// has ended.
bool TestSecondLaunch::waitForOutput(QProcess &process, QByteArray &seen, const QByteArray &what, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(what)) {
        if (timer.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
        seen += process.readAll();
    }
    return true;
}

void TestSecondLaunch::laterStartsHandOverAndEnd()
{
    const QByteArray handedOver = "A later start handed over";
    _running.push_back(start({}));
    QProcess &first = *_running.back();
    QByteArray firstOutput;
    QVERIFY2(waitForOutput(first, firstOutput, "Configuration Loaded", 60000), firstOutput.constData());

    // With an address and without: each later start hands over and ends at once.
    for (const QStringList &arguments : {QStringList{"kestro://stories/5"}, QStringList{}}) {
        auto later = start(arguments);
        QVERIFY(later->waitForFinished(30000));
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        QVERIFY2(!later->readAll().contains("Configuration Loaded"), "the later start ran an app of its own");
        // Counted from what this test has read, so a line still waiting in the pipe counts as new.
        // On the second pass before is 1 and the count must become exactly 2.
        const int before = firstOutput.count(handedOver);
        QElapsedTimer timer;
        timer.start();
        while (firstOutput.count(handedOver) == before && timer.elapsed() < 10000) {
            first.waitForReadyRead(100);
            firstOutput += first.readAll();
        }
        QCOMPARE(firstOutput.count(handedOver), before + 1);
        QCOMPARE(first.state(), QProcess::Running);
    }
    // The address itself is never written to the log.
    QVERIFY(!firstOutput.contains("stories/5"));
}

void TestSecondLaunch::startAfterACrashBecomesTheRunningApp()
{
    _running.push_back(start({}));
    QProcess &first = *_running.back();
    QByteArray output;
    QVERIFY2(waitForOutput(first, output, "Configuration Loaded", 60000), output.constData());
    // Killed outright, it leaves its socket file behind.
    first.kill();
    QVERIFY(first.waitForFinished(10000));

    _running.push_back(start({}));
    QProcess &next = *_running.back();
    QByteArray nextOutput;
    QVERIFY2(waitForOutput(next, nextOutput, "Configuration Loaded", 60000), nextOutput.constData());
    // Here the time-out is the good outcome: the new process must still be alive half a second
    // after loading.
    QVERIFY(!next.waitForFinished(500));
    QCOMPARE(next.state(), QProcess::Running);
}

QTEST_MAIN(TestSecondLaunch)
#include "tst_secondlaunch.moc"
