/*
 * Exercises the picture encoder and its GIF writer: builds small pictures in memory, encodes them,
 * then compares header bytes or decodes the result with Qt's own readers. Each test starts with a
 * new virtual clock, so timed work moves when the test advances that clock and progress can be
 * checked at exact moments. Log lines and events gather in two lists of the test object, the
 * events only once a test calls listen(). The helpers at the top make pictures and read results
 * back; a second group further down builds long runs of frames whose colours tell their place.
 */
#include "applib/events/EncoderEvent.h"
#include "applib/events/LogEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Encoder.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/GifWriter.h"
#include "platform/VirtualClock.h"
#include "support/Colours.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

#include <thread>
#include <vector>

using namespace kestro;

namespace {
// Gives the installed clock as a VirtualClock so tests can use advance() and pendingTimers(). The
// cast is unchecked: it holds because init() installs a VirtualClock before each test, so this
// must not be called earlier than that.
VirtualClock &vclock()
{
    return static_cast<VirtualClock &>(Clock::instance());
}

// A picture whose every pixel differs, alpha included, so order and channel
// mistakes show.
QImage pattern(int w, int h, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // qRgba keeps the low eight bits of each argument, so bigger pictures wrap instead of
    // clamping: red at x = 7 is 10 + 280 = 290, stored as 34.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(10 + 40 * x, 20 + 30 * y, 200 - 7 * (x + y), 255 - 13 * (x + 2 * y)));
    // Converted last, because the formula gives straight colours, which ARGB32 stores as they are;
    // a premultiplied result is derived from them here.
    return image.convertToFormat(format);
}

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Reads a little-endian field at a byte offset without a bounds check. bitmapLayout() compares the
// total size first, so a short result ends that test before anything is read past the end.
quint32 u32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// frames and delays run in parallel: delays[i] belongs to frames[i]. loopCount uses QImageReader's
// meaning, where -1 is forever.
struct DecodedAnimation {
    QByteArray format;
    int loopCount = 0;
    QList<QImage> frames;
    QList<int> delays;
};

// Reads every frame through one QImageReader and turns each into ARGB32, so pixel checks don't
// depend on the format the GIF plugin picks. Bytes that can't be read give an empty format and no
// frames, which the callers see as a wrong count.
DecodedAnimation decodeAll(const QByteArray &bytes)
{
    DecodedAnimation out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before any frame is read: once the picture has been consumed, the reader may no longer
    // be able to tell the format from the device.
    out.format = reader.format();
    out.loopCount = reader.loopCount();
    QImage frame;
    // Each read() moves on one frame and returns false at the end or on an error, so damage in the
    // middle shows as too few frames. The delay is taken after the read, when it refers to the
    // frame just returned.
    while (reader.read(&frame)) {
        out.frames << frame.convertToFormat(QImage::Format_ARGB32);
        out.delays << reader.nextImageDelay();
    }
    return out;
}

// Decodes a single picture; undecodable bytes give a null image, which fails the caller's
// comparison. The ARGB32 conversion matters to callers that compare whole images, since QImage's
// equality also looks at the format.
QImage decodeOne(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// The zlib level class (0 = fastest) of a PNG's first image data chunk.
int pngLevelClass(const QByteArray &png)
{
    // After the four letters of the chunk type come the two bytes of the zlib header, and the top
    // two bits of the second one hold the level class. For 78 01 that is 0x01 >> 6 = 0, for 78 9c
    // it is 0x9c >> 6 = 2. Without room for both bytes the answer is -1, which matches no class.
    const int at = png.indexOf("IDAT");
    if (at < 0 || at + 6 > png.size())
        return -1;
    return quint8(png.at(at + 5)) >> 6;
}
} // namespace

// QtTest runs the private slots as tests, in the order declared, with init() and cleanup() around
// each one and around each data row. A slot ending in _data only fills the table for the test of
// the same name.
class TestEncoder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { Manager::destroyAll(); }

    void bitmapOfTwoByOneIsExact();
    void bitmapLayout_data();
    void bitmapLayout();
    void badPicturesAreRefused_data();
    void badPicturesAreRefused();

    void gifFrameByFrameDecodes_data();
    void gifFrameByFrameDecodes();
    void gifKeepsTheFirstFrameSize();
    void gifKeepsTransparency();
    void gifFrameWithoutBeginIsRefused();
    void sampleFactorMapsOntoSpeed_data();
    void sampleFactorMapsOntoSpeed();
    void encodeGIFStepsFramesAndCallsBackOnce();
    void encodeGIFLeavesFrameByFrameAlone();
    void encodeGIFStopsWithTheManager();
    void gifFramesKeepTheirOrder();
    void gifsMadeOnSeveralThreadsAtOnce();
    void gifOfLargeFramesKeepsNoMemory_data();
    void gifOfLargeFramesKeepsNoMemory();

