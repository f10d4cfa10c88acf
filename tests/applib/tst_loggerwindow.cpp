/*
 * Drives the log window over a live logger: the text it shows, its level chooser and prefix
 * switches, clearing and closing, and the layout of its controls. init() logs three lines and then
 * adds the window to a pop-up sprite, so each test starts from a known text. Two tests replace
 * that window with one on a shown StageHost, where pointer presses and the native text area take
 * part. Logger and clock are shared instances, so the managers are destroyed before and after each
 * test.
 */
#include "applib/application/views/Fonts.h"
#include "applib/application/views/LoggerWindow.h"
#include "applib/managers/Logger.h"
#include "platform/VirtualClock.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/textentry/NativeTextInput.h"
#include "platform/widgets/StageHost.h"
#include "support/ReferenceImages.h"

#include <QPlainTextEdit>
#include <QtTest>

using namespace kestro;

class TestLoggerWindow : public QObject {
    Q_OBJECT

    std::shared_ptr<Sprite> popups;
    // Held here as well as by its parent, so the window stays alive after close() has taken it off
    // the pop-up layer.
    std::shared_ptr<LoggerWindow> window;

    // Every control of the row, in window units.
    static std::vector<QRectF> rowControls(LoggerWindow &w)
    {
        std::vector<QRectF> rects;
        // The children are placed relative to the row, so the row's own position is added to get
        // window units.
        auto *row = static_cast<DisplayObjectContainer *>(w.getChildByName(QStringLiteral("hBoxButtons")));
        for (const auto &child : row->children())
            rects.push_back(QRectF(row->x() + child->x(), row->y() + child->y(), child->width(), child->height()));
        return rects;
    }

private Q_SLOTS:
    // The fonts are loaded once, before any window is made, because caption widths and the
    // pictures depend on them.
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        Manager::destroyAll();
        Clock::install(std::make_unique<VirtualClock>());
        Logger::Instance().setEchoToDebugOutput(false);
        popups = std::make_shared<Sprite>();
        window = std::make_shared<LoggerWindow>();
        // Below the starting minimum level, so this line is kept but not shown until a test lowers
        // the level.
        Logger::Instance().log(QStringLiteral("debug line"), Logger::DEBUG);
        Logger::Instance().log(QStringLiteral("info line"));
        Logger::Instance().log(QStringLiteral("fatal line"), Logger::FATAL);
        // Added only after the three lines were logged, so the window has to fetch what the logger
        // already keeps.
        popups->addChild(window);
    }
    void cleanup()
    {
        // The window is let go before the managers are destroyed, while the logger it shows still
        // exists.
        window.reset();
        popups.reset();
        Manager::destroyAll();
    }

    void showsKeptLinesAndNewOnes()
    {
        QVERIFY(window->isCreated());
        QCOMPARE(window->logText(), QStringLiteral("info line\nfatal line\n"));
        Logger::Instance().log(QStringLiteral("later"));
        // A new line is appended to the text that is there, with its own line break.
        QCOMPARE(window->logText(), QStringLiteral("info line\nfatal line\nlater\n"));
        Logger::Instance().log(QStringLiteral("hidden"), Logger::DEBUG);
        QVERIFY(!window->logText().contains(QStringLiteral("hidden")));
    }

    void levelChoice_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        // All and Debug show the same text here, since nothing was logged below DEBUG.
        QTest::newRow("all") << 0 << "All Levels" << "debug line\ninfo line\nfatal line\n";
        QTest::newRow("debug") << 1 << "Debug Level and above" << "debug line\ninfo line\nfatal line\n";
        // The info line has level 4 and the minimum becomes 6, so only the fatal line is left.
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
        // The choice is no mere filter of the window: it sets the minimum of the shared logger.
        QCOMPARE(Logger::Instance().minLevel(), LoggerWindow::levels()[index].level);
        // The text is made anew from the kept entries, which is why the debug line can appear
        // after the fact.
        QCOMPARE(window->logText(), text);
    }

    void prefixes()
    {
        window->setLogLevelChecked(true);
        // Switching a prefix changes the lines already shown, not just those still to come.
        QCOMPARE(window->logText(), QStringLiteral("INFO:: info line\nFATAL:: fatal line\n"));
        window->setLogDateChecked(true);
        QVERIFY(window->logText().startsWith(QStringLiteral("INFO:: ")));
        // Two lines with two prefixes each, every prefix ending in a colon and a space, make 4.
        // Colons inside a time have no space after them and do not count.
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
        // The next line starts the text again, with nothing left over from before.
        QCOMPARE(window->logText(), QStringLiteral("first\n"));
        QCOMPARE(Logger::Instance().getLogs(), QStringList{QStringLiteral("first")});
    }

    void closeBoxHidesCloseButtonRemoves()
    {
        window->setVisible(false);
        window->toggle();
        QVERIFY(window->visible());
        // Hiding leaves the window on its layer, so the next toggle can bring it back. close()
        // below takes it off its parent instead.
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

    // Every caption is whole and every control inside the window, at the
    // width of a phone and of the design.
    void rowFitsTheWindow_data()
    {
        QTest::addColumn<double>("width");
        QTest::newRow("540") << 540.0;
        QTest::newRow("750") << 750.0;
    }
    void rowFitsTheWindow()
    {
        QFETCH(double, width);
        window->setPanelWidth(width);
        // The chooser's caption changes with the level, so each one is tried for fit. The level
        // switch alternates along the way, on for odd indexes.
        for (int level = 0; level < int(LoggerWindow::levels().size()); ++level) {
            window->chooseLevel(level);
            window->setLogLevelChecked(level % 2);
            const auto rects = rowControls(*window);
            QCOMPARE(rects.size(), std::size_t(5));
            for (std::size_t i = 0; i < rects.size(); ++i) {
                QVERIFY2(rects[i].left() >= 0 && rects[i].right() <= width, qPrintable(QString::number(i)));
                // The children are expected from left to right, each starting at or after the
                // right edge of the one before.
                if (i > 0)
                    QVERIFY(rects[i].left() >= rects[i - 1].right());
            }
            auto *row = static_cast<DisplayObjectContainer *>(window->getChildByName(QStringLiteral("hBoxButtons")));
            for (const auto &control : row->children()) {
                // Relies on each control being a container with its caption as first child;
                // another child order would break this cast.
                auto *caption = static_cast<TextField *>(static_cast<DisplayObjectContainer *>(control.get())->childAt(0).get());
                // A text field keeps a gutter on both sides, so the text has two gutters less than
                // the box. More than one line would mean the caption was wrapped.
                QVERIFY2(caption->numLines() == 1 && caption->textWidth() <= caption->boxWidth() - 2 * TextField::GUTTER,
                         qPrintable(caption->text()));
                // The caption with its right-hand padding inside the button.
                QVERIFY(caption->x() * 2 + caption->width() <= control->width() + 1);
            }
        }
        QCOMPARE(window->logText().isEmpty(), false);
        window->chooseLevel(2);
        window->setLogLevelChecked(false);
    }

    // The window as the user sees it, native text area and all, on a stage as
    // wide as the window.
    void looksRight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("levelsOpen");
        QTest::newRow("540") << 540 << false;
        QTest::newRow("750") << 750 << false;
        QTest::newRow("540, levels open") << 540 << true;
    }
    void looksRight()
    {
        QFETCH(int, width);
        QFETCH(bool, levelsOpen);
        // Drops the lines from init(), so the picture shows only the three logged below.
        Logger::Instance().clear();
        popups->removeChild(window.get());
        window = std::make_shared<LoggerWindow>();
        auto hosted = std::make_shared<DisplayHostedStage>(std::make_shared<Stage>());
        StageHost host;
        // The extra 20 leaves a strip of 10 above and below the window, which is placed at y = 10.
        host.resize(width, int(LoggerWindow::HEIGHT) + 20);
        host.setStage(hosted);
        host.setLogicalSize(width, LoggerWindow::HEIGHT + 20, 1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        hosted->stage().setColor(0x12AF31);
        hosted->stage().addChild(popups);
        window->setPanelWidth(width);
        popups->addChild(window);
        window->setY(10);
        window->setVisible(true);
        // Two toggles end where they began, visible, but the window has been hidden and shown once
        // on the real stage.
        window->toggle();
        window->toggle();
        Logger::Instance().log(QStringLiteral("Configuration Loaded"));
        Logger::Instance().log(QStringLiteral("Version: 1.3.5"));
        Logger::Instance().warn(QStringLiteral("A warning that is long enough to show how lines run on in the text area"));
        if (levelsOpen) {
            auto *row = static_cast<DisplayObjectContainer *>(window->getChildByName(QStringLiteral("hBoxButtons")));
            DisplayObject *combo = row->getChildByName(QStringLiteral("comboLevel"));
            // A point just inside the chooser, turned into stage coordinates, which is what the
            // pointer calls take.
            const QPointF at = combo->localToGlobal(QPointF(10, 10));
            hosted->pointerPress(at, 0);
            hosted->pointerRelease(at, 0);
            QVERIFY(window->getChildByName(QStringLiteral("levelList")));
        }
        // The virtual clock moves only when told to, so six frames are stepped by hand, with
        // events handled after each so that pending drawing gets done before the picture is taken.
        for (int i = 0; i < 6; ++i) {
            static_cast<VirtualClock &>(Clock::instance()).advance(StageHost::FRAME_MS);
            QCoreApplication::processEvents();
        }
        // One fixed format without transparency, so that only colours are compared.
        const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The row "540, levels open" gives loggerwindow_540_levels.png; the others have no ending
        // after the width.
        const QString path = QStringLiteral(KESTRO_TEST_DATA "/applib/data/loggerwindow_%1%2.png")
                                 .arg(width)
                                 .arg(levelsOpen ? QStringLiteral("_levels") : QString());
        const QImage expected = ReferenceImages::load(shot, path);
        QVERIFY2(!expected.isNull(), qPrintable(path));
        QCOMPARE(shot.size(), expected.size());
        // Fewer than 60 pixels may differ, which leaves room for slight differences in drawing.
        QVERIFY2(ReferenceImages::differingPixels(shot, expected) < 60,
                 qPrintable(QString::number(ReferenceImages::differingPixels(shot, expected))));
        // popups and window outlive this test's stage and host, so they are taken off while both
        // still exist.
        popups->removeChild(window.get());
        hosted->stage().removeChildren();
        window->dispose();
    }

    // Pressed as a user would, on a real window: the text field over the stage
    // goes with the log window each time.
    void nativeTextAreaLeavesWithTheWindow()
    {
        popups->removeChild(window.get());
        window = std::make_shared<LoggerWindow>();
        auto hosted = std::make_shared<DisplayHostedStage>(std::make_shared<Stage>());
        StageHost host;
        host.resize(540, 400);
        host.setStage(hosted);
        host.setLogicalSize(540, 400, 1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        hosted->stage().addChild(popups);
        window->setPanelWidth(540);
        window->setVisible(false); // as the debug overlay makes it
        popups->addChild(window);
        // The text area is a real widget among the host's children, so it is found through Qt and
        // not through the display list.
        auto *field = host.findChild<QPlainTextEdit *>();
        QVERIFY(field);
        // The field follows the window: as long as that is hidden, the widget must not show over
        // the stage.
        QVERIFY(!field->isVisible());
        window->toggle();
        QVERIFY(window->visible());
        QVERIFY(field->isVisible());
        // Presses and releases at the centre of a named child, as a user would, so the press finds
        // its target by position and not by a direct call.
        const auto click = [&](const QString &name, DisplayObjectContainer &in) {
            DisplayObject *target = in.getChildByName(name);
            QVERIFY(target);
            const QPointF at = target->localToGlobal(QPointF(target->width() / 2, target->height() / 2));
            hosted->pointerPress(at, 0);
            hosted->pointerRelease(at, 0);
        };
        // The chooser's list opens over the log, all of it inside the window,
        // with the field out of its way until a choice closes it.
        auto &row = *static_cast<DisplayObjectContainer *>(window->getChildByName(QStringLiteral("hBoxButtons")));
        click(QStringLiteral("comboLevel"), row);
        auto *list = static_cast<DisplayObjectContainer *>(window->getChildByName(QStringLiteral("levelList")));
        QVERIFY(list);
        // The widget lies over everything the stage draws and would cover the list if it stayed.
        QVERIFY(!field->isVisible());
        // The choices are placed relative to the list, so its position is added before comparing
        // with the window's area.
        for (const auto &choice : list->children()) {
            const QRectF r(list->x() + choice->x(), list->y() + choice->y(), choice->width(), choice->height());
            QVERIFY2(QRectF(0, 0, 540, LoggerWindow::HEIGHT).contains(r), qPrintable(choice->name()));
        }
        // Index 3 is the warning level, so the minimum becomes 6. The choice also removes the
        // list, so the pointer to it is not used below.
        click(QStringLiteral("level3"), *list);
        QVERIFY(!window->getChildByName(QStringLiteral("levelList")));
        QCOMPARE(Logger::Instance().minLevel(), 6);
        QCOMPARE(window->chosenLevelIndex(), 3);
        QVERIFY(field->isVisible());

        // The title's close box only hides: the window keeps its parent, so the toggle below can
        // show it again.
        click(QStringLiteral("titleClose"), *window);
        QVERIFY(!window->visible());
        QVERIFY(!field->isVisible());
        window->toggle(); // the next two-finger tap
        QVERIFY(field->isVisible());
        // This button removes the window from its layer, and the field has to go with it although
        // the window object is still held here.
        click(QStringLiteral("btnClose"), row);
        QVERIFY(!window->parent());
        QVERIFY(!field->isVisible());
        hosted->stage().removeChildren();
        window->dispose();
    }

    void logPutsADatedLineOnTop()
    {
        window->log(QStringLiteral("note"));
        // Unlike lines from the logger, which are appended, the window's own log() puts its line
        // at the top.
        QVERIFY(window->logText().endsWith(QStringLiteral(" note\ninfo line\nfatal line\n")));
        // The virtual clock stands at this moment when a test starts, so the date can be compared
        // as fixed text.
        QVERIFY(window->logText().startsWith(QStringLiteral("Thu Jan 1 00:00:00 2026")));
    }
};

// Uses the full application, because this test shows widgets and takes pictures of them.
QTEST_MAIN(TestLoggerWindow)
#include "tst_loggerwindow.moc"
