/*
 * Loads generated GIF bytes into a player, moves a virtual clock by hand and checks which frame
 * shows, how much was decoded and which events fired. Time passes just through advance() on the
 * shared clock pointer, which init() renews before each test, so players are created inside the
 * test bodies, after that clock is in place. Frames are told apart by colour: the centre pixel of
 * the current bitmap is compared with the colour expected for that frame index.
 */
#include "platform/VirtualClock.h"
#include "platform/display/GifPlayer.h"
#include "support/GifBytes.h"

#include <QtTest>

using namespace kestro;

// The GIF player on the virtual clock: the file's own delays, one decoded
// frame ahead at most, the loop, and files it cannot read.
class TestGifPlayer : public QObject {
    Q_OBJECT
    VirtualClock *clock = nullptr;

    static QRgb shown(const GifPlayer &player)
    {
        // A null bitmap gives 0, which is fully transparent and so differs from an opaque colour.
        // The alpha bits are forced on for the pixel alone, since | binds tighter than ?:.
        const QImage &frame = player.bitmapData();
        return frame.isNull() ? 0 : frame.pixel(frame.width() / 2, frame.height() / 2) | 0xFF000000;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no elapsed time carries
    // over between them.
    void init() { clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>())); }

    void playsEachFrameForItsOwnDelay();
    void decodesOneFrameAhead();
    void reportsTheEndOfTheFirstPassOnce();
    void unreadableFiles_data();
    void unreadableFiles();
    void aBrokenFrameEndsThePass();
    void aSingleFrameStandsStill();
    void stopsWhenDisposedOrGone();
};

void TestGifPlayer::playsEachFrameForItsOwnDelay()
{
    auto player = std::make_shared<GifPlayer>();
    int firstFrames = 0;
    // The listener goes on before load() because the first frame is reported during loading, with
    // no clock time passed.
    player->addEventListener(QString::fromLatin1(GifPlayer::FIRST_FRAME), [&](Event &) { ++firstFrames; });
    QVERIFY(player->load(GifBytes::coloured(3, 8, 6, {100, 300, 50})));
    QCOMPARE(firstFrames, 1);
    QCOMPARE(player->gifSize(), QSize(8, 6));
    QCOMPARE(player->frameIndex(), 0);
    QCOMPARE(shown(*player), GifBytes::colourOf(0));
    // Nothing moves before play.
    clock->advance(1000);
    QCOMPARE(player->frameIndex(), 0);
    player->play();
    // Steps are relative to the one before. 99 then 1 straddles the 100 ms delay, 299 then 1 the
    // 300 ms one, 49 then 1 the wrap to frame 0; the last three steps run a second pass in whole
    // delays.
    const struct {
        int after;
        int frame;
    } timeline[] = {{99, 0}, {1, 1}, {299, 1}, {1, 2}, {49, 2}, {1, 0}, {100, 1}, {300, 2}, {50, 0}};
    for (const auto &step : timeline) {
        clock->advance(step.after);
        QCOMPARE(player->frameIndex(), step.frame);
        QCOMPARE(shown(*player), GifBytes::colourOf(step.frame));
    }
    QCOMPARE(player->currentDelay(), 100);
}

void TestGifPlayer::decodesOneFrameAhead()
{
    auto player = std::make_shared<GifPlayer>();
    QVERIFY(player->load(GifBytes::coloured(40, 16, 16, {20})));
    player->play();
    for (int step = 0; step < 100; ++step) {
        QVERIFY(player->framesAhead() <= 1);
        // Shown frames plus the one waiting: never more decoded than that.
        QCOMPARE(player->decodes(), step + 2);
        clock->advance(20);
    }
    QCOMPARE(player->frameIndex(), 100 % 40);
}

void TestGifPlayer::reportsTheEndOfTheFirstPassOnce()
{
    auto player = std::make_shared<GifPlayer>();
    int decoded = 0;
    player->addEventListener(QString::fromLatin1(GifPlayer::DECODED), [&](Event &) { ++decoded; });
    QVERIFY(player->load(GifBytes::coloured(3, 4, 4, {100})));
    player->play();
    // The frame count stays 0 until the end of the file has been read, so it can't be relied on
    // right after loading.
    QVERIFY(!player->isDecoded());
    QCOMPARE(player->frameCount(), 0);
    clock->advance(100); // frame 1 shows, frame 2 is decoded
    QCOMPARE(decoded, 0);
    clock->advance(100); // frame 2 shows; the end of the file is read
    QCOMPARE(decoded, 1);
    QCOMPARE(player->frameCount(), 3);
    clock->advance(1000);
    QCOMPARE(decoded, 1);
}