    void pngIsLosslessAtTheFastLevel();
    void jpegUsesTheConfiguredQuality_data();
    void jpegUsesTheConfiguredQuality();
    void pngInTheBackground();
    void jpegInTheBackground();
    void jpegOfEveryPixelFormat_data();
    void jpegOfEveryPixelFormat();
    void backgroundWorkStopsWithTheManager();
    void writerFailureIsNoSuccess();

private:
    // A copy of what an event carried, since the event itself is only at hand while its listener
    // runs.
    struct Seen {
        QString type;
        unsigned progress;
        Value content;
    };
    void listen();
    QList<unsigned> progressValues() const;
    QStringList logLines;
    // Filled by the listeners that listen() adds. A test that checks for an empty list proves
    // something only if it called listen() first.
    QList<Seen> events;
};

void TestEncoder::init()
{
    // Done before the new clock goes in, so that managers left from before, and the timers they
    // hold, are gone when the clock they used is replaced.
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    Logger::Instance().setEchoToDebugOutput(false);
    Logger::Instance().setMinLevel(Logger::DEBUG);
    logLines.clear();
    events.clear();
    // Collects the log lines as text, so tests can look for exact messages such as "1%" or
    // "encoding complete.".
    Logger::Instance().addEventListener(LogEvent::LOG, [this](Event &e) { logLines << e.as<LogEvent>()->line; });
}

// Records progress and completion events in the order they arrive. It is separate from init()
// because it creates the Encoder through Instance(), and after a Manager::destroyAll() it would
// have to be called again for the next Encoder.
void TestEncoder::listen()
{
    for (const QString &type : {EncoderEvent::PROGRESS, EncoderEvent::COMPLETE}) {
        Encoder::Instance().addEventListener(type, [this](Event &e) {
            const auto *ev = e.as<EncoderEvent>();
            // A failed QVERIFY returns from the lambda only: the test is marked as failed but its
            // body runs on, and the null pointer below is not touched.
            QVERIFY(ev);
            events << Seen{ev->type(), ev->progress, ev->content};
        });
    }
}

QList<unsigned> TestEncoder::progressValues() const
{
    QList<unsigned> out;
    for (const Seen &s : events)
        if (s.type == EncoderEvent::PROGRESS)
            out << s.progress;
    return out;
}

void TestEncoder::bitmapOfTwoByOneIsExact()
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0x44));
    image.setPixel(1, 0, qRgba(0xAA, 0xBB, 0xCC, 0xFF));
    // 62 bytes in all is 54 of headers plus 2 x 1 pixels of 4 bytes, so 0x3e for the size and 0x36
    // for the offset, each little-endian. The first pixel was set as red 11, green 22, blue 33,
    // alpha 44 and therefore reads 33 22 11 44.
    const QByteArray expected = QByteArray::fromHex(
        "424d" "3e000000" "00000000" "36000000"          // BM, size 62, reserved, offset 54
        "28000000" "02000000" "01000000" "0100" "2000"   // header 40, 2 x 1, 1 plane, 32 bits
        "00000000" "08000000" "0000000000000000" "0000000000000000" // no compression, 8 data bytes
        "33221144" "ccbbaaff");                          // blue, green, red, alpha
    QCOMPARE(Encoder::Instance().encodeBitmap(image), expected);
}

// Pixels take 4 bytes, so any width gives rows that are a multiple of 4 long; the odd width would
// expose padding worked out for some other depth.
void TestEncoder::bitmapLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("format");
    QTest::newRow("1x1") << 1 << 1 << int(QImage::Format_ARGB32);
    QTest::newRow("odd width: rows stay unpadded") << 3 << 2 << int(QImage::Format_ARGB32);
    QTest::newRow("tall") << 2 << 5 << int(QImage::Format_ARGB32);
    QTest::newRow("premultiplied source") << 3 << 3 << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("opaque source") << 4 << 2 << int(QImage::Format_RGB32);
}

void TestEncoder::bitmapLayout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, format);
    const QImage image = pattern(width, height, QImage::Format(format));
    const QByteArray bmp = Encoder::Instance().encodeBitmap(image);

    // For the 3 x 2 row this is 24, which makes the file 78 bytes long.
    const int dataSize = 4 * width * height;
    QCOMPARE(bmp.size(), 54 + dataSize);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    QCOMPARE(u32(bmp, 2), quint32(54 + dataSize));
    QCOMPARE(u32(bmp, 6), 0u);
    QCOMPARE(u32(bmp, 10), 54u);
    QCOMPARE(u32(bmp, 14), 40u);
    QCOMPARE(u32(bmp, 18), quint32(width));
    QCOMPARE(u32(bmp, 22), quint32(height));
    QCOMPARE(u16(bmp, 26), quint16(1));
    QCOMPARE(u16(bmp, 28), quint16(32));
    QCOMPARE(u32(bmp, 30), 0u);
    QCOMPARE(u32(bmp, 34), quint32(dataSize));
    QCOMPARE(bmp.mid(38, 16), QByteArray(16, '\0'));

    // Bottom row first; each pixel blue, green, red, alpha of the straight colour.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    // Runs on through both loops without a jump between rows, so a single stray padding byte would
    // shift and fail what follows. The expected colours come from the image converted back to
    // ARGB32, not from the original pattern, because premultiplying rounds away low bits and RGB32
    // drops the alpha.
    int at = 54;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x, at += 4) {
            const QRgb px = straight.pixel(x, y);
            const char bytes[4] = {char(qBlue(px)), char(qGreen(px)), char(qRed(px)), char(qAlpha(px))};
            const QByteArray want(bytes, 4);
            QCOMPARE(bmp.mid(at, 4).toHex(), want.toHex());
        }
    }
}

