#include "CropFormFixture.h"

#include "drawinglib/engine/FakeEditorView.h"
#include "drawinglib/engine/FakePlayer.h"

#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Media.h"
#include "platform/dialogs/FakeFilePicker.h"
#include "platform/media/FakeCameraCapture.h"
#include "platform/media/FakePermissions.h"
#include "platform/media/FakePhotoLibrary.h"


using namespace kestro;

namespace {

// The picture of most cases: shown at its own size (650 x 487 fits the
// screen's picture area as it is), at (50, 269) in the area.
const QSize ONE_TO_ONE(650, 487);

// The editor's canvas view as far as the import needs it: the crop form goes
// on the root view as a modal, as the app's canvas puts it.
class ModalEditorView : public FakeEditorView {
public:
    std::weak_ptr<View> root;
    void addCropForm(const std::shared_ptr<EventDispatcher> &form) override
    {
        if (auto view = root.lock())
            if (auto modal = std::dynamic_pointer_cast<Form>(form))
                view->addModal(modal);
    }
};

QList<double> numbers(std::initializer_list<double> values)
{
    return QList<double>(values);
}

} // namespace

class TestCropForm : public QObject {
    Q_OBJECT
    CropFormFixture c;

    // Plays a script of steps in the picture's own units (from its corner):
    // "tool Name", "press x,y", "move x,y", "release x,y", "tap x,y",
    // "drag x,y > x,y" and "ok".
    void play(const QString &script)
    {
        const auto point = [](const QString &text) {
            const QStringList xy = text.trimmed().split(QLatin1Char(','));
            return QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
        };
        for (const QString &raw : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString step = raw.trimmed();
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString rest = step.section(QLatin1Char(' '), 1);
            if (verb == QLatin1String("tool"))
                c.chooseTool(rest);
            else if (verb == QLatin1String("press"))
                c.f.press(c.onPicture(point(rest)));
            else if (verb == QLatin1String("move"))
                c.f.move(c.onPicture(point(rest)));
            else if (verb == QLatin1String("release"))
                c.f.release(c.onPicture(point(rest)));
            else if (verb == QLatin1String("tap"))
                c.f.tap(c.onPicture(point(rest)));
            else if (verb == QLatin1String("drag"))
                c.drag(c.onPicture(point(rest.section(QLatin1Char('>'), 0, 0))),
                       c.onPicture(point(rest.section(QLatin1Char('>'), 1))));
            else if (verb == QLatin1String("ok"))
                c.tapOk();
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    bool onRoot(const DisplayObject *object) const { return object && object->parent() == c.f.root.get(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { c.setUp(); }
    void cleanup() { c.tearDown(); }

    // The picture fitted below the header: landscape by the width, portrait
    // and square by the height, each shrunk into the picture area when it
    // would pass it; whole units, a sliver of a picture still one unit.
    void fitsThePicture_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("landscape") << QSize(750, 1314) << QSize(4000, 3000) << QSize(650, 487) << QPoint(50, 269);
        QTest::newRow("portrait") << QSize(750, 1314) << QSize(3000, 4000) << QSize(558, 744) << QPoint(96, 141);
        QTest::newRow("square") << QSize(750, 1314) << QSize(1000, 1000) << QSize(744, 744) << QPoint(3, 141);
        QTest::newRow("landscape on a short screen") << QSize(750, 700) << QSize(4000, 3000) << QSize(549, 412)
                                                    << QPoint(100, 0);
        QTest::newRow("square on a narrow screen") << QSize(600, 1314) << QSize(1000, 1000) << QSize(600, 600)
                                                  << QPoint(0, 213);
        QTest::newRow("a thread standing") << QSize(750, 1314) << QSize(1, 4000) << QSize(1, 744) << QPoint(374, 141);
        QTest::newRow("a thread lying") << QSize(750, 1314) << QSize(4000, 1) << QSize(650, 1) << QPoint(50, 512);
    }
    void fitsThePicture()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        QFETCH(QPoint, at);
        c.tearDown();
        c.setUp(screen.width(), screen.height());
        QImage source(picture, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::red);
        auto form = c.open(source);
        QCOMPARE(QSize(int(form->imageWidth()), int(form->imageHeight())), shown);
        QCOMPARE(form->imageBox().topLeft(), QPointF(at));
        const QImage &drawn = form->image()->bitmapData();
        QCOMPARE(drawn.size(), shown);
        QCOMPARE(form->pictureArea()->y(), 94.0);
        QCOMPARE(form->pictureArea()->componentHeight(), screen.height() - 94.0 - 94 - 100);
        // The whole thread still cuts: one unit is the whole source across.
        const QRect whole = form->buildCropRect(form->imageBox());
        QCOMPARE(whole, QRect(QPoint(0, 0), picture));
    }

    // The header, the crop bar and the zoom button where they belong, above
    // the picture area; the bar a toggle for each shape.
    void chrome()
    {
        auto form = c.open(positionPicture(650, 487), QString(), QStringLiteral("Crop Image"));
        QCOMPARE(form->header()->componentHeight(), 94.0);
        QCOMPARE(form->headerLabel()->text(), QStringLiteral("Crop Image"));
        QCOMPARE(form->closeButton()->x(), 0.0);
        QCOMPARE(form->okButton()->name(), QStringLiteral("Ok"));
        QCOMPARE(form->okButton()->x(), 750.0 - 125 - 15);
        CropAppBar *bar = form->cropBar();
        QCOMPARE(bar->componentHeight(), 94.0);
        QCOMPARE(bar->y(), 1314.0 - 50 - 94);
        QCOMPARE(bar->componentWidth(), 4 * (127.0 + 21));
        QCOMPARE(bar->x(), (750 - 592) / 2.0);
        QStringList names, labels;
        for (int i = 0; i < int(bar->buttonGroup().size()); ++i) {
            const auto &button = bar->buttonGroup()[size_t(i)];
            names << button->name();
            labels << button->tipLabel()->text();
            QCOMPARE(button->x(), i * 127.0 + 21 * (i + 1));
            QCOMPARE(button->componentWidth(), 127.0);
            QCOMPARE(button->image()->componentWidth(), 127 * 0.75);
            QVERIFY(button->selectable);
            QCOMPARE(button->selected(), i == 0);
        }
        QCOMPARE(names, (QStringList{"Rectangle", "Circle", "Polygon", "Lasso"}));
        QCOMPARE(labels, (QStringList{"rect", "circle", "poly", "lasso"}));
        AppButton *zoom = form->zoomButton();
        QCOMPARE(zoom->name(), QStringLiteral("Selector"));
        QCOMPARE(zoom->tipLabel()->text(), QStringLiteral("zoom"));
        QCOMPARE(QPointF(zoom->x(), zoom->y()), QPointF(375 - 63.5, 94 + 60));
        QVERIFY(zoom->selectable && !zoom->selected());
        const int area = form->getChildIndex(form->pictureArea());
        for (const DisplayObject *above : {static_cast<const DisplayObject *>(form->header()),
                                           static_cast<const DisplayObject *>(bar),
                                           static_cast<const DisplayObject *>(zoom)})
            QVERIFY(form->getChildIndex(above) > area);
        QCOMPARE(form->toolType(), QStringLiteral("Rectangle"));
        // The armed rectangle: the picture's box inset by half the border.
        QCOMPARE(form->selection(), QRectF(54, 273, 642, 479));
    }

    void theBarKeepsOneShapeChosen_data()
    {
        QTest::addColumn<QString>("imposed");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("none") << QString() << QStringList{"Rectangle", "Circle", "Polygon", "Lasso"};
        QTest::newRow("Lasso") << QStringLiteral("Lasso") << QStringList{"Lasso"};
        QTest::newRow("Circle") << QStringLiteral("Circle") << QStringList{"Circle"};
        QTest::newRow("not a shape") << QStringLiteral("Hexagon") << QStringList{"Rectangle", "Circle", "Polygon", "Lasso"};
    }
    void theBarKeepsOneShapeChosen()
    {
        QFETCH(QString, imposed);
        QFETCH(QStringList, buttons);
        auto form = c.open(positionPicture(650, 487), imposed);
        CropAppBar *bar = form->cropBar();
        QStringList names;
        for (const auto &button : bar->buttonGroup())
            names << button->name();
        QCOMPARE(names, buttons);
        QCOMPARE(bar->componentWidth(), buttons.size() * (127.0 + 21));
        QCOMPARE(bar->x(), (750 - bar->componentWidth()) / 2);
        QCOMPARE(form->toolType(), buttons.first());
        QVERIFY(bar->buttonGroup().front()->selected());

        int selects = 0;
        bar->addEventListener(QStringLiteral("select"), [&selects](Event &) { ++selects; });
        for (const QString &name : buttons + QStringList{buttons.last()}) {
            c.chooseTool(name);
            QCOMPARE(bar->name(), name);
            QCOMPARE(form->toolType(), name);
            for (const auto &button : bar->buttonGroup())
                QCOMPARE(button->selected(), button->name() == name);
        }
        QCOMPARE(selects, int(buttons.size()) + 1);
    }

    // Every tool's answer as the stage gives it; the tip and no event where
    // nothing is cut, and the form stays.
    void answers_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("maskType");
        QTest::addColumn<QList<double>>("points");
        QTest::addColumn<QRect>("cut");
        const QSize p = ONE_TO_ONE;
        QTest::newRow("polygon, the worked example")
            << p << "tool Polygon; press 10.5,20; move 60,20; release 110.5,20; press 110.5,20; release 60.5,120; ok"
            << "Polygon" << numbers({0.5, 0, 100.5, 0, 50.5, 100, 0, 0}) << QRect(10, 20, 100, 100);
        QTest::newRow("polygon, three taps")
            << p << "tool Polygon; tap 10.5,20; tap 110.5,20; tap 60.5,120; ok"
            << "Polygon" << numbers({0.5, 0, 0.5, 0, 100.5, 0, 50.5, 100, 0, 0}) << QRect(10, 20, 100, 100);
        QTest::newRow("polygon, no vertex") << p << "tool Polygon; ok" << "" << QList<double>() << QRect();
        QTest::newRow("polygon, reaching beyond the picture")
            << p << "tool Polygon; press -40,10; release 60,10; press 60,10; release 10,90; ok"
            << "Polygon" << numbers({0, 0, 100, 0, 50, 80, 0, 0}) << QRect(0, 10, 60, 80);
        QTest::newRow("lasso, one stroke")
            << p << "tool Lasso; press 10,10; move 50,12.5; move 90,60; release 20,80; ok"
            << "Lasso" << numbers({0, 0, 40, 2.5, 80, 50, 10, 70, 0, 0}) << QRect(10, 10, 80, 70);
        QTest::newRow("lasso, a second stroke from the end")
            << p << "tool Lasso; press 10,10; release 30,10; press 200,200; move 40,60; release 40,80; ok"
            << "Lasso" << numbers({0, 0, 20, 0, 20, 0, 30, 50, 30, 70, 0, 0}) << QRect(10, 10, 30, 70);
        QTest::newRow("rectangle, as armed") << p << "ok" << "Rectangle" << QList<double>() << QRect(4, 4, 642, 479);
        QTest::newRow("rectangle, dragged")
            << p << "drag 20,30 > 220,130; ok" << "Rectangle" << QList<double>() << QRect(20, 30, 200, 100);
        QTest::newRow("rectangle, up and to the left")
            << p << "drag 200,200 > 100,100; ok" << "" << QList<double>() << QRect();
        QTest::newRow("rectangle, larger than the picture")
            << p << "drag -30,-30 > 690,520; ok" << "Rectangle" << QList<double>() << QRect(0, 0, 650, 487);
        QTest::newRow("rectangle, beside the picture")
            << p << "drag 660,10 > 690,100; ok" << "" << QList<double>() << QRect();
        QTest::newRow("circle, dragged")
            << p << "tool Circle; drag 100,100 > 300,250; ok" << "Circle" << QList<double>() << QRect(100, 100, 200, 150);
        // 13 pixels shown 650 units wide: 20 units are less than a pixel.
        QTest::newRow("less than a source pixel")
            << QSize(13, 10) << "drag 10,10 > 30,30; ok" << "" << QList<double>() << QRect();
        QTest::newRow("two source pixels")
            << QSize(13, 10) << "drag 0,0 > 100,100; ok" << "Rectangle" << QList<double>() << QRect(0, 0, 2, 2);
        QTest::newRow("a picture shrunk six times")
            << QSize(3900, 2922) << "drag 1,1 > 2,2; ok" << "Rectangle" << QList<double>() << QRect(6, 6, 6, 6);
    }
    void answers()
    {
        QFETCH(QSize, picture);
        QFETCH(QString, script);
        QFETCH(QString, maskType);
        QFETCH(QList<double>, points);
        QFETCH(QRect, cut);
        auto form = c.open(positionPicture(picture.width(), picture.height()));
        play(script);
        if (cut.isNull()) {
            QCOMPARE(c.tips(), QStringList{CropForm::EMPTY_SELECTION});
            QVERIFY(c.answers.order.isEmpty());
            c.f.clock->advance(2000);
            QVERIFY(onRoot(form.get()));
            QVERIFY(c.tips().isEmpty());
            return;
        }
        QCOMPARE(c.answers.order, (QStringList{"FormSelect", "FormClosed"}));
        QVERIFY(c.answers.status);
        QCOMPARE(c.answers.maskType(), maskType);
        QCOMPARE(c.answers.points(), points);
        QCOMPARE(sourceRectOf(c.answers.cut), cut);
        QVERIFY(c.tips().isEmpty());
        // It slides away and is gone.
        c.f.clock->advance(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS + 10);
        QVERIFY(!onRoot(form.get()));
    }

    // The outline stays as it was after "Empty selection": a later vertex
    // extends it and the cut takes the whole of it.
    void anEmptyCutKeepsTheOutline()
    {
        c.open(positionPicture(650, 487));
        play("tool Polygon; tap 660,500; tap 680,500; ok");
        QCOMPARE(c.tips(), QStringList{CropForm::EMPTY_SELECTION});
        QVERIFY(c.answers.order.isEmpty());
        QCOMPARE(c.form->points().size(), size_t(6));
        play("tap 600,400; ok");
        QCOMPARE(c.answers.order, (QStringList{"FormSelect", "FormClosed"}));
        QCOMPARE(c.answers.points(), numbers({60, 100, 60, 100, 80, 100, 0, 0, 60, 100}));
        QCOMPARE(sourceRectOf(c.answers.cut), QRect(600, 400, 50, 87));
    }

    // The centred picture's place is truncated to whole units before any
    // cut: the picture shown and the rectangle cut from it meet on the same
    // unit, whether the centring comes out whole or at a half.
    void thePictureStandsOnWholeUnits_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("650 x 486, centred at a whole 270") << QSize(650, 486) << QPoint(50, 270);
        QTest::newRow("650 x 487, centred at 269.5") << QSize(650, 487) << QPoint(50, 269);
        QTest::newRow("3000 x 4000, centred at a whole 96") << QSize(3000, 4000) << QPoint(96, 141);
        QTest::newRow("2999 x 4000, centred at 96.5") << QSize(2999, 4000) << QPoint(96, 141);
    }
    void thePictureStandsOnWholeUnits()
    {
        QFETCH(QSize, picture);
        QFETCH(QPoint, at);
        auto form = c.open(positionPicture(picture.width(), picture.height()));
        QCOMPARE(form->imageBox().topLeft(), QPointF(at));
        // The first unit of the picture is the first pixel drawn on screen.
        QImage red(picture, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        form->image()->setBitmapData(red.scaled(int(form->imageWidth()), int(form->imageHeight())));
        const QImage screen = c.f.shot(750, 1314);
        const QPoint corner = c.onStage(QPointF(at)).toPoint();
        QCOMPARE(QColor(screen.pixel(corner)), QColor(Qt::red));
        QVERIFY(QColor(screen.pixel(corner - QPoint(1, 0))) != QColor(Qt::red));
        QVERIFY(QColor(screen.pixel(corner - QPoint(0, 1))) != QColor(Qt::red));
        // A rectangle from that corner to the far one is the whole source.
        c.drag(c.onPicture({0, 0}), c.onPicture(QPointF(form->imageWidth(), form->imageHeight())));
        c.tapOk();
        QCOMPARE(sourceRectOf(c.answers.cut), QRect(QPoint(0, 0), picture));
    }

    // Another shape resets the selection or outline; the same shape again,
    // or zoom mode on and off, keeps it.
    void theSelectionLastsWhileTheShapeStays()
    {
        auto form = c.open(positionPicture(650, 487));
        const QRectF inset(54, 273, 642, 479);
        play("drag 20,30 > 220,130");
        const QRectF dragged(70, 299, 200, 100);
        QCOMPARE(form->selection(), dragged);
        play("tool Rectangle");
        QCOMPARE(form->selection(), dragged);
        c.tapButton(*form->zoomButton());
        QVERIFY(form->zoomMode());
        c.tapButton(*form->zoomButton());
        QVERIFY(!form->zoomMode());
        QCOMPARE(form->selection(), dragged);
        play("tool Circle");
        QCOMPARE(form->selection(), inset);
        play("drag 20,30 > 220,130; tool Circle");
        QCOMPARE(form->selection(), dragged);
        play("tool Rectangle");
        QCOMPARE(form->selection(), inset);

        play("tool Polygon; tap 10,10; tap 100,10");
        const std::vector<double> outline = form->points();
        QCOMPARE(outline.size(), size_t(6));
        QVERIFY(!form->outlineLayer()->graphics().isEmpty());
        c.tapButton(*form->zoomButton());
        // In zoom mode a drag pans: no vertex.
        play("drag 100,100 > 120,110");
        // A shape chosen in zoom mode ends it and arms the shape.
        play("tool Polygon");
        QVERIFY(!form->zoomMode());
        QVERIFY(!form->zoomButton()->selected());
        QCOMPARE(form->points(), outline);
        QVERIFY(!form->outlineLayer()->graphics().isEmpty());
        play("tool Lasso");
        QVERIFY(form->points().empty());
        QVERIFY(!form->lastPoint());
        QVERIFY(form->outlineLayer()->graphics().isEmpty());
        QVERIFY(form->toolLayer()->graphics().isEmpty());
    }

    // Zoom mode: the pinch of the desktop's Ctrl+wheel as the stage delivers
    // it zooms the area about its centre, never below 1; one finger pans; the
    // Shift-drag turn does nothing here; the bar slides away and back.
    void zoomModeThroughTheStage()
    {
        auto form = c.open(positionPicture(650, 487));
        UIComponent *area = form->pictureArea();
        const QPointF centre = area->localToGlobal({375, 513});
        c.pinch(centre, 2);
        QCOMPARE(form->zoom(), 1.0);
        c.tapButton(*form->zoomButton());
        QVERIFY(form->zoomMode());
        QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::Gesture);
        c.f.clock->advance(CropForm::BAR_SLIDE_MS + 20);
        QCOMPARE(form->cropBar()->y(), 1170 + 94 * 4.0 / 3);

        for (int notch = 0; notch < 4; ++notch)
            c.pinch(centre, std::pow(2.0, 0.25));
        QVERIFY(std::abs(form->zoom() - 2) < 1e-9);
        QVERIFY(QLineF(area->localToGlobal({375, 513}), centre).length() < 1e-6);
        QVERIFY(std::abs(form->lineWidth() - 5) < 1e-9);
        // Drawn again at the new zoom: the outline's width on screen is 8 + 2.
        const QRectF drawn = form->toolLayer()->graphics().bounds();
        QVERIFY(std::abs(drawn.width() - (642 + 5)) < 1.01);
        c.pinch(centre, 0.25);
        QCOMPARE(form->zoom(), 1.0);
        QCOMPARE(QPointF(area->x(), area->y()), QPointF(0, 94));

        c.pinch(centre, 2);
        QCOMPARE(QPointF(area->x(), area->y()), QPointF(-375, 94 - 513));

        // The Shift or Alt drag: a press that never moves, a turn about it.
        const QPointF zoomed = QPointF(area->x(), area->y());
        const QRectF selection = form->selection();
        const QPointF press(375, 700);
        c.f.press(press);
        for (double turn : {90.0, 90.0}) {
            GestureEvent rotate(QString::fromLatin1(GestureEvent::GESTURE_ROTATE), GestureEvent::Phase::Update,
                                press + QPointF(0, 20));
            rotate.rotation = turn;
            c.hosted->gesture(rotate);
        }
        c.f.release(press);
        QCOMPARE(QPointF(area->x(), area->y()), zoomed);
        QCOMPARE(form->zoom(), 2.0);
        QCOMPARE(form->selection(), selection);

        // Pan: every move anywhere on the screen counts, until the lift.
        c.f.press(centre);
        c.f.move(centre + QPointF(10, -5));
        c.f.move(QPointF(20, 40)); // over the header
        c.f.release(QPointF(20, 40));
        c.f.move(QPointF(400, 400));
        QCOMPARE(QPointF(area->x(), area->y()), zoomed + (QPointF(20, 40) - centre));
        c.drag(QPointF(100, 500), QPointF(100, 500) - (QPointF(20, 40) - centre));
        QCOMPARE(QPointF(area->x(), area->y()), zoomed);

        // Back to the tool: the bar returns and a drag is in picture units.
        c.tapButton(*form->zoomButton());
        c.f.clock->advance(CropForm::BAR_SLIDE_MS + 20);
        QCOMPARE(form->cropBar()->y(), 1170.0);
        QCOMPARE(form->selection(), selection);
        c.drag(QPointF(300, 600), QPointF(500, 700));
        QCOMPARE(form->selection(), QRectF(337.5, 509.5, 100, 50));
        c.tapOk();
        QCOMPARE(sourceRectOf(c.answers.cut), QRect(287, 240, 100, 50));
    }

