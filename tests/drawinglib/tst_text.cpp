/*
 * Draws text components and checks when a change repaints them, when it refits their height, and
 * what picture results. makeText gives a component whose allocations are counted, so a test can
 * tell one drawing from two or from none. The picture is then reached through the component's
 * display object, and its size, place and pixels are compared. Expected heights are worked out
 * from the metrics of the packaged font, which therefore has to be loaded before the first test.
 * Properties set with a third argument of true are applied at once; the others wait for draw().
 */
#include "applib/application/views/Fonts.h"
#include "applib/managers/Logger.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Text.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "support/KindsFixture.h"
#include "support/ReferenceImages.h"

#include <QFontMetricsF>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kestro;

namespace {

// NaN is unequal even to itself, so a comparison of old and new value never finds it unchanged.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A text that counts the pictures it allocates, and can be told that no
// allocation succeeds.
class CountingText : public Text {
public:
    // Mutable because allocatePicture is const and still has to record its calls.
    mutable int allocations = 0;
    mutable QSize lastSize;
    bool failAllocation = false;

protected:
    // Counts and records the request before it decides on failure, so a refused allocation is
    // counted too and lastSize is the size asked for. A null image stands for the failure.
    QImage allocatePicture(QSize size) const override
    {
        ++allocations;
        lastSize = size;
        return failAllocation ? QImage() : Text::allocatePicture(size);
    }
};

QString dataPath(const QString &name)
{
    // KESTRO_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to
    // the rest of the path at compile time.
    return QStringLiteral(KESTRO_SOURCE_DIR "/tests/drawinglib/data/") + name;
}

// Sets everything without apply, so nothing is drawn or refitted and the height stays as given
// until the test draws or applies a change. The values are set after create(), which fills in the
// catalogue's defaults and would otherwise have the last word.
std::shared_ptr<CountingText> makeText(const QString &words, double w = 300, double h = 100, double size = 30)
{
    auto text = std::make_shared<CountingText>();
    text->create();
    text->setProperty(QStringLiteral("text"), words);
    text->setProperty(QStringLiteral("width"), w);
    text->setProperty(QStringLiteral("height"), h);
    text->setProperty(QStringLiteral("size"), size);
    return text;
}

// One laid-out line of the packaged font at that size: its ascent and
// descent, taking up whole pixels.
double lineHeight(double size, bool bold = false)
{
    const QFontMetricsF metrics(Fonts::font(size, bold));
    return std::ceil(metrics.ascent() + metrics.descent());
}

// The height a refit should give: the lines, 5 more for each line, and the padding once. With a
// line height of 36, two lines come to 72 + 10 + TEXT_PADDING.
double fittedHeight(int lines, double size, bool bold = false)
{
    return lines * lineHeight(size, bold) + 5 * lines + Text::TEXT_PADDING;
}

// Null until the text has been drawn into a Graphic.
std::shared_ptr<Graphic> graphicOf(const Text &text)
{
    return std::dynamic_pointer_cast<Graphic>(text.displayObject());
}

// Null unless the graphic has exactly one child and that child is a Bitmap, so a leftover old
// picture fails a test just as a missing one does. The pointer does not own the bitmap; fetch it
// again after a redraw, which replaces the child.
Bitmap *pictureOf(const Text &text)
{
    auto graphic = graphicOf(text);
    if (!graphic || graphic->numChildren() != 1)
        return nullptr;
    return dynamic_cast<Bitmap *>(graphic->getChildAt(0));
}

bool hasWarning(const QString &part)
{
    for (const Logger::Entry &entry : Logger::Instance().entries())
        if (entry.level == Logger::WARN && entry.message.contains(part))
            return true;
    return false;
}

// Goes column by column from the left, so the first hit is the smallest x. Pixels with an alpha of
// 64 or less are passed over, which keeps faint antialiased edges from counting as ink. Gives -1
// when nothing is found.
int leftmostInk(const QImage &image)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 64)
                return x;
    return -1;
}

// Even an alpha of 1 counts as ink here. An image without pixels passes, so callers first check
// that there is a picture.
bool fullyTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