void TestEncoder::badPicturesAreRefused_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("null") << QImage();
    QTest::newRow("zero width") << QImage(0, 4, QImage::Format_ARGB32);
    QTest::newRow("zero height") << QImage(4, 0, QImage::Format_ARGB32);
}

void TestEncoder::badPicturesAreRefused()
{
    QFETCH(QImage, image);
    listen();
    Encoder &enc = Encoder::Instance();
    QVERIFY(enc.encodeBitmap(image).isEmpty());
    QVERIFY(enc.encodePNG(image).isEmpty());
    QVERIFY(enc.encodeJPEG(image).isEmpty());
    QVERIFY(!enc.encodePNGAsync(image));
    QVERIFY(!enc.encodeJPEGAsync(image));
    QVERIFY(!enc.isEncoding());

    // Begun properly, so the refusal of the frame is due to the picture and not to a missing
    // begin. The refused frame must not count either: finishing gives nothing.
    enc.beginEncodeGIF(50);
    QVERIFY(!enc.encodeGIFFrame(image));
    QVERIFY(enc.finishEncodeGIF().isEmpty());

    int calls = 0;
    // Starts out non-empty so that the final check can tell a callback given empty bytes from one
    // that never set the variable.
    QByteArray got("unset");
    // The bad picture comes second, yet no progress event for the good first one may appear: one
    // bad frame refuses the whole list. The callback still has to come, once for each call, so a
    // caller waiting for it isn't left hanging.
    enc.encodeGIF({filled(2, 2, Qt::red), image}, [&](const QByteArray &b) { ++calls, got = b; });
    enc.encodeGIF({}, [&](const QByteArray &b) { ++calls, got = b; });
    vclock().advance(1000);
    QCOMPARE(calls, 2);
    QVERIFY(got.isEmpty());

    // Nothing was encoded, so nothing reports success.
    QVERIFY(events.isEmpty());
    QCOMPARE(vclock().pendingTimers(), 0);
}

void TestEncoder::gifFrameByFrameDecodes_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("loopCount");
    QTest::newRow("looping") << 120 << true << -1; // the reader's "forever"
    QTest::newRow("once") << 40 << false << 0;
    // GIF stores delays in hundredths of a second: 76 ms is 7.6 hundredths, rounded to 8, and
    // reads back as 80 ms. The other rows are multiples of 10 and come back unchanged.
    QTest::newRow("delay rounded to hundredths") << 76 << true << -1;
}

void TestEncoder::gifFrameByFrameDecodes()
{
    QFETCH(int, delayMs);
    QFETCH(bool, loop);
    QFETCH(int, loopCount);
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    Encoder &enc = Encoder::Instance();
    enc.beginEncodeGIF(delayMs, loop);
    for (const QColor &c : colours)
        QVERIFY(enc.encodeGIFFrame(filled(8, 6, c)));
    const DecodedAnimation gif = decodeAll(enc.finishEncodeGIF());

    QCOMPARE(gif.format, QByteArray("gif"));
    QCOMPARE(gif.loopCount, loopCount);
    QCOMPARE(gif.frames.size(), 3);
    const int wantDelay = 10 * qRound(delayMs / 10.0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(gif.frames[i].size(), QSize(8, 6));
        QCOMPARE(gif.delays[i], wantDelay);
        // Reducing to a palette may move a colour slightly, hence nearRgb with a small tolerance
        // instead of equality; the loop index is the message that names the frame.
        QVERIFY2(Colours::nearRgb(gif.frames[i].pixel(4, 3), colours[i].rgb(), 4), qPrintable(QString::number(i)));
    }
    // Finishing leaves nothing begun.
    QVERIFY(!enc.encodeGIFFrame(filled(8, 6, Qt::red)));
    QVERIFY(enc.finishEncodeGIF().isEmpty());
}

// The first frame fixes the canvas at 10 x 10 and later ones are cut or padded to it. The frames
// differ in colour and shape so that each sampled pixel can tell which frame it came from.
void TestEncoder::gifKeepsTheFirstFrameSize()
{
    // A see-through corner on the first frame makes the reader keep alpha.
    QImage first = filled(10, 10, Qt::red);
    first.setPixel(0, 0, qRgba(0, 0, 0, 0));
    Encoder &enc = Encoder::Instance();
    enc.beginEncodeGIF(100);
    QVERIFY(enc.encodeGIFFrame(first));
    QVERIFY(enc.encodeGIFFrame(filled(20, 4, Qt::blue)));  // cut to 10 x 10: rows 4-9 empty
    QVERIFY(enc.encodeGIFFrame(filled(5, 5, Qt::green)));  // padded
    const DecodedAnimation gif = decodeAll(enc.finishEncodeGIF());
    QCOMPARE(gif.frames.size(), 3);
    for (const QImage &f : gif.frames)
        QCOMPARE(f.size(), QSize(10, 10));
    QVERIFY(Colours::nearRgb(gif.frames[1].pixel(9, 3), QColor(Qt::blue).rgb(), 4));
    QVERIFY(Colours::nearRgb(gif.frames[2].pixel(2, 2), QColor(Qt::green).rgb(), 4));
    // Each frame is cleared before the next: nothing of an earlier one shows.
    QCOMPARE(qAlpha(gif.frames[1].pixel(8, 8)), 0);
    // At (8, 8) only the red first frame ever had colour, and at (8, 2) both red and blue did,
    // while the green square ends at column 4. A frame left standing would show as an opaque pixel
    // at one of the two.
    QCOMPARE(qAlpha(gif.frames[2].pixel(8, 8)), 0);
    QCOMPARE(qAlpha(gif.frames[2].pixel(8, 2)), 0);
}

