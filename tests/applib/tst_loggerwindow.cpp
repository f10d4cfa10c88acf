#include "applib/application/views/LoggerWindow.h"
#include "applib/managers/Logger.h"
#include "platform/VirtualClock.h"
#include "platform/display/Sprite.h"

#include <QtTest>

using namespace kestro;

class TestLoggerWindow : public QObject {
    Q_OBJECT

    std::shared_ptr<Sprite> popups;
    std::shared_ptr<LoggerWindow> window;

private Q_SLOTS:
    void init()
    {
        Manager::destroyAll();
        Clock::install(std::make_unique<VirtualClock>());
        Logger::Instance().setEchoToDebugOutput(false);
        popups = std::make_shared<Sprite>();
        window = std::make_shared<LoggerWindow>();
        Logger::Instance().log(QStringLiteral("debug line"), Logger::DEBUG);
        Logger::Instance().log(QStringLiteral("info line"));
        Logger::Instance().log(QStringLiteral("fatal line"), Logger::FATAL);
        popups->addChild(window);
    }
    void cleanup()
    {
        window.reset();
        popups.reset();
        Manager::destroyAll();
    }

    void showsKeptLinesAndNewOnes()
    {
        QVERIFY(window->isCreated());
        QCOMPARE(window->logText(), QStringLiteral("info line\nfatal line\n"));
        Logger::Instance().log(QStringLiteral("later"));
        QCOMPARE(window->logText(), QStringLiteral("info line\nfatal line\nlater\n"));
        Logger::Instance().log(QStringLiteral("hidden"), Logger::DEBUG);
        QVERIFY(!window->logText().contains(QStringLiteral("hidden")));
    }

    void levelChoice_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << 0 << "All Levels" << "debug line\ninfo line\nfatal line\n";
        QTest::newRow("debug") << 1 << "Debug Level and above" << "debug line\ninfo line\nfatal line\n";
        QTest::newRow("warning") << 3 << "Warning Level and above" << "fatal line\n";
        QTest::newRow("fatal") << 5 << "Fatal Level and above" << "fatal line\n";
    }
    void levelChoice()
    {
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(QString, text);
        window->chooseLevel(index);
        QCOMPARE(LoggerWindow::levels()[index].label, label);
        QCOMPARE(Logger::Instance().minLevel(), LoggerWindow::levels()[index].level);
        QCOMPARE(window->logText(), text);
    }

    void prefixes()
    {
        window->setLogLevelChecked(true);
        QCOMPARE(window->logText(), QStringLiteral("INFO:: info line\nFATAL:: fatal line\n"));
        window->setLogDateChecked(true);
        QVERIFY(window->logText().startsWith(QStringLiteral("INFO:: ")));
        QCOMPARE(window->logText().count(QStringLiteral(": ")), 4);
        window->setLogLevelChecked(false);
        window->setLogDateChecked(false);
        QCOMPARE(window->logText(), QStringLiteral("info line\nfatal line\n"));
    }

    void clearEmptiesTextAndLogger()
    {
        window->clear();
        QCOMPARE(window->logText(), QString());
        QVERIFY(Logger::Instance().getLogs().isEmpty());
        Logger::Instance().log(QStringLiteral("first"));
        QCOMPARE(window->logText(), QStringLiteral("first\n"));
        QCOMPARE(Logger::Instance().getLogs(), QStringList{QStringLiteral("first")});
    }

    void closeBoxHidesCloseButtonRemoves()
    {
        window->setVisible(false);
        window->toggle();
        QVERIFY(window->visible());
        window->hideWindow();
        QVERIFY(!window->visible());
        window->toggle();
        QVERIFY(window->visible());
        window->close();
        QVERIFY(!window->parent());
        // Off the pop-up layer, a toggle no longer shows it.
        window->setVisible(false);
        window->toggle();
        QVERIFY(!window->visible());
    }

    void logPutsADatedLineOnTop()
    {
        window->log(QStringLiteral("note"));
        QVERIFY(window->logText().endsWith(QStringLiteral(" note\ninfo line\nfatal line\n")));
        QVERIFY(window->logText().startsWith(QStringLiteral("Thu Jan 1 00:00:00 2026")));
    }
};

QTEST_MAIN(TestLoggerWindow)
#include "tst_loggerwindow.moc"
