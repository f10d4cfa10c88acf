/*
 * Tests Image and ImageGroup against a clock that moves only when a test advances it, so delays
 * are checked to the millisecond. Helpers register a generated picture with Media, build an image
 * around its uid, draw it and run its timers out. The tests then read the result from two sides:
 * the property map of the component, and the picture control with its mask inside the display
 * object that Components finds by id. Properties set with a trailing true are applied to that
 * control, while the others stay in the map until something applies or draws them. Later tests
 * cover copies sharing one display object, timers outliving their component, the stored form and
 * picture decoding.
 */
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/graphics/PictureControl.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/managers/Media.h"
#include "platform/VirtualClock.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"
#include "support/KindsFixture.h"
#include "support/ReferenceImages.h"

#include <QBuffer>
#include <QtTest>

using namespace kestro;

namespace {

// The macro is joined to the path at compile time, so the build must define KESTRO_SOURCE_DIR as a
// quoted string literal. Files are then found whatever the working directory of the test run is.
QString dataPath(const QString &name)
{
    return QStringLiteral(KESTRO_SOURCE_DIR "/tests/drawinglib/data/") + name;
}

// The cast is unchecked: it holds only while the installed Clock instance really is a
// VirtualClock.
VirtualClock &virtualClock()
{
    return static_cast<VirtualClock &>(Clock::instance());
}


// Registers a picture with Media as a new asset and gives its uid.
QString addPicture(const QImage &picture)
{
    auto asset = std::make_shared<Asset>();
    asset->create(QStringLiteral("image"), picture);
    Media::Instance().addNewAsset(asset);
    return asset->uid();
}

// Sets the properties without the apply argument, so the image comes back undrawn and without a
// control. A test can therefore look at the first draw itself or pass the image on to shown().
std::shared_ptr<Image> makeImage(double w, double h, const QString &source, const QString &maskType = "Rectangle",
                                 const QString &points = QString(), bool stretch = false)
{
    auto image = std::make_shared<Image>();
    image->create();
    image->setProperty("left", 0);
    image->setProperty("top", 0);
    image->setProperty("width", w);
    image->setProperty("height", h);
    image->setProperty("source", source);
    image->setProperty("maskType", maskType);
    image->setProperty("maskPoints", points);
    image->setProperty("stretch", stretch);
    return image;
}

// Draws the image and lets its first-build and source timers run out.
std::shared_ptr<Image> shown(std::shared_ptr<Image> image)
{
    // The 50 ms comfortably cover the 1 ms after which the control is added and the 10 ms source
    // check. Tests that need the state between those steps call draw() and advance the clock
    // themselves.
    image->draw();
    virtualClock().advance(50);
    return image;
}

// Tells two cases apart: the single entry "no mask" means there is no control or the control has
// no mask, while an empty list means a mask exists with nothing drawn in it, which hides the whole
// picture.
QStringList maskCommands(const Image &image)
{
    const auto control = image.pictureControl();
    if (!control || !control->hasMask())
        return {QStringLiteral("no mask")};
    return control->maskShape().graphics().commandStrings();
}

// Dereferences the control without a check, so the image must have been drawn first.
QPointF maskPosition(const Image &image)
{
    auto control = image.pictureControl();
    return {control->maskShape().x(), control->maskShape().y()};
}

// Counts a pixel as soon as its alpha is above zero, so even a faint antialiased edge would be
// noticed.
int countVisiblePixels(const QImage &picture)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0)
                ++n;
    return n;
}

// A JPEG with an EXIF block whose only entry is the orientation.
QByteArray jpegWithOrientation(const QImage &picture, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    // The explicit lengths here and below are needed because the data holds zero bytes, at which a
    // plain string constructor would stop. MM selects big-endian order, and the final 8 is the
    // offset of the first directory, directly after this eight byte header.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                  // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, one value
    // High byte first, to match the MM header. Orientation 6 becomes the bytes 0 and 6.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    // The value field of an entry is four bytes wide and a SHORT fills only the first two, so two
    // bytes of padding follow.
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4); // no next directory
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker. Here the TIFF part is 26
    // bytes and the Exif prefix 6, so the length is 32 + 2 = 34.
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += app1;
    // The new segment goes right behind the two byte start-of-image marker, ahead of the segments
    // the encoder wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