void TestEncoder::gifKeepsTransparency()
{
    QImage image = filled(16, 16, QColor(30, 60, 90));
    // GIF pixels are either opaque or fully transparent. Columns 0-3 have alpha 0, columns 4-7
    // alpha 100 and the rest 255; the checks sample one column of each band, and the first two
    // must come out transparent.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, qRgba(255, 255, 255, x < 4 ? 0 : 100)); // both less than half opaque
    Encoder &enc = Encoder::Instance();
    enc.beginEncodeGIF(100);
    QVERIFY(enc.encodeGIFFrame(image));
    const DecodedAnimation gif = decodeAll(enc.finishEncodeGIF());
    QCOMPARE(gif.frames.size(), 1);
    const QImage &f = gif.frames[0];
    for (int y = 0; y < 16; ++y) {
        QCOMPARE(qAlpha(f.pixel(1, y)), 0);
        QCOMPARE(qAlpha(f.pixel(6, y)), 0);
        QCOMPARE(qAlpha(f.pixel(12, y)), 255);
        QVERIFY(Colours::nearRgb(f.pixel(12, y), qRgb(30, 60, 90), 4));
    }
}

void TestEncoder::gifFrameWithoutBeginIsRefused()
{
    Encoder &enc = Encoder::Instance();
    QVERIFY(!enc.encodeGIFFrame(filled(4, 4, Qt::red)));
    QVERIFY(enc.finishEncodeGIF().isEmpty());
    // A begun GIF with no frame has nothing to show.
    enc.beginEncodeGIF(100);
    QVERIFY(enc.finishEncodeGIF().isEmpty());
    // Beginning again drops the unfinished GIF.
    enc.beginEncodeGIF(100);
    QVERIFY(enc.encodeGIFFrame(filled(4, 4, Qt::red)));
    // The two GIFs differ in size on purpose. If the dropped 4 x 4 frame were still there, the
    // result would have two frames and the 4 x 4 size, because the first frame sets it.
    enc.beginEncodeGIF(100);
    QVERIFY(enc.encodeGIFFrame(filled(6, 6, Qt::red)));
    const DecodedAnimation gif = decodeAll(enc.finishEncodeGIF());
    QCOMPARE(gif.frames.size(), 1);
    QCOMPARE(gif.frames[0].size(), QSize(6, 6));
}

// The expected speeds rise with the sample factor from 1 to 10. Values outside 1 to 30 act like
// the nearest end: 0 gives what 1 gives, and 99 what 30 gives.
void TestEncoder::sampleFactorMapsOntoSpeed_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("speed");
    QTest::newRow("best") << 1 << 1;
    QTest::newRow("usual: the fastest speed that does not posterise") << 10 << 7;
    QTest::newRow("frame by frame") << 15 << 7;
    QTest::newRow("posterising from 17") << 17 << 8;
    QTest::newRow("fastest") << 30 << 10;
    QTest::newRow("below range") << 0 << 1;
    QTest::newRow("above range") << 99 << 10;
}

void TestEncoder::sampleFactorMapsOntoSpeed()
{
    QFETCH(int, sample);
    QFETCH(int, speed);
    QCOMPARE(GifWriter::speedForSampleFactor(sample), speed);
}

void TestEncoder::encodeGIFStepsFramesAndCallsBackOnce()
{
    listen();
    QList<QByteArray> results;
    QStringList order;
    // Shares one list with the callback below, which is how the test sees that the last progress
    // event comes before the callback.
    Encoder::Instance().addEventListener(EncoderEvent::PROGRESS, [&](Event &e) {
        order << QStringLiteral("progress %1").arg(e.as<EncoderEvent>()->progress);
    });
    Encoder::Instance().encodeGIF({filled(6, 4, Qt::red), filled(6, 4, Qt::green), filled(6, 4, Qt::blue)},
                                  [&](const QByteArray &bytes) {
                                      results << bytes;
                                      order << QStringLiteral("callback");
                                  });
    // The first frame goes at once; the rest each wait for a 1 ms timer.
    QCOMPARE(progressValues(), QList<unsigned>({1}));
    vclock().advance(1);
    QCOMPARE(progressValues(), QList<unsigned>({1, 2}));
    QVERIFY(results.isEmpty());
    // The second tick encodes the third frame and delivers the GIF as well; the long advance
    // afterwards shows that the callback isn't repeated.
    vclock().advance(1);
    QCOMPARE(order, QStringList({"progress 1", "progress 2", "progress 3", "callback"}));
    vclock().advance(1000);
    QCOMPARE(results.size(), 1);
    QVERIFY(logLines.contains("rendering frame: 1"));
    QVERIFY(logLines.contains("rendering frame: 3"));
    for (const Seen &s : events)
        QCOMPARE(s.type, EncoderEvent::PROGRESS); // no completion event for a GIF

    const DecodedAnimation gif = decodeAll(results[0]);
    QCOMPARE(gif.frames.size(), 3);
    QCOMPARE(gif.loopCount, -1);
    // No delay or loop setting was passed, so this also fixes the defaults of encodeGIF(): 100 ms
    // a frame, looping forever.
    QCOMPARE(gif.delays, QList<int>({100, 100, 100}));
    QVERIFY(Colours::nearRgb(gif.frames[2].pixel(0, 0), QColor(Qt::blue).rgb(), 4));
}