void TestGifPlayer::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("<html>missing</html>");
    // A GIF's signature takes 6 bytes and its screen descriptor 7, so 13 bytes give a canvas size
    // but no picture.
    QTest::newRow("header only") << GifBytes::coloured(2, 4, 4, {100}).left(13);
    // One past the limit in width but 1 high, so the area stays small and the side length has to
    // be what refuses it.
    QTest::newRow("canvas too wide") << GifBytes::coloured(1, GifPlayer::MAX_SIDE + 1, 1, {100});
    // A small file whose header claims a canvas of 3000 x 3000.
    QByteArray claims = GifBytes::coloured(1, 2, 2, {100});
    // Width sits at bytes 6 and 7, height at 8 and 9, low byte first: 3000 is 0x0BB8, stored as B8
    // 0B.
    claims[6] = claims[8] = char(3000 & 0xFF);
    claims[7] = claims[9] = char(3000 >> 8);
    QTest::newRow("canvas too large") << claims;
}

void TestGifPlayer::unreadableFiles()
{
    QFETCH(QByteArray, bytes);
    auto player = std::make_shared<GifPlayer>();
    QVERIFY(!player->load(bytes));
    QVERIFY(player->bitmapData().isNull());
    QVERIFY(!player->errorString().isEmpty());
    // play() after a refused load must leave the player stopped, as there is no frame to show.
    player->play();
    QVERIFY(!player->isPlaying());
}

// A file cut at its third frame's head: the first two loop, and the cut is
// told at most once.
void TestGifPlayer::aBrokenFrameEndsThePass()
{
    const QByteArray two = GifBytes::coloured(2, 32, 32, {100});
    // A GIF ends in a one-byte trailer, so two.size() - 1 is where a third frame would begin; 12
    // more bytes start that frame without finishing it.
    const QByteArray cut = GifBytes::coloured(3, 32, 32, {100}).left(two.size() - 1 + 12);
    auto player = std::make_shared<GifPlayer>();
    int errors = 0;
    player->addEventListener(QString::fromLatin1(GifPlayer::DECODE_ERROR), [&](Event &) { ++errors; });
    QVERIFY(player->load(cut));
    player->play();
    QList<int> seen;
    for (int i = 0; i < 8; ++i) {
        seen << player->frameIndex();
        clock->advance(100);
    }
    QVERIFY(!seen.contains(2));
    QVERIFY(seen.contains(1));
    QVERIFY(errors <= 1);
    QCOMPARE(player->frameCount(), 2);
}

void TestGifPlayer::aSingleFrameStandsStill()
{
    auto player = std::make_shared<GifPlayer>();
    // The file's delay of 0 is replaced by the default one. With a single frame the end is reached
    // while loading, so isDecoded() holds at once.
    QVERIFY(player->load(GifBytes::coloured(1, 4, 4, {0})));
    QVERIFY(player->isDecoded());
    QCOMPARE(player->frameCount(), 1);
    QCOMPARE(player->currentDelay(), GifPlayer::DEFAULT_DELAY_MS);
    player->play();
    QVERIFY(!player->isPlaying());
    const int decodes = player->decodes();
    clock->advance(1000);
    QCOMPARE(player->decodes(), decodes);
}

void TestGifPlayer::stopsWhenDisposedOrGone()
{
    auto player = std::make_shared<GifPlayer>();
    QVERIFY(player->load(GifBytes::coloured(3, 4, 4, {100})));
    player->play();
    player->dispose();
    QVERIFY(!player->isPlaying());
    clock->advance(500);
    QCOMPARE(player->frameIndex(), 0);

    auto second = std::make_shared<GifPlayer>();
    QVERIFY(second->load(GifBytes::coloured(3, 4, 4, {100})));
    second->play();
    // Drops the sole owner while a frame change is still due, so the advance below runs with the
    // player gone.
    second.reset();
    clock->advance(500); // its timer never calls into it
}

QTEST_MAIN(TestGifPlayer)
#include "tst_gifplayer.moc"