class TestText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests; if it fails, Qt Test runs none of them.
    void initTestCase() { QVERIFY(Fonts::load()); }
    // Runs before every test function and every data row, so counters, registered components and
    // log entries do not carry over. A failure here skips the test that would follow.
    void init() { QVERIFY(KindsFixture::setUp()); }
    void cleanup() { KindsFixture::tearDown(); }

    void catalogueGivesATextAndThePackagedFont()
    {
        auto text = std::make_shared<Text>();
        text->create();
        QCOMPARE(text->getProperty(QStringLiteral("text")).toString(), QStringLiteral("Text"));
        QCOMPARE(text->getProperty(QStringLiteral("family")).toString(), Fonts::family());
        QVERIFY(text->id().startsWith(QLatin1String("Text")));
        QCOMPARE(ComponentFactory::create(QStringLiteral("Text"))->type(), QStringLiteral("Text"));
    }

    void enteredTextRefitsTheHeight_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << QStringLiteral("Hello") << 300.0 << 1;
        QTest::newRow("two lines from the text entry") << QStringLiteral("Hello\nWorld") << 300.0 << 2;
        QTest::newRow("three lines from the text entry") << QStringLiteral("a\nb\nc") << 300.0 << 3;
        // Each word fits on a line alone, no two together.
        const QFontMetricsF metrics(Fonts::font(30));
        // The box gets the widest word, the gutter on both sides and 4 spare pixels. That leaves
        // no room for a space and a second word, so three words make three lines.
        double widest = 0;
        for (const char *word : {"alpha", "beta", "gamma"})
            widest = std::max(widest, metrics.horizontalAdvance(QLatin1String(word)));
        QTest::newRow("wrapped at the box width") << QStringLiteral("alpha beta gamma")
                                                  << std::ceil(widest + 2 * TextField::GUTTER + 4) << 3;
    }
    void enteredTextRefitsTheHeight()
    {
        QFETCH(QString, words);
        QFETCH(double, width);
        QFETCH(int, lines);
        // The starting height of 100 is only a placeholder that the refit has to replace. The
        // first draw accounts for one allocation.
        auto text = makeText(QStringLiteral("x"), width, 100);
        text->draw();
        QCOMPARE(text->allocations, 1);
        // Applying the text refits the height and draws in the same step.
        text->setProperty(QStringLiteral("text"), words, true);
        const double expected = fittedHeight(lines, 30);
        QVERIFY2(std::abs(text->height() - expected) < 0.01,
                 qPrintable(QString::number(text->height()) + QStringLiteral(" != ") + QString::number(expected)));
        // Drawn once, at the new height.
        QCOMPARE(text->allocations, 2);
        // The picture has whole pixels, so the height is cut down to an integer for it while the
        // property keeps its fraction.
        QCOMPARE(text->lastSize, QSize(int(width), int(text->height())));
        QVERIFY(pictureOf(*text));
        QVERIFY(!text->needDraw());
        // The height is stored unrounded, and the display object knows it.
        QCOMPARE(graphicOf(*text)->declaredHeight(), text->height());
    }

    void sizeChangeRefitsAndOtherChangesKeepTheHeight()
    {
        auto text = makeText(QStringLiteral("Hello"), 300, 100);
        text->draw();
        // One line at size 60 is expected, not a scaled version of the old height of 100.
        text->setProperty(QStringLiteral("size"), 60, true);
        QVERIFY(std::abs(text->height() - fittedHeight(1, 60)) < 0.01);
        const double fitted = text->height();
        const int drawn = text->allocations;
        // Colour, family, alignment and width draw at once and keep the height.
        text->setProperty(QStringLiteral("color"), QStringLiteral("0xFF0000"), true);
        text->setProperty(QStringLiteral("align"), QStringLiteral("center"), true);
        // A narrower box could wrap the words differently, yet the height must stay: only text and
        // size refit it.
        text->setProperty(QStringLiteral("width"), 200, true);
        QCOMPARE(text->allocations, drawn + 3);
        QCOMPARE(text->height(), fitted);
        QCOMPARE(text->lastSize.width(), 200);
        // An applied height draws at that height without refitting.
        text->setProperty(QStringLiteral("height"), 300, true);
        QCOMPARE(text->height(), 300.0);
        // The width of 200 from the step before still holds, so both sides of the picture are
        // checked.
        QCOMPARE(text->lastSize, QSize(200, 300));
    }

    void unchangedOrUnappliedValuesDrawNothing()
    {
        auto text = makeText(QStringLiteral("Hello"), 300, 100);
        text->draw();
        // This first applied change refits the height away from 100, which gives the later
        // comparisons a fitted value to hold on to.
        text->setProperty(QStringLiteral("text"), QStringLiteral("Hello world"), true);
        const double fitted = text->height();
        const int drawn = text->allocations;
        // The same text again: nothing drawn, nothing refitted.
        text->setProperty(QStringLiteral("text"), QStringLiteral("Hello world"), true);
        // The size was stored as the number 30. The string "30" must count as the same value, or
        // text typed into a field would cause a needless drawing.
        text->setProperty(QStringLiteral("size"), QStringLiteral("30"), true);
        QCOMPARE(text->allocations, drawn);
        QCOMPARE(text->height(), fitted);

        // Without apply the change waits for draw, which then does not refit.
        text->setProperty(QStringLiteral("text"), QStringLiteral("one\ntwo\nthree"));
        QCOMPARE(text->allocations, drawn);
        text->draw();
        QCOMPARE(text->allocations, drawn + 1);
        // Three lines now sit in a box fitted for one: draw() paints at the stored height and
        // leaves it alone.
        QCOMPARE(text->height(), fitted);
    }

    void boldAndShadowWaitForTheNextDraw()
    {
        auto text = makeText(QStringLiteral("Hello"), 300, 100);
        text->draw();
        // Keeping a shared pointer holds the old bitmap alive, so a new one cannot turn up at the
        // same address and pass for it.
        const std::shared_ptr<DisplayObject> before = graphicOf(*text)->childAt(0);
        QVERIFY(before);
        const QImage plain = pictureOf(*text)->bitmapData();
        text->setProperty(QStringLiteral("bold"), true, true);
        text->setProperty(QStringLiteral("shadow"), true, true);
        // Both changes were applied, yet the picture is the same object and there is no shadow.
        // They only mark the text as needing a draw.
        QCOMPARE(graphicOf(*text)->childAt(0), before);
        QVERIFY(!graphicOf(*text)->dropShadow());
        QVERIFY(text->needDraw());
        text->draw();
        QVERIFY(graphicOf(*text)->childAt(0) != before);
        QVERIFY(pictureOf(*text)->bitmapData() != plain);

        const auto shadow = graphicOf(*text)->dropShadow();
        QVERIFY(shadow);
        QCOMPARE(shadow->distance, text->shadowSize());
        // The distance comes from shadowSize(), which gives 4 for this text of size 30.
        QCOMPARE(shadow->distance, 4.0);
        QCOMPARE(shadow->angle, 110.0);
        QCOMPARE(shadow->alpha, 0.5);
        QCOMPARE(shadow->blur, 4.0);
        QCOMPARE(shadow->color, quint32(0));

        // Removing the shadow also takes a draw to show.
        text->setProperty(QStringLiteral("shadow"), false);
        text->draw();
        QVERIFY(!graphicOf(*text)->dropShadow());
    }

    void pictureIsTheBoxOffsetByThePadding()
    {
        auto text = makeText(QStringLiteral("Hello"), 300, 100);
        text->draw();
        auto graphic = graphicOf(*text);
        QVERIFY(graphic);
        // The registry and the component must refer to the same display object, since other code
        // finds it by id.
        QCOMPARE(Components::Instance().find(text->id()), text->displayObject());
        QCOMPARE(graphic->numChildren(), 1);
        Bitmap *picture = pictureOf(*text);
        QVERIFY(picture);
        QCOMPARE(picture->bitmapData().size(), QSize(300, 100));
        QCOMPARE(picture->x(), 5.0);
        QCOMPARE(picture->y(), 5.0);
        QVERIFY(picture->smoothing());
        // No transparent box of its own: the picture is the extent.
        QVERIFY(graphic->graphics().isEmpty());
        // The picture is moved by 5 each way but not made smaller, so the extent runs from 5 to
        // 305 across and from 5 to 105 down.
        QCOMPARE(graphic->localBounds(), QRectF(5, 5, 300, 100));
        // Drawn again, the old picture goes.
        text->setProperty(QStringLiteral("text"), QStringLiteral("Again"));
        text->draw();
        QCOMPARE(graphic->numChildren(), 1);
    }

    void alignmentMovesTheWords_data()
    {
        QTest::addColumn<QString>("align");
        // The rank is the third of the box, counted from the left, in which the first ink must
        // lie.
        QTest::addColumn<int>("rank");
        QTest::newRow("left") << QStringLiteral("left") << 0;
        QTest::newRow("unknown name reads as left") << QStringLiteral("sideways") << 0;
        QTest::newRow("center") << QStringLiteral("center") << 1;
        QTest::newRow("right") << QStringLiteral("right") << 2;
    }
    void alignmentMovesTheWords()
    {
        QFETCH(QString, align);
        QFETCH(int, rank);
        auto text = makeText(QStringLiteral("Hi"), 300, 60);
        text->setProperty(QStringLiteral("align"), align);
        text->draw();
        const int ink = leftmostInk(pictureOf(*text)->bitmapData());
        QVERIFY(ink >= 0);
        const int third = 300 / 3;
        // With a box of 300 the thirds are 0 to 99, 100 to 199 and 200 to 299. "Hi" is short
        // enough that its left edge falls in the middle third when centred and in the last one
        // when aligned right.
        QVERIFY2(ink >= rank * third && ink < (rank + 1) * third, qPrintable(QString::number(ink)));
    }

    void boxTooSmallDrawsNoPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Value>("value");
        QTest::newRow("width 1") << QStringLiteral("width") << Value(1);
        QTest::newRow("height 0.5") << QStringLiteral("height") << Value(0.5);
        QTest::newRow("negative width") << QStringLiteral("width") << Value(-40);
        QTest::newRow("height NaN") << QStringLiteral("height") << Value(NaN);
        // Text that is no number must be treated like a box without a size.
        QTest::newRow("width not numeric") << QStringLiteral("width") << Value(QStringLiteral("wide"));
    }
    void boxTooSmallDrawsNoPicture()
    {
        QFETCH(QString, name);
        QFETCH(Value, value);
        auto text = makeText(QStringLiteral("Hello"), 300, 100);
        // A good picture is drawn first, so the test also shows that an unusable size takes the
        // old one away.
        text->draw();
        QCOMPARE(graphicOf(*text)->numChildren(), 1);
        const int drawn = text->allocations;
        text->setProperty(name, value, true);
        // A value that equals nothing (NaN) is pushed again on the next draw
        // and must not start a drawing from inside it.
        text->setProperty(QStringLiteral("color"), 0x00FF00, true);
        text->draw();
        QCOMPARE(graphicOf(*text)->numChildren(), 0);
        // The count has not moved, so the size is rejected before any allocation is tried.
        QCOMPARE(text->allocations, drawn);
    }

    void pictureSizeIsLimited_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        // Only 1,000,000 pixels in all, so this row is about the length of a side.
        QTest::newRow("too wide") << 20000.0 << 50.0;
        // These sides come to 36,000,000 pixels, which is the row for the total area.
        QTest::newRow("too many pixels") << 6000.0 << 6000.0;
        // Far beyond the range of int, so the size has to be limited before it is converted to
        // whole pixels.
        QTest::newRow("absurd stored size") << 1e15 << 1e15;
    }
    void pictureSizeIsLimited()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        auto text = makeText(QStringLiteral("Hello"), width, height);
        text->draw();
        QCOMPARE(text->allocations, 1);
        const QSize size = text->lastSize;
        QVERIFY(size.width() <= Text::MAX_PICTURE_SIDE && size.height() <= Text::MAX_PICTURE_SIDE);
        // One factor is widened first, so the product is worked out in 64 bits.
        QVERIFY(qint64(size.width()) * size.height() <= Text::MAX_PICTURE_PIXELS);
        QVERIFY(hasWarning(QStringLiteral("reduced resolution")));
        // Shown scaled up, the picture still covers the box (as far as a picture can).
        Bitmap *picture = pictureOf(*text);
        QVERIFY(picture);
        const double shownWidth = picture->scaleX() * size.width();
        // For the absurd row the check stops at 1e12 instead of the full width of the box.
        const double coverable = std::min(width, 1e12);
        // The picture may not stick out of the box and may fall short by less than one scaled
        // pixel plus 1. If 20000 were shown by 5000 pixels at scale 4, anything above 19995 and up
        // to 20000 would pass.
        QVERIFY2(shownWidth <= coverable && shownWidth > coverable - picture->scaleX() - 1,
                 qPrintable(QString::number(shownWidth)));
        // One scale for both directions, or the letters would be stretched.
        QCOMPARE(picture->scaleX(), picture->scaleY());
    }

    void failedAllocationDrawsNoPicture()
    {
        auto text = makeText(QStringLiteral("Hello"), 300, 100);
        text->failAllocation = true;
        text->draw();
        QCOMPARE(text->allocations, 1);
        QCOMPARE(graphicOf(*text)->numChildren(), 0);
        QVERIFY(hasWarning(QStringLiteral("No picture could be made for text ") + text->id()));
        // A failed drawing still counts as done, so it is not tried again until something changes.
        // The change of text below then draws normally.
        QVERIFY(!text->needDraw());
        text->failAllocation = false;
        text->setProperty(QStringLiteral("text"), QStringLiteral("Hello again"), true);
        QVERIFY(pictureOf(*text));
    }

    void missingTextShowsNothing_data()
    {
        QTest::addColumn<Value>("value");
        QTest::newRow("absent") << Value();
        QTest::newRow("null") << Value(nullptr);
        QTest::newRow("empty") << Value(QString());
    }
    void missingTextShowsNothing()
    {
        QFETCH(Value, value);
        auto text = makeText(QStringLiteral("Hello"), 300, 100);
        // makeText has already stored a text, so the absent case has to delete the property.
        if (value.isUndefined())
            text->deleteProperty(QStringLiteral("text"));
        else
            text->setProperty(QStringLiteral("text"), value);
        text->draw();
        // Unlike a box that is too small, a missing text still gets its picture, only one without
        // ink.
        QVERIFY(pictureOf(*text));
        QVERIFY(fullyTransparent(pictureOf(*text)->bitmapData()));
    }

    void unknownFamilyLaysOutInThePackagedFont()
    {
        auto known = makeText(QStringLiteral("Hello"), 300, 100);
        auto unknown = makeText(QStringLiteral("Hello"), 300, 100);
        unknown->setProperty(QStringLiteral("family"), QStringLiteral("No Such Family Anywhere"));
        // The name stays in the property; only the family used for layout falls back to the
        // packaged one.
        QCOMPARE(unknown->layoutFamily(), Fonts::family());
        QCOMPARE(known->layoutFamily(), Fonts::family());
        known->draw();
        unknown->draw();
        QCOMPARE(pictureOf(*unknown)->bitmapData(), pictureOf(*known)->bitmapData());
        unknown->setProperty(QStringLiteral("text"), QStringLiteral("Hello\nthere"), true);
        // The refit must measure with the fallback font too, or the height would not match the
        // lines drawn.
        QVERIFY(std::abs(unknown->height() - fittedHeight(2, 30)) < 0.01);
    }

    void copiesInOtherFramesKeepTheirHeights()
    {
        // Two frames hold copies of one text; the later one was changed
        // without apply (a linked edit) and keeps its own height.
        auto first = makeText(QStringLiteral("Hello"), 300, 60);
        // The copy keeps the id, which is why both share one display object further down.
        const std::shared_ptr<Component> copied = first->copy();
        auto second = std::dynamic_pointer_cast<Text>(copied);
        QVERIFY(second);
        second->setProperty(QStringLiteral("text"), QStringLiteral("one\ntwo\nthree"));
        first->draw();
        // Records under the shared id what is now on display. The next copy to draw is compared
        // with this, as a frame change would do.
        Components::Instance().addProperties(first->id(), first->getProperties());
        second->draw();
        // Three lines in a box of 60: the copy was changed without apply and is not refitted when
        // its frame is shown.
        QCOMPARE(second->height(), 60.0);
        QCOMPARE(second->displayObject(), first->displayObject());
        QCOMPARE(pictureOf(*second)->bitmapData().size(), QSize(300, 60));
        Components::Instance().addProperties(second->id(), second->getProperties());
        // The first copy drawn again repaints, since its text differs from what was shown.
        const std::shared_ptr<DisplayObject> shown = graphicOf(*second)->childAt(0);
        first->draw();
        QVERIFY(graphicOf(*first)->childAt(0) != shown);
        QCOMPARE(pictureOf(*first)->bitmapData().size(), QSize(300, 60));
    }

    void storedFormRoundTrip()
    {
        // Quotes, a line break, a letter outside ASCII and a fractional width are the values most
        // easily damaged on the way through JSON.
        auto text = makeText(QStringLiteral("She said \"hi\"\nthen left \u00e9"), 280.5, 90);
        text->setProperty(QStringLiteral("bold"), true);
        text->setProperty(QStringLiteral("left"), 12);
        const QString stored = text->serialize(QStringLiteral("json"));
        QVERIFY(stored.startsWith(QLatin1String("{\"Text\":{")));
        // No create() here, so the id and the values compared below come from the stored form.
        auto read = std::make_shared<Text>();
        QVERIFY(read->build(stored, QStringLiteral("json")));
        QCOMPARE(read->id(), text->id());
        QCOMPARE(read->getProperty(QStringLiteral("text")).toString(), text->getProperty(QStringLiteral("text")).toString());
        // Writing it again must give the same characters, which covers the order of the properties
        // as well as their values.
        QCOMPARE(read->serialize(QStringLiteral("json")), stored);
        // Read back, the stored texts draw the same picture.
        text->draw();
        const QImage original = pictureOf(*text)->bitmapData();
        // Both components have the same id. Emptying the registry makes the second one draw afresh
        // instead of meeting the display object left by the first.
        Components::Instance().removeAll();
        read->draw();
        QCOMPARE(pictureOf(*read)->bitmapData(), original);
    }

    void sceneMatchesReference()
    {
        auto text = makeText(QStringLiteral("Kestro words\nwrap inside the box"), 150, 70, 18);
        text->setProperty(QStringLiteral("color"), QStringLiteral("0x204080"));
        text->setProperty(QStringLiteral("align"), QStringLiteral("center"));
        text->setProperty(QStringLiteral("bold"), true);
        text->setProperty(QStringLiteral("shadow"), true);
        text->draw();
        // Under a parent, so that the object's own shadow is drawn too.
        Sprite stage;
        stage.addChild(text->displayObject());
        // The box of 150 by 70 sits at 5, 5, so this leaves 15 pixels on the right and at the
        // bottom for the shadow to show.
        const QImage shot = Renderer::snapshot(stage, QSize(170, 90), Qt::white);
        const QImage expected = ReferenceImages::load(shot, dataPath(QStringLiteral("text_scene.png")));
        QVERIFY2(!expected.isNull(), "missing reference picture");
        // Sizes are compared first, since counting differing pixels only makes sense for pictures
        // of equal size.
        QCOMPARE(expected.size(), shot.size());
        // The packaged font draws the same glyphs everywhere; allow antialiasing drift.
        const int differing = ReferenceImages::differingPixels(shot, expected);
        // 40 out of 15300 pixels may differ.
        QVERIFY2(differing <= 40, qPrintable(QString::number(differing)));
    }
};

// Supplies main with the application object that fonts need, and comes before the moc output for
// the class above.
QTEST_MAIN(TestText)
#include "tst_text.moc"