// Runs both ways of making a GIF interleaved on one Encoder. The list is started between the red
// and the blue frame, and its second frame follows later on a timer, so shared state would mix the
// frames; size, loop setting and frame count tell the two results apart.
void TestEncoder::encodeGIFLeavesFrameByFrameAlone()
{
    Encoder &enc = Encoder::Instance();
    enc.beginEncodeGIF(50, false);
    QVERIFY(enc.encodeGIFFrame(filled(3, 3, Qt::red)));
    QByteArray batch;
    enc.encodeGIF({filled(5, 5, Qt::green), filled(5, 5, Qt::green)}, [&](const QByteArray &b) { batch = b; });
    QVERIFY(enc.encodeGIFFrame(filled(3, 3, Qt::blue)));
    vclock().advance(10);
    const DecodedAnimation single = decodeAll(enc.finishEncodeGIF());
    QCOMPARE(single.frames.size(), 2);
    QCOMPARE(single.frames[0].size(), QSize(3, 3));
    QCOMPARE(single.loopCount, 0);
    const DecodedAnimation other = decodeAll(batch);
    QCOMPARE(other.frames.size(), 2);
    QCOMPARE(other.frames[0].size(), QSize(5, 5));
}

void TestEncoder::encodeGIFStopsWithTheManager()
{
    int calls = 0;
    // Two frames are needed: the first is encoded within the call, the second waits for a timer.
    // Destroying the managers before the clock moves must cancel that wait, and with it the
    // callback.
    Encoder::Instance().encodeGIF({filled(4, 4, Qt::red), filled(4, 4, Qt::red)}, [&](const QByteArray &) { ++calls; });
    Manager::destroyAll();
    vclock().advance(100);
    QCOMPARE(calls, 0);
}

namespace {
// Frame i of a run: a colour of its own, far from its neighbours', and a
// picture large enough that frames finish out of order on the pool.
QColor runColour(int i)
{
    // Stepping the hue by 137 degrees keeps neighbours apart: frames 0 to 3 get 0, 137, 274 and
    // 411 % 360 = 51. Odd frames are also brighter than even ones.
    return QColor::fromHsv((i * 137) % 360, 255, i % 2 ? 255 : 160);
}

QList<QImage> runFrames(int count)
{
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage frame = pattern(10, 6).scaled(120, 90);
        // The left half carries the frame's colour and the right half keeps the many-coloured
        // pattern, which gives the quantiser work. The painter is a temporary that ends with this
        // statement, so painting is over before the image is shared with the list.
        QPainter(&frame).fillRect(0, 0, 60, 90, runColour(i));
        frames << frame;
    }
    return frames;
}

// Empty when every frame is the one of its place.
QString runMismatch(const QByteArray &bytes, int count)
{
    // Samples (30, 45), the middle of the half that runFrames() fills. Both functions must be
    // given the same count and must agree on that area. The returned text names the first wrong
    // frame, or the number of frames if that is off.
    const DecodedAnimation gif = decodeAll(bytes);
    if (gif.frames.size() != count)
        return QStringLiteral("%1 frames").arg(gif.frames.size());
    for (int i = 0; i < count; ++i)
        if (!Colours::nearRgb(gif.frames[i].pixel(30, 45), runColour(i).rgb(), 6))
            return QStringLiteral("frame %1").arg(i);
    return {};
}
} // namespace

void TestEncoder::gifFramesKeepTheirOrder()
{
    // More frames than the writer keeps in hand, so it waits for some while
    // others are still being reduced.
    const int count = GifWriter::poolThreads() * 2 + 7;
    const QList<QImage> frames = runFrames(count);
    GifWriter writer;
    writer.begin(40, true, 10);
    for (const QImage &f : frames)
        QVERIFY(writer.addFrame(f));
    QCOMPARE(writer.frameCount(), count);
    const QString mismatch = runMismatch(writer.finish(), count);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(!writer.isStarted());
}

