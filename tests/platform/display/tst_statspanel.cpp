/*
 * Feeds a stats panel with frames on a virtual clock and a stubbed memory reader, then compares
 * the line of text it prints. play() moves the clock before it reports each frame, and the panel
 * takes a reading on a frame that arrives more than a second after the last one. The layout test
 * also looks inside the panel at its label.
 */
#include "platform/VirtualClock.h"
#include "platform/device/ProcessMemory.h"
#include "platform/display/StatsPanel.h"
#include "platform/display/TextField.h"

#include <QtTest>

using namespace kestro;

class TestStatsPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>())); }
    void readsOncePerSecond_data();
    void readsOncePerSecond();
    void restartDropsTheHiddenTime();
    void takesNoPresses();
    void longReadingsAreWhole();
    void residentMemoryIsKnownHere();

private:
    // Frames spread evenly over the given time.
    void play(StatsPanel &panel, int frames, qint64 ms)
    {
        for (int i = 0; i < frames; ++i) {
            // The remainder is handed out 1 ms at a time to the first frames: 1020 ms over 59
            // frames is 17 of 18 ms, then 42 of 17 ms.
            clock->advance(ms / frames + (i < ms % frames ? 1 : 0));
            panel.frame();
        }
    }
    VirtualClock *clock = nullptr;
};

void TestStatsPanel::readsOncePerSecond_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Frame 58 comes at 1003 ms, and 58 / 1.003 gives 57.8. 13107200 / 1048576 is 12.5.
    QTest::newRow("59 frames in 1.02 s") << 59 << qint64(1020) << qint64(13107200) << "FPS 57.8   MEM 12.5 MB";
    // A negative byte count stands for unknown memory and prints as a dash.
    QTest::newRow("memory unknown") << 30 << qint64(1500) << qint64(-1) << "FPS 20   MEM -";
    // Exactly 1000 ms is not enough for a reading, so the starting zeros remain.
    QTest::newRow("not a second yet") << 50 << qint64(1000) << qint64(0) << "FPS 0   MEM 0 MB";
}

void TestStatsPanel::readsOncePerSecond()
{
    QFETCH(int, frames);
    QFETCH(qint64, ms);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    StatsPanel panel([bytes] { return bytes; });
    play(panel, frames, ms);
    QCOMPARE(panel.text(), text);
}

void TestStatsPanel::longReadingsAreWhole()
{
    // Three-figure rates and four-figure memory stay on the plate, uncut.
    StatsPanel panel([] { return qint64(1536.4 * 1048576); });
    play(panel, 250, 2000);
    QCOMPARE(panel.text(), QStringLiteral("FPS 125   MEM 1536.4 MB"));
    // The cast is unchecked: the label has to stay the panel's first child.
    auto *label = static_cast<TextField *>(panel.childAt(0).get());
    QCOMPARE(label->numLines(), 1);
    QVERIFY(label->textWidth() <= label->boxWidth() - 2 * TextField::GUTTER);
    QVERIFY(label->x() + label->width() <= panel.width());
    const double wide = panel.width();
    // A shorter reading later keeps the plate as it is.
    StatsPanel small([] { return qint64(0); });
    QVERIFY(small.width() <= wide);
}

void TestStatsPanel::restartDropsTheHiddenTime()
{
    StatsPanel panel([] { return qint64(0); });
    clock->advance(5000); // hidden: no frames counted
    // Starts the measured interval afresh; otherwise the idle 5000 ms would count towards the
    // first rate.
    panel.restart();
    play(panel, 61, 1010);
    // 61 / 1.010 is 60.396, shown as 60.3: the rate is cut to one decimal, not rounded.
    QCOMPARE(panel.text(), QStringLiteral("FPS 60.3   MEM 0 MB"));
}

void TestStatsPanel::takesNoPresses()
{
    StatsPanel panel;
    QVERIFY(!panel.mouseEnabled());
    QVERIFY(!panel.mouseChildren());
}

void TestStatsPanel::residentMemoryIsKnownHere()
{
#ifdef Q_OS_LINUX
    QVERIFY(ProcessMemory::residentBytes() > 0);
#else
    QSKIP("resident memory is read from /proc on Linux only");
#endif
}

QTEST_MAIN(TestStatsPanel)
#include "tst_statspanel.moc"