// Qt Test runs each private slot as a test, apart from init and cleanup, which wrap every test and
// every data row, and the slots ending in _data, which supply the rows. No test may count on
// pictures or components left by another.
class TestImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failed check in init makes Qt Test skip the test function, so no test runs on a half
    // prepared fixture.
    void init() { QVERIFY(KindsFixture::setUp()); }
    void cleanup() { KindsFixture::tearDown(); }

    void catalogueDefaults()
    {
        // The page background sets no mask type and relies on this default.
        auto image = std::make_shared<Image>();
        // Nothing is set after create(), so the values read below are the defaults themselves.
        image->create();
        QCOMPARE(image->getProperty("maskType").toString(), QString("Rectangle"));
        QCOMPARE(image->getProperty("maskPoints").toString(), QString());
        QVERIFY(!Helper::toBoolean(image->getProperty("stretch")));
        auto group = std::make_shared<ImageGroup>();
        group->create();
        QCOMPARE(group->getProperty("maskType").toString(), QString("Rectangle"));
        // The group hands its size to its picture itself.
        QVERIFY(!Helper::toBoolean(group->getProperty("resizeChildren")));
    }

    void drawBuildsTheControlAndAddsItAfterOneMillisecond()
    {
        auto image = makeImage(400, 300, addPicture(ReferenceImages::quadrants(200, 200)));
        image->draw();
        auto display = Components::Instance().find(image->id());
        QVERIFY(std::dynamic_pointer_cast<Graphic>(display));
        QCOMPARE(display->name(), image->id());
        // The control already exists and is configured at this point, but it is not yet a child of
        // the display object. That happens in the timer step checked further down.
        QCOMPARE(display->asContainer()->numChildren(), 0);
        QVERIFY(image->hasLoaded());
        QVERIFY(!image->needDraw());
        auto control = image->pictureControl();
        QVERIFY(control);
        QVERIFY(control->hasContent());
        QVERIFY(control->smoothing());
        QCOMPARE(control->controlWidth(), 400.0);
        QCOMPARE(control->controlHeight(), 300.0);
        QVERIFY(control->maintainAspectRatio());
        // The picture is fitted by the smaller of 400/200 = 2 and 300/200 = 1.5, giving 300 x 300.
        // On a first draw the mask is there at once, without waiting for the 10 ms check that a
        // later source change goes through.
        QCOMPARE(maskCommands(*image), QStringList({"beginFill(0xFFFFFF,1)", "drawRect(0,0,300,300)", "endFill()"}));

        virtualClock().advance(1);
        QCOMPARE(display->asContainer()->numChildren(), 1);
        QCOMPARE(display->asContainer()->childAt(0), std::static_pointer_cast<DisplayObject>(control));

        // Drawn again while its display object exists: nothing is rebuilt.
        image->setNeedDraw(true);
        image->draw();
        QCOMPARE(Components::Instance().find(image->id()), display);
        QVERIFY(!image->needDraw());

        // A later build by the same object adds the control at once.
        Components::Instance().removeAll();
        // The clock is not advanced after this draw, so the child counted below can only have been
        // added during draw() itself.
        image->draw();
        auto rebuilt = Components::Instance().find(image->id());
        QVERIFY(rebuilt && rebuilt != display);
        QCOMPARE(rebuilt->asContainer()->numChildren(), 1);
    }

    void maskFollowsTheShownPicture_data()
    {
        // The order of the columns must match the order of the values streamed into each row, and
        // the names must match the QFETCH calls in the test.
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("boxHeight");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<QString>("maskType");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QStringList>("commands");

        // An empty list, not "no mask": these rows expect a mask that exists but has no drawing
        // commands.
        const QStringList none;
        // Scale 1.5 makes the picture 300 x 300, and the 100 units left over in width are split
        // evenly, so the mask starts at x = 50. The commands stay relative to the mask, which is
        // why the rectangle still begins at 0,0.
        QTest::newRow("square picture fitted in a wide box")
            << 400.0 << 300.0 << QSize(200, 200) << false << "Rectangle" << "" << QPointF(50, 0)
            << QStringList({"beginFill(0xFFFFFF,1)", "drawRect(0,0,300,300)", "endFill()"});
        QTest::newRow("square picture stretched")
            << 400.0 << 300.0 << QSize(200, 200) << true << "Rectangle" << "" << QPointF(0, 0)
            << QStringList({"beginFill(0xFFFFFF,1)", "drawRect(0,0,400,300)", "endFill()"});
        // The smaller scale is 100/200 = 0.5, giving 100 x 50. Of the height 150 units remain, so
        // y is 75. The ellipse is given by its bounding box, not by its centre.
        QTest::newRow("wide picture fitted in a tall box")
            << 100.0 << 200.0 << QSize(200, 100) << false << "Circle" << "" << QPointF(0, 75)
            << QStringList({"beginFill(0xFFFFFF,1)", "drawEllipse(0,0,100,50)", "endFill()"});
        // The points span 120 x 80 and the shown picture is 300 x 200, so the factors are 300/120
        // and 200/80, both 2.5. The point 60,80 lands on 150,200.
        QTest::newRow("lasso scaled by 2.5 both ways")
            << 300.0 << 200.0 << QSize(300, 200) << false << "Lasso" << "0,0,120,0,60,80,0,0" << QPointF(0, 0)
            << QStringList({"beginFill(0xFFFFFF,1)", "moveTo(0,0)", "lineTo(300,0)", "lineTo(150,200)",
                            "lineTo(0,0)", "endFill()"});
        // The factor comes from the extent of the points, 50.5 - 0.5 = 50, so it is 100/50 = 2.
        // The offset is scaled along and not removed: 0.5 becomes 1 and 50.5 becomes 101, which
        // reaches one unit past the box.
        QTest::newRow("polygon off the origin scales about the origin")
            << 100.0 << 100.0 << QSize(10, 10) << false << "Polygon" << "0.5,0.5,50.5,0.5,50.5,50.5,0.5,0.5"
            << QPointF(0, 0)
            << QStringList({"beginFill(0xFFFFFF,1)", "moveTo(1,1)", "lineTo(101,1)", "lineTo(101,101)",
                            "lineTo(1,1)", "endFill()"});
        // The lone 7 has no partner, which leaves three points, enough for a shape. The outline is
        // drawn as given, with no extra line back to the start.
        QTest::newRow("odd number ends: the last lone number is dropped")
            << 100.0 << 100.0 << QSize(10, 10) << true << "Polygon" << "0,0,10,0,10,10,7" << QPointF(0, 0)
            << QStringList({"beginFill(0xFFFFFF,1)", "moveTo(0,0)", "lineTo(100,0)", "lineTo(100,100)", "endFill()"});
        // Nothing of the picture shows under an empty mask.
        QTest::newRow("unknown mask type") << 100.0 << 100.0 << QSize(10, 10) << false << "Star" << "" << QPointF(0, 0)
                                           << none;
        QTest::newRow("polygon without points") << 100.0 << 100.0 << QSize(10, 10) << false << "Polygon" << ""
                                                << QPointF(0, 0) << none;
        // Two points enclose no area, so the mask stays empty just as it does without points.
        QTest::newRow("polygon of two points") << 100.0 << 100.0 << QSize(10, 10) << false << "Lasso" << "0,0,10,10"
                                               << QPointF(0, 0) << none;
        // The y values are all 5, so the extent in height is 0 and no factor can be worked out
        // from it.
        QTest::newRow("polygon without height") << 100.0 << 100.0 << QSize(10, 10) << false << "Polygon"
                                                << "0,5,10,5,20,5,0,5" << QPointF(0, 0) << none;
        // One unreadable coordinate empties the whole mask. Dropping only that number would shift
        // the pairs behind it and draw a different shape.
        QTest::newRow("polygon with a word for a coordinate")
            << 100.0 << 100.0 << QSize(10, 10) << false << "Lasso" << "0,0,ten,0,10,10,0,0" << QPointF(0, 0) << none;
        // With a side of zero there is no area to fit the picture into. The shown rectangle is
        // empty and the mask stays at the origin with nothing drawn.
        QTest::newRow("box of no width") << 0.0 << 100.0 << QSize(10, 10) << false << "Rectangle" << ""
                                         << QPointF(0, 0) << none;
        QTest::newRow("box of no height, stretched") << 100.0 << 0.0 << QSize(10, 10) << true << "Circle" << ""
                                                     << QPointF(0, 0) << none;
    }

    void maskFollowsTheShownPicture()
    {
        QFETCH(double, boxWidth);
        QFETCH(double, boxHeight);
        QFETCH(QSize, picture);
        QFETCH(bool, stretch);
        QFETCH(QString, maskType);
        QFETCH(QString, points);
        QFETCH(QPointF, position);
        QFETCH(QStringList, commands);

        auto image = shown(makeImage(boxWidth, boxHeight, addPicture(ReferenceImages::quadrants(picture.width(), picture.height())),
                                     maskType, points, stretch));
        QCOMPARE(maskCommands(*image), commands);
        QCOMPARE(maskPosition(*image), position);
        const QRectF rect = image->pictureControl()->shownRect();
        // A box without area has no meaningful corner to compare, so only the emptiness of the
        // rectangle is checked for those rows.
        if (boxWidth > 0 && boxHeight > 0)
            QCOMPARE(rect.topLeft(), position);
        else
            QVERIFY(rect.isEmpty());

        // An empty command list could also mean that nothing is clipped. Rendering on a
        // transparent canvas, larger than the boxes of these rows, proves that an empty mask hides
        // the picture instead of showing it whole.
        if (commands.isEmpty()) {
            auto display = Components::Instance().find(image->id());
            const QImage shot = Renderer::snapshot(*display, QSize(120, 120), Qt::transparent);
            QCOMPARE(countVisiblePixels(shot), 0);
        }
    }

    void masksMatchTheReferencePicture()
    {
        // Four pictures side by side: fitted under a rectangle, stretched under
        // an ellipse, fitted under a lasso triangle, and an unknown mask.
        const QString source = addPicture(ReferenceImages::quadrants(20, 20));
        auto root = std::make_shared<Sprite>();
        const QList<std::shared_ptr<Image>> images = {
            shown(makeImage(60, 40, source, "Rectangle")),
            shown(makeImage(60, 40, source, "Circle", QString(), true)),
            shown(makeImage(60, 40, source, "Lasso", "0,0,120,0,60,80,0,0")),
            shown(makeImage(60, 40, source, "Star")),
        };
        for (int i = 0; i < images.size(); ++i) {
            auto display = Components::Instance().find(images[i]->id());
            // Each box is 60 wide with a gap of 4, so the boxes start at x = 4, 68, 132 and 196.
            // The last one ends at 256, which with a margin of 4 gives the 260 x 48 canvas used
            // below.
            display->setPosition(4 + i * 64, 4);
            root->addChild(display);
        }
        const QImage shot = Renderer::snapshot(*root, QSize(260, 48), Qt::white);
        const QImage expected = ReferenceImages::load(shot, dataPath("image_masks.png"));
        QVERIFY2(!expected.isNull(), "missing reference picture");
        QCOMPARE(expected.size(), shot.size());
        const int pixels = ReferenceImages::differingPixels(shot, expected);
        // Up to 20 differing pixels are accepted, so the comparison is not exact. The spot checks
        // below are exact at the places they name.
        QVERIFY2(pixels <= 20, qPrintable(QString::number(pixels)));

        // Spot checks that do not depend on the reference: the fitted picture
        // leaves the box's sides empty, the stretched one fills it.
        QCOMPARE(shot.pixelColor(4 + 5, 24), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(4 + 15, 10), QColor(220, 30, 30));
        // Stretched to 60 x 40, the point 45,30 of the box is in the bottom right quadrant and
        // well inside the ellipse around 30,20.
        QCOMPARE(shot.pixelColor(68 + 45, 34), QColor(240, 200, 0));
        QCOMPARE(shot.pixelColor(68 + 2, 6), QColor(Qt::white));  // corner outside the ellipse
        // The triangle scales to 0,0, 40,0 and 20,40 and sits 10 units into its box. At height 35
        // it spans only about 27.5 to 32.5, so x = 15 is outside it although the fitted picture
        // itself reaches there.
        QCOMPARE(shot.pixelColor(132 + 15, 39), QColor(Qt::white)); // beside the triangle's tip
        QCOMPARE(shot.pixelColor(196 + 30, 24), QColor(Qt::white)); // unknown mask shows nothing
    }

    void appliedChangesRedrawTheMask()
    {
        auto image = shown(makeImage(400, 300, addPicture(ReferenceImages::quadrants(200, 200))));
        auto control = image->pictureControl();

        // The box is now 200 x 300. The 200 x 200 picture fits at scale 1 and leaves 100 units of
        // height, half of them above it.
        image->setProperty("width", 200, true);
        QCOMPARE(control->controlWidth(), 200.0);
        QCOMPARE(maskCommands(*image), QStringList({"beginFill(0xFFFFFF,1)", "drawRect(0,0,200,200)", "endFill()"}));
        QCOMPARE(maskPosition(*image), QPointF(0, 50));

        // New points alone show nothing new.
        image->setProperty("maskPoints", "0,0,10,0,0,10,0,0", true);
        QCOMPARE(maskCommands(*image), QStringList({"beginFill(0xFFFFFF,1)", "drawRect(0,0,200,200)", "endFill()"}));
        // Set without apply, the new type only reaches the map, so the old rectangle must still be
        // drawn.
        image->setProperty("maskType", "Polygon");
        QCOMPARE(maskCommands(*image), QStringList({"beginFill(0xFFFFFF,1)", "drawRect(0,0,200,200)", "endFill()"}));
        // The next applied mask type change shows them.
        image->setProperty("maskType", "Polygon", true);
        QCOMPARE(maskCommands(*image), QStringList({"beginFill(0xFFFFFF,1)", "moveTo(0,0)", "lineTo(200,0)",
                                                    "lineTo(0,200)", "lineTo(0,0)", "endFill()"}));
        // The box becomes 200 x 100, so the picture shrinks to 100 x 100 and moves to x = 50. The
        // polygon is scaled anew with factor 10, turning its second point into 100,0.
        image->setProperty("height", 100, true);
        QCOMPARE(control->controlHeight(), 100.0);
        QCOMPARE(maskPosition(*image), QPointF(50, 0));
        QCOMPARE(maskCommands(*image).at(2), QString("lineTo(100,0)"));

        // Without apply only the map changes.
        image->setProperty("width", 50);
        QCOMPARE(control->controlWidth(), 200.0);
        QCOMPARE(image->width(), 50.0);
    }

    void stretchChangeNudgesTheSizeAndSettles_data()
    {
        QTest::addColumn<double>("size");
        QTest::newRow("300") << 300.0;
        // 128 + 0.01 - 0.01 is not 128 in binary: the size must still end where it was.
        QTest::newRow("128") << 128.0;
    }

    void stretchChangeNudgesTheSizeAndSettles()
    {
        QFETCH(double, size);
        auto image = shown(makeImage(size, size, addPicture(ReferenceImages::quadrants(100, 50))));
        auto control = image->pictureControl();
        // The picture is twice as wide as high, so fitted into a square box it takes the full
        // width and half the height: 300 x 150 for a size of 300.
        QCOMPARE(maskCommands(*image).at(1), QStringLiteral("drawRect(0,0,") + Value::numberToString(size) +
                                                 QLatin1Char(',') + Value::numberToString(size / 2) +
                                                 QLatin1Char(')'));

        // An applied stretch change raises width and height by 0.01 at once, in the map and on the
        // control, and takes that back 10 ms later. In between, a reader of the map sees the
        // raised size.
        image->setProperty("stretch", true, true);
        QVERIFY(!control->maintainAspectRatio());
        QCOMPARE(image->width(), size + 0.01);
        QCOMPARE(image->height(), size + 0.01);
        QCOMPARE(control->controlWidth(), size + 0.01);
        // Nine milliseconds must leave the raised size alone, and the tenth ends it. This pins the
        // delay from both sides.
        virtualClock().advance(9);
        QCOMPARE(image->width(), size + 0.01);
        virtualClock().advance(1);
        QCOMPARE(image->width(), size);
        QCOMPARE(image->height(), size);
        QCOMPARE(control->controlWidth(), size);
        QCOMPARE(control->controlHeight(), size);
        // The mask has to follow the new layout too: the stretched picture now fills the square,
        // so the height is no longer halved and the mask sits at the origin.
        QCOMPARE(maskCommands(*image).at(1), QStringLiteral("drawRect(0,0,") + Value::numberToString(size) +
                                                 QLatin1Char(',') + Value::numberToString(size) + QLatin1Char(')'));
        QCOMPARE(maskPosition(*image), QPointF(0, 0));
    }

    void stretchSettleKeepsWhatWasSetMeanwhile_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<double>("width");
        // width is what the image itself must hold in the end, shownWidth what the shared control
        // must show. They differ when another copy sized the control last.
        QTest::addColumn<double>("shownWidth");
        // The image is 128 x 128; something happens 5 ms into the settle.
        QTest::newRow("its own size set") << "own size" << 250.0 << 250.0;
        // The second change arrives while the size is still raised to 128.01. It must settle on
        // 128 and not take the raised value for the real size.
        QTest::newRow("a second stretch change") << "stretch again" << 128.0 << 128.0;
        // Another frame's copy of the picture sizes the shared control.
        QTest::newRow("another copy's size") << "copy size" << 128.0 << 200.0;
        // The control already showed another copy's size before the change.
        QTest::newRow("raised over another copy's size") << "copy size first" << 128.0 << 128.0;
    }

    void stretchSettleKeepsWhatWasSetMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(double, width);
        QFETCH(double, shownWidth);
        auto image = shown(makeImage(128, 128, addPicture(ReferenceImages::quadrants(100, 50))));
        auto other = std::static_pointer_cast<Image>(image->copy());
        // Drawing the copy lets it find the shared control. Without that its applied width below
        // would change only its own map.
        other->draw();
        const auto control = image->pictureControl();
        // This puts the control at 200 while the image still holds 128. The stretch change then
        // writes the image's own size over it, so the control ends at 128.
        if (meanwhile == QLatin1String("copy size first"))
            other->setProperty("width", 200, true);

        image->setProperty("stretch", true, true);
        QCOMPARE(image->width(), 128 + Image::STRETCH_NUDGE);
        virtualClock().advance(5);
        if (meanwhile == QLatin1String("own size"))
            image->setProperty("width", 250, true);
        else if (meanwhile == QLatin1String("stretch again"))
            image->setProperty("stretch", false, true);
        else if (meanwhile == QLatin1String("copy size"))
            other->setProperty("width", 200, true);
        // Enough for a settle that began only with the second stretch change, 5 ms after the
        // first.
        virtualClock().advance(50);

        QCOMPARE(image->width(), width);
        // No row touches the height, so it must settle back to 128 even in the row where the width
        // was replaced by 250.
        QCOMPARE(image->height(), 128.0);
        QCOMPARE(control->controlWidth(), shownWidth);
        QCOMPARE(control->controlHeight(), 128.0);
        QCOMPARE(virtualClock().pendingTimers(), 0);
    }

    void stretchChangeWithoutMaskOnlySetsTheLayout()
    {
        // A picture that never showed has no mask: nothing to lay out again.
        auto image = shown(makeImage(300, 300, QStringLiteral("not-in-media")));
        // The layout flag is still set on the control, but the size is not raised and no settle
        // timer is started.
        image->setProperty("stretch", true, true);
        QVERIFY(!image->pictureControl()->maintainAspectRatio());
        QCOMPARE(image->width(), 300.0);
        QCOMPARE(virtualClock().pendingTimers(), 0);
    }

    void sourceIsLookedUpInMedia()
    {
        // Missing from Media: no content, no mask, nothing reported.
        auto image = shown(makeImage(100, 100, QStringLiteral("F00DF00D-0000-0000-0000-000000000000")));
        QVERIFY(!image->pictureControl()->hasContent());
        QCOMPARE(maskCommands(*image), QStringList({"no mask"}));
        // An asset without a picture is the same.
        auto empty = std::make_shared<Asset>();
        empty->create(QStringLiteral("image"), QImage());
        Media::Instance().addNewAsset(empty);
        // The uid is found in Media this time, but there is no picture behind it, so no watch may
        // start either.
        image->setProperty("source", empty->uid(), true);
        QVERIFY(!image->pictureControl()->hasContent());
        QVERIFY(!image->isWaitingForSource());

        // A known picture shows at once, and its mask after the 10 ms check.
        image->setProperty("source", addPicture(ReferenceImages::quadrants(50, 100)), true);
        QVERIFY(image->pictureControl()->hasContent());
        QCOMPARE(image->pictureControl()->contentWidth(), 50.0);
        QVERIFY(image->isWaitingForSource());
        QCOMPARE(maskCommands(*image), QStringList({"no mask"}));
        virtualClock().advance(10);
        QVERIFY(!image->isWaitingForSource());
        QCOMPARE(maskCommands(*image), QStringList({"beginFill(0xFFFFFF,1)", "drawRect(0,0,50,100)", "endFill()"}));
        QCOMPARE(maskPosition(*image), QPointF(25, 0));
    }

    void sourceWatchIsBounded()
    {
        auto image = shown(makeImage(100, 100, addPicture(ReferenceImages::quadrants(10, 10))));
        image->setProperty("source", addPicture(ReferenceImages::quadrants(20, 20)), true);
        // The picture goes away before the first check: the watch gives up in the end.
        image->pictureControl()->setSource(QImage());
        // After one check less than the limit the watch must still be running, and the next check
        // must be the one that ends it. Without a limit this timer would go on for ever.
        virtualClock().advance(Image::SOURCE_POLL_MS * (Image::SOURCE_POLL_LIMIT - 1));
        QVERIFY(image->isWaitingForSource());
        virtualClock().advance(Image::SOURCE_POLL_MS);
        QVERIFY(!image->isWaitingForSource());
        QCOMPARE(virtualClock().pendingTimers(), 0);
    }

    void timersStopWithTheirComponent()
    {
        const QString source = addPicture(ReferenceImages::quadrants(20, 20));
        std::shared_ptr<DisplayObject> display;
        {
            // Gone before the first-build timer: the shared display object
            // still gets its control, and nothing calls into the image.
            auto image = makeImage(100, 100, source);
            image->draw();
            // Kept outside the block, so the display object can be examined after the handle to
            // the image is gone.
            display = Components::Instance().find(image->id());
        }
        virtualClock().advance(1);
        QCOMPARE(display->asContainer()->numChildren(), 1);
        virtualClock().advance(100);
        QCOMPARE(virtualClock().pendingTimers(), 0);

        {
            // Gone with its display object before the first-build timer.
            auto image = makeImage(100, 100, source);
            image->draw();
            // Here the display object goes as well, so the timer finds neither the image nor a
            // place to add the control. Getting through the advance without a crash is the check.
            Components::Instance().removeByID(image->id());
        }
        virtualClock().advance(100);

        {
            // Gone during the stretch settle and the source watch.
            auto image = shown(makeImage(100, 100, source));
            image->setProperty("stretch", true, true);
            image->setProperty("source", source, true);
            // One timer for the stretch settle and one for the source watch. Without this check
            // the block could pass with nothing pending when the image goes.
            QVERIFY(virtualClock().pendingTimers() >= 2);
        }
        virtualClock().advance(100);
        QCOMPARE(virtualClock().pendingTimers(), 0);

        {
            // An image group gone before its size reaches its image again.
            auto group = std::make_shared<ImageGroup>();
            group->create();
            auto image = makeImage(100, 100, source);
            group->addChildComponent(image);
            group->setProperty("width", 200, true);
            // The image was never drawn and has no timers of its own, so the one pending is the
            // group's repeat of its size.
            QCOMPARE(virtualClock().pendingTimers(), 1);
        }
        virtualClock().advance(100);
        QCOMPARE(virtualClock().pendingTimers(), 0);
    }

    void copiesShareTheDisplayObject()
    {
        // Another frame's copy finds the shared display object and its
        // control, and its applied changes reach the shared picture.
        auto image = shown(makeImage(400, 300, addPicture(ReferenceImages::quadrants(200, 200))));
        auto other = std::static_pointer_cast<Image>(image->copy());
        // A copy keeps the id, and the id is the key under which Components finds the display
        // object. That is what makes the two share it.
        QCOMPARE(other->id(), image->id());
        QVERIFY(!other->pictureControl());
        other->draw();
        // The copy found an existing display object and built nothing itself, so it does not count
        // as loaded although it now has the control.
        QVERIFY(!other->hasLoaded());
        QCOMPARE(other->pictureControl(), image->pictureControl());
        other->setProperty("width", 200, true);
        QCOMPARE(image->pictureControl()->controlWidth(), 200.0);

        // A copy whose display object has no control yet changes only its map.
        Components::Instance().removeAll();
        // An empty Graphic under the same name makes draw() find a display object and skip
        // building. The copy is then drawn but has no control, and an applied width has to cope
        // with that.
        auto fresh = std::make_shared<Graphic>();
        fresh->setName(image->id());
        Components::Instance().add(fresh);
        auto third = std::static_pointer_cast<Image>(image->copy());
        third->draw();
        third->setProperty("width", 120, true);
        QVERIFY(!third->pictureControl());
        QCOMPARE(third->width(), 120.0);
    }

    void imageGroupReadsItsPicturesProperties()
    {
        auto group = std::make_shared<ImageGroup>();
        group->create();
        // Without a picture inside, the group answers from its own map.
        group->setProperty("source", "GROUP-OWN");
        group->setProperty("maskType", "Circle");
        QCOMPARE(group->getProperty("source").toString(), QString("GROUP-OWN"));
        QCOMPARE(group->getProperty("maskType").toString(), QString("Circle"));

        const QString source = addPicture(ReferenceImages::quadrants(20, 20));
        auto image = makeImage(100, 100, source, "Lasso", "0,0,10,0,5,8,0,0");
        group->addChildComponent(image);
        QCOMPARE(group->getProperty("source").toString(), source);
        QCOMPARE(group->getProperty("maskType").toString(), QString("Lasso"));
        // getProperty asks the picture inside, while getProperties gives the group's own map,
        // which still holds the old value. Width is not passed on this way: the group reports its
        // own.
        QCOMPARE(group->getProperties().get("source").toString(), QString("GROUP-OWN"));
        QCOMPARE(group->getProperty("width").toNumber(), group->getProperties().get("width").toNumber());

        // Set on the group, the picture's properties reach the image first.
        group->setProperty("stretch", true);
        // The value has to arrive in both places, the picture's map and the group's own.
        QVERIFY(Helper::toBoolean(image->getProperty("stretch")));
        QVERIFY(Helper::toBoolean(group->getProperties().get("stretch")));

        // An applied source on the image is copied into the group's own entry.
        group->draw();
        virtualClock().advance(50);
        const QString next = addPicture(ReferenceImages::quadrants(30, 30));
        image->setProperty("source", next, true);
        QCOMPARE(group->getProperties().get("source").toString(), next);
        QCOMPARE(image->pictureControl()->contentWidth(), 30.0);
    }

    void imageGroupPassesItsSizeNowAndAgainLater()
    {
        auto group = std::make_shared<ImageGroup>();
        group->create();
        group->setProperty("width", 100);
        group->setProperty("height", 100);
        auto image = makeImage(100, 100, addPicture(ReferenceImages::quadrants(20, 20)));
        group->addChildComponent(image);
        group->draw();
        virtualClock().advance(50);

        group->setProperty("width", 240, true);
        QCOMPARE(image->width(), 240.0);
        QCOMPARE(group->width(), 240.0);
        QCOMPARE(image->pictureControl()->controlWidth(), 240.0);
        // Another frame's copy changes the shared picture in between ...
        image->setProperty("width", 90, true);
        virtualClock().advance(9);
        QCOMPARE(image->width(), 90.0);
        // ... and the group's size reaches its image again 10 ms later.
        virtualClock().advance(1);
        QCOMPARE(image->width(), 240.0);
        QCOMPARE(image->pictureControl()->controlWidth(), 240.0);

        // With its image taken away meanwhile, the repeat does nothing.
        group->setProperty("height", 50, true);
        group->removeChildComponent(image);
        virtualClock().advance(10);
        // The image took the height 50 in the immediate pass, before it was removed. The check is
        // that the later repeat copes with a group that has no picture and leaves both heights
        // alone.
        QCOMPARE(image->height(), 50.0);
        QCOMPARE(group->height(), 50.0);
    }

    void storedFormRoundTrip()
    {
        auto group = std::make_shared<ImageGroup>();
        group->create();
        // A value that only the group's own map holds. If it turned up in the text, the group
        // would be writing its own entry instead of that of its picture.
        group->setProperty("source", "OLD");
        auto image = makeImage(300, 200, "0F8FAD5B-D9CB-469F-A165-70867728950E", "Polygon", "0,0,100,0,50,80,0,0");
        group->addChildComponent(image);
        const QString text = group->serialize("json");
        // The group writes its picture's values through getProperty.
        QVERIFY(text.contains(QLatin1String("\"source\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\"")));
        QVERIFY(!text.contains(QLatin1String("OLD")));
        QVERIFY(text.contains(QLatin1String("\"maskPoints\":\"0,0,100,0,50,80,0,0\"")));

        auto read = std::make_shared<ImageGroup>();
        QVERIFY(read->build(text, "json"));
        // Writing the group again must give exactly the same text, so neither property values nor
        // their order may change in reading.
        QCOMPARE(read->serialize("json"), text);
        QCOMPARE(read->numChildren(), 1);
        auto readImage = std::dynamic_pointer_cast<Image>(read->getChildComponentAtIndex(0));
        QVERIFY(readImage);
        QCOMPARE(readImage->getProperty("maskType").toString(), QString("Polygon"));
        QCOMPARE(readImage->getProperty("width").toNumber(), 300.0);
    }

    void decodingTurnsByExifOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("redAt");
        // The source is 80 x 40 with red at the top left, sampled at 10,5. A half turn moves that
        // point to about 70,35. A quarter turn clockwise swaps the sides and moves it to about
        // 35,10, and three quarter turns move it to about 5,70.
        QTest::newRow("upright") << 1 << QSize(80, 40) << QPoint(10, 5);
        QTest::newRow("upside down") << 3 << QSize(80, 40) << QPoint(70, 35);
        QTest::newRow("quarter turn clockwise") << 6 << QSize(40, 80) << QPoint(35, 10);
        QTest::newRow("three quarter turns") << 8 << QSize(40, 80) << QPoint(5, 70);
    }

    void decodingTurnsByExifOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QPoint, redAt);
        const QImage picture = PictureControl::decode(jpegWithOrientation(ReferenceImages::quadrants(80, 40), quint16(orientation)));
        QCOMPARE(picture.size(), size);
        const QColor red = picture.pixelColor(redAt);
        // JPEG is lossy, so the red of 220,30,30 is tested with wide limits instead of an exact
        // colour.
        QVERIFY2(red.red() > 180 && red.green() < 80 && red.blue() < 80, qPrintable(red.name()));
    }

    void decodingRefusesWhatItCannotRead()
    {
        // A header that claims 60000 × 60000 pixels: over the allocation limit.
        QVERIFY(PictureControl::decodeFile(dataPath("image_huge_header.png")).isNull());
        QVERIFY(PictureControl::decode(QByteArray("not a picture")).isNull());
        QVERIFY(PictureControl::decodeFile(dataPath("no_such_file.png")).isNull());
        PictureControl control;
        // A failed load must report false and leave the control empty but usable: the same control
        // then loads a readable file, whose width is the 260 of the mask snapshot.
        QVERIFY(!control.load(dataPath("image_huge_header.png")));
        QVERIFY(!control.hasContent());
        QVERIFY(control.load(dataPath("image_masks.png")));
        QCOMPARE(control.contentWidth(), 260.0);
    }
};

// Supplies main(). The moc output is included after it because a Q_OBJECT class defined in a
// source file is known only there, so its meta-object code cannot be compiled separately.
QTEST_MAIN(TestImage)
#include "tst_image.moc"