void TestEncoder::gifsMadeOnSeveralThreadsAtOnce()
{
    // As the server's render workers do: each GIF has only its own frames.
    constexpr int GIFS = 4;
    // GIF g gets 12 + g frames, so a frame that strayed into another GIF changes a length as well
    // as a colour sequence.
    constexpr int FRAMES = 12;
    QByteArray made[GIFS];
    std::vector<std::thread> threads;
    for (int g = 0; g < GIFS; ++g)
        threads.emplace_back([g, &made] {
            // Everything a thread works on is its own, and it writes just its own element of made,
            // so the test needs no lock. The checks stay out of the threads, where a failing
            // QVERIFY would only leave the lambda.
            QList<QImage> frames = runFrames(FRAMES + g);
            GifWriter writer;
            writer.begin(40, true, 10);
            for (const QImage &f : frames)
                writer.addFrame(f);
            made[g] = writer.finish();
        });
    // All threads are joined before the first check, because a failing check returns from the test
    // and destroying a thread that is still joinable ends the program.
    for (std::thread &t : threads)
        t.join();
    for (int g = 0; g < GIFS; ++g) {
        const QString mismatch = runMismatch(made[g], FRAMES + g);
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("GIF %1: ").arg(g) + mismatch));
    }
}

void TestEncoder::gifOfLargeFramesKeepsNoMemory_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("writer") << 0;
    QTest::newRow("encoder frame by frame") << 1;
    QTest::newRow("encoder list") << 2;
}

void TestEncoder::gifOfLargeFramesKeepsNoMemory()
{
    // Over 2048 x 2048 pixels the quantiser converts rows one at a time and
    // loses its row buffers; the sanitizer's leak check at exit shows any block
    // of a frame that outlives the frame.
    QFETCH(int, way);
    // 2050 x 2050 is 4,202,500 pixels, just over the 4,194,304 of 2048 x 2048. Red above and blue
    // below let the checks notice rows that were lost or mixed up, while the frame stays quick to
    // encode.
    QImage first = filled(2050, 2050, Qt::red);
    QPainter(&first).fillRect(0, 1025, 2050, 1025, Qt::blue);
    const QList<QImage> frames{first, filled(2050, 2050, Qt::green)};
    QByteArray bytes;
    Encoder &enc = Encoder::Instance();
    if (way == 0) {
        GifWriter writer;
        writer.begin(100, true, 10);
        for (const QImage &f : frames)
            QVERIFY(writer.addFrame(f));
        bytes = writer.finish();
    } else if (way == 1) {
        enc.beginEncodeGIF(100);
        for (const QImage &f : frames)
            QVERIFY(enc.encodeGIFFrame(f));
        bytes = enc.finishEncodeGIF();
    } else {
        enc.encodeGIF(frames, [&](const QByteArray &b) { bytes = b; });
        // The first frame is done within the call and the second 1 ms later, so 10 ms is enough
        // for the callback to fill bytes.
        vclock().advance(10);
    }
    const DecodedAnimation gif = decodeAll(bytes);
    QCOMPARE(gif.frames.size(), 2);
    QCOMPARE(gif.frames[0].size(), QSize(2050, 2050));
    QVERIFY(Colours::nearRgb(gif.frames[0].pixel(1000, 10), QColor(Qt::red).rgb(), 4));
    QVERIFY(Colours::nearRgb(gif.frames[0].pixel(1000, 2040), QColor(Qt::blue).rgb(), 4));
    QVERIFY(Colours::nearRgb(gif.frames[1].pixel(2049, 2049), QColor(Qt::green).rgb(), 4));
}

void TestEncoder::pngIsLosslessAtTheFastLevel()
{
    listen();
    const QImage image = pattern(5, 7);
    const QByteArray png = Encoder::Instance().encodePNG(image);
    QByteArray format;
    // Compares every pixel, alpha included. This works because pattern() makes ARGB32 by default
    // and decodeOne() returns the same format.
    QCOMPARE(decodeOne(png, &format), image);
    QCOMPARE(format, QByteArray("png"));
    QCOMPARE(pngLevelClass(png), 0); // the fastest of zlib's level classes

    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].type, EncoderEvent::COMPLETE);
    // The direct call hands its bytes back as the return value, so the event carries no content;
    // the background calls put the bytes into the event instead.
    QVERIFY(events[0].content.isUndefined());
}

void TestEncoder::jpegUsesTheConfiguredQuality_data()
{
    QTest::addColumn<Value>("setting");
    QTest::addColumn<unsigned>("quality");
    QTest::newRow("packaged text") << Value("80") << 80u;
    QTest::newRow("other text") << Value("35") << 35u;
    QTest::newRow("number") << Value(60) << 60u;
    QTest::newRow("fraction cut") << Value("90.7") << 90u;
    QTest::newRow("above range") << Value("150") << 100u;
    QTest::newRow("below range") << Value(-5) << 0u;
    QTest::newRow("missing: the packaged value") << Value() << 80u;
    QTest::newRow("not a number: the packaged value") << Value("high") << 80u;
}