    // The outline tools clear on a finger held still on the picture.
    void aHeldFingerClearsTheOutline_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QList<double>>("points");
        QTest::newRow("polygon") << QStringLiteral("Polygon") << numbers({0, 0, 0, 0, 100, 50, 0, 0});
        QTest::newRow("lasso") << QStringLiteral("Lasso") << numbers({0, 0, 0, 0, 0, 0, 100, 50, 0, 0});
    }
    void aHeldFingerClearsTheOutline()
    {
        QFETCH(QString, tool);
        QFETCH(QList<double>, points);
        auto form = c.open(positionPicture(650, 487));
        play(QStringLiteral("tool %1; press 10,10; move 40,10; release 80,10; press 80,10; release 80,60").arg(tool));
        const std::vector<double> outline = form->points();
        QVERIFY(outline.size() >= 6);
        // Not long enough, then moved too far: nothing cleared.
        play("press 200,200");
        c.f.clock->advance(CropForm::CLEAR_HOLD_MS - 1);
        c.f.move(c.onPicture({230, 200}));
        c.f.clock->advance(CropForm::CLEAR_HOLD_MS);
        QVERIFY(!form->points().empty());
        c.f.release(c.onPicture({230, 200}));
        const std::vector<double> kept = form->points();
        QVERIFY(kept.size() > outline.size());
        // Held still: all gone, and the lift adds nothing.
        play("press 300,300");
        c.f.clock->advance(CropForm::CLEAR_HOLD_MS);
        QVERIFY(form->points().empty());
        QVERIFY(!form->lastPoint());
        QVERIFY(form->outlineLayer()->graphics().isEmpty());
        QVERIFY(form->toolLayer()->graphics().isEmpty());
        play("move 320,300; release 320,300");
        QVERIFY(form->points().empty());
        // The next press starts a new outline.
        play("tap 5,5; tap 105,55; ok");
        QCOMPARE(c.answers.maskType(), tool);
        QCOMPARE(c.answers.points(), points);
    }

    // Once per installation; a tap anywhere hides it.
    void theUsageTipShowsOnce()
    {
        c.tearDown();
        c.setUp(750, 1314, false);
        auto form = c.open(positionPicture(650, 487));
        QCOMPARE(c.tips(), QStringList{CropForm::USAGE_TIP});
        QCOMPARE(CropForm::USAGE_TIP,
                 QStringLiteral("Use the zoom tool to position and\nthe shape tools to crop a selection"));
        QCOMPARE(form->viewStack().size(), size_t(1));
        QCOMPARE(static_cast<HelperTipForm *>(form->viewStack()[0].get())->delay(), CropForm::USAGE_TIP_MS);
        // Nothing hidden behind it.
        QVERIFY(form->pictureArea()->visible() && form->cropBar()->visible());
        c.f.tap(QPointF(20, 1300));
        QVERIFY(c.tips().isEmpty());
        QVERIFY(Tips::Instance().hasSeen(CropForm::USAGE_TIP_ID));
        QVERIFY(!Tips::Instance().hasSeen(CropAspectRatioForm::USAGE_TIP_ID));
        form->close();
        c.f.clock->advance(1000);
        // A later run, over the same storage.
        Manager::destroyAll();
        QVERIFY(Tips::Instance().hasSeen(CropForm::USAGE_TIP_ID));
        c.f.tearDown();
        c.f.setUp();
        c.open(positionPicture(650, 487));
        QVERIFY(c.tips().isEmpty());
        // Without a tap it leaves by itself after its five seconds.
        Tips::Instance().removeSeen(CropForm::USAGE_TIP_ID);
        c.open(positionPicture(650, 487));
        QCOMPARE(c.tips(), QStringList{CropForm::USAGE_TIP});
        c.f.clock->advance(CropForm::USAGE_TIP_MS + 100);
        QVERIFY(c.form->viewStack().empty());
    }

    // Close answers only "FormClosed" with false; closing drops every
    // handler, the screen-wide ones of a drag in progress too, and a tap
    // during the slide-out answers nothing.
    void closingDropsEveryHandler()
    {
        Stage &stage = *c.f.stage;
        const int moves = stage.listenerCount(QStringLiteral("mouseMove"));
        const int ups = stage.listenerCount(QStringLiteral("mouseUp"));
        auto form = c.open(positionPicture(650, 487));
        c.f.press(c.onPicture({20, 20}));
        QVERIFY(stage.listenerCount(QStringLiteral("mouseUp")) > ups);
        // A second finger on Close while the first still drags.
        AppButton *close = form->closeButton();
        c.f.tap(close->localToGlobal({close->componentWidth() / 2, close->componentHeight() / 2}), 1);
        QCOMPARE(c.answers.order, QStringList{"FormClosed"});
        QVERIFY(!c.answers.status);
        QCOMPARE(stage.listenerCount(QStringLiteral("mouseMove")), moves);
        QCOMPARE(stage.listenerCount(QStringLiteral("mouseUp")), ups);
        const QRectF selection = form->selection();
        c.f.move(c.onPicture({200, 200}));
        c.f.release(c.onPicture({200, 200}));
        QCOMPARE(form->selection(), selection);
        // The bar and the zoom button are deaf too while it slides away.
        play("tool Polygon; drag 10,10 > 300,300");
        QCOMPARE(form->toolType(), QStringLiteral("Rectangle"));
        c.tapButton(*form->zoomButton());
        play("drag 10,10 > 300,300");
        QCOMPARE(form->selection(), selection);
        QCOMPARE(QPointF(form->pictureArea()->x(), form->pictureArea()->y()), QPointF(0, 94));
        c.tapOk();
        c.tapButton(*form->closeButton());
        QCOMPARE(c.answers.order, QStringList{"FormClosed"});
        c.f.clock->advance(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS + 10);
        QVERIFY(!onRoot(form.get()));
        QCOMPARE(stage.listenerCount(QStringLiteral("mouseMove")), moves);
        QCOMPARE(stage.listenerCount(QStringLiteral("mouseUp")), ups);
    }

    // Two taps on "Ok" before the form has gone give one answer.
    void aSecondOkDuringTheSlideIsIgnored()
    {
        c.open(positionPicture(650, 487));
        c.tapOk();
        c.f.clock->advance(100);
        c.tapOk();
        QCOMPARE(c.answers.order, (QStringList{"FormSelect", "FormClosed"}));
    }

    // The editor's own import: the file picker's fake gives a picture, the
    // factory opens these forms on the root view, the cut is made through
    // the stage and the kest gets the masked picture, or its background.
    void importsIntoTheKestEndToEnd()
    {
        Configuration &config = Configuration::Instance();
        config.setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
        config.setProperty(QStringLiteral("StoryHeight"), QStringLiteral("600"));
        config.setProperty(QStringLiteral("Link"), QStringLiteral("true"));
        config.setProperty(QStringLiteral("Quality"), QStringLiteral("Low"));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        auto story = std::make_shared<Story>();
        story->create(2);
        auto view = std::make_shared<ModalEditorView>();
        view->root = c.f.root;
        auto editor = std::make_shared<EditorController>(story, std::make_shared<FakePlayer>());
        editor->setViewFactory([view](EditorController &) { return view; });
        editor->setCropFormFactory(&CropForm::make);
        editor->edit();
        auto *picker = static_cast<FakeFilePicker *>(&FilePicker::install(std::make_unique<FakeFilePicker>()));
        auto *library = static_cast<FakePhotoLibrary *>(&PhotoLibrary::install(std::make_unique<FakePhotoLibrary>()));
        auto *permissions = static_cast<FakePermissions *>(&Permissions::install(std::make_unique<FakePermissions>()));
        permissions->granted = true;
        int closed = 0;
        editor->addEventListener(FormEvent::CLOSED, [&closed](Event &) { ++closed; });
        const auto shownForm = [this]() -> std::shared_ptr<CropForm> {
            for (const auto &child : c.f.root->children())
                if (auto form = std::dynamic_pointer_cast<CropForm>(child); form && !form->isClosing())
                    return form;
            return nullptr;
        };
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("photo.png"));
        QVERIFY(positionPicture(650, 487).save(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();

        // A new picture: on the desktop the file dialog is the photo library.
        library->supported = false;
        editor->createMedia(QStringLiteral("Library"), nullptr, QStringLiteral("Image"));
        picker->choose(path);
        c.form = shownForm();
        QVERIFY(c.form);
        QVERIFY(!std::dynamic_pointer_cast<CropAspectRatioForm>(c.form));
        QCOMPARE(c.form->title(), QStringLiteral("Crop Image"));
        c.f.clock->advance(View::MODAL_IN_MS + 10);
        const size_t entries = editor->executionStack().size();
        play("tool Polygon; press 10.5,20; move 60,20; release 110.5,20; press 110.5,20; release 60.5,120; ok");
        QCOMPARE(editor->executionStack().size(), entries + 1);
        QCOMPARE(closed, 1);
        for (int frame = 0; frame < 2; ++frame) {
            auto canvas = editor->getInitialGroup(*story->frames()[size_t(frame)]);
            auto group = std::dynamic_pointer_cast<ImageGroup>(canvas->getChildComponents().back());
            QVERIFY(group);
            QCOMPARE(group->getProperty(QStringLiteral("maskType")).toString(), QStringLiteral("Polygon"));
            auto image = std::dynamic_pointer_cast<Image>(group->getChildComponents().front());
            QVERIFY(image);
            QCOMPARE(image->getProperty(QStringLiteral("maskType")).toString(), QStringLiteral("Polygon"));
            QCOMPARE(image->getProperty(QStringLiteral("maskPoints")).toString(),
                     QStringLiteral("0.5,0,100.5,0,50.5,100,0,0"));
            auto asset = Media::Instance().getAsset(image->getProperty(QStringLiteral("source")).toString());
            QVERIFY(asset);
            QCOMPARE(sourceRectOf(asset->data), QRect(10, 20, 100, 100));
        }
        c.f.clock->advance(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS + 10);
        QVERIFY(!shownForm());

        // The background, from the photo library: the kest's proportions.
        library->supported = true;
        c.answers = CropAnswers();
        editor->createMedia(QStringLiteral("Library"), editor->baseGroup(), QStringLiteral("Background"), QString(),
                            QStringLiteral("Rectangle"));
        library->deliver(bytes);
        c.form = shownForm();
        QVERIFY(std::dynamic_pointer_cast<CropAspectRatioForm>(c.form));
        QCOMPARE(c.form->title(), QStringLiteral("Crop Background"));
        c.f.clock->advance(View::MODAL_IN_MS + 10);
        c.tapOk();
        QCOMPARE(closed, 2);
        auto background = editor->templateGroup();
        QVERIFY(background);
        auto asset = Media::Instance().getAsset(background->getProperty(QStringLiteral("source")).toString());
        QVERIFY(asset);
        // The frame of a square kest over the picture's full height.
        QCOMPARE(sourceRectOf(asset->data), QRect(81, 0, 488, 487));
        c.f.clock->advance(20);
        QCOMPARE(background->width(), 600.1);
        QCOMPARE(background->height(), 600.1);

        editor->dispose();
        FilePicker::install(std::make_unique<FakeFilePicker>());
        PhotoLibrary::install(nullptr);
        Permissions::install(nullptr);
    }

    // The form as it looks with a lasso outline drawn over a photograph.
    void looksRight()
    {
        auto form = c.open(samplePhoto(1600, 1200));
        play("tool Lasso; press 150,260; move 210,150; move 300,90; move 380,130; move 440,230; move 470,330; "
             "move 400,420; move 260,430; release 170,360");
        c.looksLike(QStringLiteral("crop-form.png"), QStringLiteral("cropform.png"));
    }
};

QTEST_MAIN(TestCropForm)
#include "tst_cropform.moc"