void TestEncoder::jpegUsesTheConfiguredQuality()
{
    QFETCH(Value, setting);
    QFETCH(unsigned, quality);
    // An undefined setting is not written at all, so that row tests a property that is missing and
    // not one set to an undefined value.
    if (!setting.isUndefined())
        Configuration::Instance().setProperty("RenderQuality", setting);
    listen();
    Encoder &enc = Encoder::Instance();
    QCOMPARE(enc.jpegQuality(), quality);

    QImage image(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 29) % 256));
    const QByteArray jpeg = enc.encodeJPEG(image);
    QByteArray format;
    const QImage back = decodeOne(jpeg, &format);
    QCOMPARE(format, QByteArray("jpeg"));
    QCOMPARE(back.size(), QSize(64, 64));

    auto writtenAt = [&](int q) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(q);
        writer.write(image);
        return bytes;
    };
    // Byte for byte what Qt's writer makes at that quality, so a wrong quality shows even where
    // the picture would look the same. The size checks leave out the ends, since a file at quality
    // 100 can't be smaller than itself.
    QCOMPARE(jpeg, writtenAt(int(quality)));
    if (quality > 10 && quality < 100) {
        QVERIFY(jpeg.size() < writtenAt(100).size());
        QVERIFY(jpeg.size() > writtenAt(10).size());
    }

    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].type, EncoderEvent::COMPLETE);
    QVERIFY(events[0].content.isUndefined());
}

void TestEncoder::pngInTheBackground()
{
    listen();
    Encoder &enc = Encoder::Instance();
    // One row of 10 pixels per step: 250 steps, so rounded percentages repeat.
    enc.setBackgroundStepPixels(10);
    const QImage image = pattern(10, 250);
    QVERIFY(enc.encodePNGAsync(image));
    QVERIFY(enc.isEncoding());
    QVERIFY(events.isEmpty());

    vclock().advance(167); // six steps a second
    QCOMPARE(events.size(), 0); // 1 of 250 rounds to 0, which is not a rise
    // Two rows are 0.8 percent, which rounds to 1 and is the first rise.
    vclock().advance(167);
    QCOMPARE(progressValues(), QList<unsigned>({1}));
    vclock().advance(250 * 167);
    QVERIFY(!enc.isEncoding());

    const QList<unsigned> seen = progressValues();
    // Steps of 0.4 percent can't jump over a whole number, so each value from 1 to 100 turns up,
    // and repeats are held back. With the completion event that makes 101.
    QCOMPARE(seen.size(), 100);
    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(seen[i], unsigned(i + 1)); // each percentage once, rising to 100
    QCOMPARE(events.size(), 101);
    QCOMPARE(events.last().type, EncoderEvent::COMPLETE);
    QVERIFY(events.last().content.isBytes());
    QCOMPARE(decodeOne(events.last().content.toBytes()), image);
    QCOMPARE(enc.progress(), 100u);
    QVERIFY(logLines.contains("1%"));
    QVERIFY(logLines.contains("100%"));
    QCOMPARE(logLines.last(), QStringLiteral("encoding complete."));
    QCOMPARE(vclock().pendingTimers(), 0);

    // A new run starts counting afresh.
    events.clear();
    QVERIFY(enc.encodePNGAsync(filled(10, 2, Qt::red)));
    // The previous run left this at 100; it has to be back at 0 before the first step. With two
    // rows the only values are 50 and 100.
    QCOMPARE(enc.progress(), 0u);
    vclock().advance(1000);
    QCOMPARE(progressValues(), QList<unsigned>({50, 100}));
}

void TestEncoder::jpegInTheBackground()
{
    listen();
    Encoder &enc = Encoder::Instance();
    enc.setBackgroundStepPixels(10);
    const QImage image = filled(10, 4, QColor(200, 40, 90));
    QVERIFY(enc.encodeJPEGAsync(image));
    QVERIFY(enc.isEncoding());
    // The codec reads a row each 167 ms; the 100 ms timer samples how far it got:
    // at 100 nothing read, 200: 1/4, 300: 1/4, 400: 2/4, 500: 2/4, 600: 3/4,
    // and the codec completes at 668, before the tick at 700.
    vclock().advance(1000);
    QVERIFY(!enc.isEncoding());
    // No 100 here, unlike the PNG run: progress is sampled by a separate timer, and completion
    // arrives before it could see the last row. The unchanged samples at 300 and 500 ms send
    // nothing.
    QCOMPARE(progressValues(), QList<unsigned>({25, 50, 75}));
    QCOMPARE(events.last().type, EncoderEvent::COMPLETE);
    QVERIFY(events.last().content.isBytes());
    QByteArray format;
    const QImage back = decodeOne(events.last().content.toBytes(), &format);
    QCOMPARE(format, QByteArray("jpeg"));
    QCOMPARE(back.size(), QSize(10, 4));
    QVERIFY(Colours::nearRgb(back.pixel(5, 2), QColor(200, 40, 90).rgb(), 6));
    QCOMPARE(logLines.last(), QStringLiteral("encoding complete."));
    QVERIFY(logLines.contains("75%"));
    QCOMPARE(vclock().pendingTimers(), 0); // the progress timer is stopped
}

void TestEncoder::jpegOfEveryPixelFormat_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("grey");
    // 37 x 23 is no multiple of the 8 x 8 JPEG block in either direction. QImage aligns rows to 4
    // bytes, so an RGB888 row has 111 bytes of pixels and one of padding, which code that assumes
    // packed rows would read as colour.
    const QImage colour = pattern(37, 23); // odd sizes: partial blocks and padded rows
    QTest::newRow("RGB32") << colour.convertToFormat(QImage::Format_RGB32) << false;
    QTest::newRow("ARGB32, translucent") << colour << false;
    QTest::newRow("ARGB32 premultiplied") << colour.convertToFormat(QImage::Format_ARGB32_Premultiplied) << false;
    QTest::newRow("RGB888") << colour.convertToFormat(QImage::Format_RGB888) << false;
    QTest::newRow("BGR888") << colour.convertToFormat(QImage::Format_BGR888) << false;
    QTest::newRow("RGBA8888") << colour.convertToFormat(QImage::Format_RGBA8888) << false;
    QTest::newRow("RGB16") << colour.convertToFormat(QImage::Format_RGB16) << false;
    QTest::newRow("indexed colours") << colour.convertToFormat(QImage::Format_Indexed8) << false;
    const QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("grey") << grey << true;
    QTest::newRow("indexed greys") << grey.convertToFormat(QImage::Format_Indexed8) << true;
    QTest::newRow("mono") << grey.convertToFormat(QImage::Format_Mono) << true;
    QImage dense = colour;
    // QImage counts dots per metre: 300 / 0.0254 is about 11811 and 150 / 0.0254 about 5906. The
    // two differ so that swapped axes would show.
    dense.setDotsPerMeterX(11811); // 300 dpi
    dense.setDotsPerMeterY(5906);
    QTest::newRow("300 by 150 dpi") << dense << false;
}

// The picture Qt's own writer makes of it, at the same quality, grey kept grey
// and the resolution kept.
void TestEncoder::jpegOfEveryPixelFormat()
{
    QFETCH(QImage, image);
    QFETCH(bool, grey);
    Encoder &enc = Encoder::Instance();
    const QByteArray jpeg = enc.encodeJPEG(image);
    QByteArray byQt;
    QBuffer buffer(&byQt);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(enc.jpegQuality()));
    QVERIFY(writer.write(image));
    const auto decoded = [](const QByteArray &bytes) { return QImage::fromData(bytes, "jpeg"); };
    const QImage ours = decoded(jpeg);
    const QImage theirs = decoded(byQt);
    QCOMPARE(ours.size(), image.size());
    QCOMPARE(ours.format(), theirs.format());
    // Grey sources must give a single-channel JPEG, which decodes as Grayscale8, and the coloured
    // ones must not.
    QCOMPARE(ours.format() == QImage::Format_Grayscale8, grey);
    QCOMPARE(ours.dotsPerMeterX(), theirs.dotsPerMeterX());
    QCOMPARE(ours.dotsPerMeterY(), theirs.dotsPerMeterY());
    // The largest difference in any channel of any pixel. Both files go through the same decoder,
    // so whatever differs comes from the encoding; up to 2 of 255 is allowed.
    int worst = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    // The sizes may differ by 2 percent: for a 3000-byte file by Qt, up to 60 bytes either way.
    // This catches other quality or sampling settings that happen to look alike.
    QVERIFY(std::abs(jpeg.size() - byQt.size()) <= byQt.size() / 50);
}

void TestEncoder::backgroundWorkStopsWithTheManager()
{
    bool sent = false;
    Encoder::Instance().setBackgroundStepPixels(10);
    Encoder::Instance().addEventListener(EncoderEvent::COMPLETE, [&](Event &) { sent = true; });
    QVERIFY(Encoder::Instance().encodePNGAsync(pattern(10, 20)));
    QVERIFY(Encoder::Instance().encodeJPEGAsync(pattern(10, 20)));
    // Each picture needs 20 steps of 167 ms, about 3.3 seconds, so at 400 ms both jobs are under
    // way and unfinished. The long advance after the managers are gone passes the time at which
    // either would have completed.
    vclock().advance(400);
    Manager::destroyAll();
    vclock().advance(10000);
    QVERIFY(!sent);
    QCOMPARE(vclock().pendingTimers(), 0);
}

void TestEncoder::writerFailureIsNoSuccess()
{
    // Wider than any JPEG can be: the writer refuses it.
    const QImage tooWide = filled(70000, 1, Qt::red);
    listen();
    Encoder &enc = Encoder::Instance();
    QVERIFY(enc.encodeJPEG(tooWide).isEmpty());
    QVERIFY(logLines.contains("Encoder: jpeg writer failed: Maximum supported image dimension is 65500 pixels"));
    // The background call accepts the picture, as it is not a null one; the failure only appears
    // while writing. The caller gets no completion event then, just isEncoding() turning false and
    // the timers being released.
    QVERIFY(enc.encodeJPEGAsync(tooWide));
    vclock().advance(2000);
    QVERIFY(!enc.isEncoding());
    QVERIFY(events.isEmpty());
    QVERIFY(!logLines.contains("encoding complete."));
    QCOMPARE(vclock().pendingTimers(), 0);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it belongs here
// because a class with Q_OBJECT is declared in this source file; QtTest finds the test slots
// through that generated code.
QTEST_GUILESS_MAIN(TestEncoder)
#include "tst_encoder.moc"
