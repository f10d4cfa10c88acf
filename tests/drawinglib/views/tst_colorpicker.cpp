#include "CanvasFixture.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "drawinglib/application/views/controls/ColorPicker.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "support/Colours.h"

using namespace kestro;

namespace {

// An editor screen whose context bar is a plain bar placed as the app's
// (its lower edge the app bar height + 39 above the screen's), with a
// button of its own: enough for the eyedropper, which lays its picture into
// whatever bar the screen last built.
class PickerScreen : public EditorView {
public:
    using EditorView::EditorView;
    std::shared_ptr<AppBar> bar;

    // The bar goes, and with it every strong reference to it.
    void dropBar()
    {
        removeChild(bar.get());
        bar.reset();
        setAppBars(nullptr, nullptr, nullptr);
    }

protected:
    void buildAppBars() override
    {
        Configuration &config = Configuration::Instance();
        const double h = config.appBarHeight();
        bar = std::make_shared<AppBar>(controller());
        bar->setWidth(config.nativeAppWidth());
        bar->setHeight(h + 48);
        bar->setPosition(0, config.nativeAppHeight() - (h + 39) - (h + 48));
        bar->buildView();
        bar->buildButton(QStringLiteral("Clear"));
        addChild(bar);
        setAppBars(nullptr, bar, nullptr);
    }
};

} // namespace

class TestColorPicker : public QObject {
    Q_OBJECT
    CanvasFixture c;
    std::shared_ptr<AppBar> subBar;
    std::shared_ptr<ColorPicker> picker;
    QStringList signals;

    std::shared_ptr<AppBar> bar() const { return std::static_pointer_cast<PickerScreen>(c.view)->bar; }

    // The picker in a property sub-bar of the context bar, as the context bar builds it.
    void openPicker(quint32 colour = 0x123456, bool onScreen = true)
    {
        c.open<PickerScreen>();
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        subBar = std::make_shared<AppBar>(c.editor.get());
        subBar->setIsSubBar(true);
        subBar->setWidth(750);
        subBar->buildView();
        subBar->setHeight(1.1 * AppBar::subBarHeight);
        subBar->setPosition(0, -subBar->componentHeight() - 20);
        picker = std::make_shared<ColorPicker>(c.editor.get(), colour);
        picker->setSize(750, subBar->componentHeight());
        picker->setName(QStringLiteral("color"));
        for (const QString &type : {ColorPicker::CHANGE, ColorPicker::CHANGE_START, ColorPicker::CHANGE_END})
            picker->addEventListener(type, [this, type](Event &) {
                signals << type + QLatin1Char(' ') + QString::number(picker->value(), 16).rightJustified(6, QLatin1Char('0'));
            });
        picker->buildView();
        subBar->addChild(picker);
        if (onScreen)
            bar()->addChild(subBar);
        else
            c.f.root->addChild(subBar);
    }
    QPointF inBox(double x, double y) const { return picker->colorBox()->localToGlobal(QPointF(x, y)); }
    double boxWidth() const { return picker->bitmapData().width(); }
    double boxHeight() const { return picker->bitmapData().height(); }
    QColor swatch() const
    {
        const QPointF at = picker->selectedColorBox()->localToGlobal(QPointF(5, 5));
        return c.f.shot(750, 1314).pixelColor(at.toPoint());
    }
    QPointF eyedropper() const
    {
        AppButton *button = picker->colorPickerButton();
        return button->localToGlobal(QPointF(button->componentWidth() / 2, button->componentHeight() / 2));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        c.setUp();
        signals.clear();
    }
    void cleanup()
    {
        picker.reset();
        subBar.reset();
        c.tearDown();
    }

    // The box's raster: white until it is drawn 100 ms after the build; then
    // white along the top, black along the bottom, the pure hues along the
    // middle row ending in black; points outside read the nearest edge.
    void raster_data()
    {
        QTest::addColumn<double>("fx"); // of the box's width (1 = the width itself, past the last column)
        QTest::addColumn<QString>("row"); // "top", "middle", "bottom", "above", "below"
        QTest::addColumn<QColor>("colour");
        QTest::newRow("middle, left end") << 0.0 << "middle" << QColor(0xFF0000);
        QTest::newRow("middle, a sixth in") << 42.0 / 255 << "middle" << QColor(0xFFFF00);
        QTest::newRow("middle, a third in") << 84.0 / 255 << "middle" << QColor(0x00FF00);
        QTest::newRow("middle, half way") << 126.0 / 255 << "middle" << QColor(0x00FFFF);
        QTest::newRow("middle, right end: black, not red") << 1.0 << "middle" << QColor(Qt::black);
        QTest::newRow("top edge") << 0.3 << "top" << QColor(0xFFFFFF);
        QTest::newRow("bottom edge") << 0.3 << "bottom" << QColor(Qt::black);
        QTest::newRow("above the box: clamped to the top") << 0.6 << "above" << QColor(0xFFFFFF);
        QTest::newRow("below the box: clamped to the bottom") << 0.6 << "below" << QColor(Qt::black);
        QTest::newRow("left of the box: clamped") << -0.2 << "middle" << QColor(0xFF0000);
    }
    void raster()
    {
        QFETCH(double, fx);
        QFETCH(QString, row);
        QFETCH(QColor, colour);
        openPicker();
        const double h = boxHeight();
        const double y = row == QLatin1String("top")      ? 0
                         : row == QLatin1String("bottom") ? h - 1
                         : row == QLatin1String("above")  ? -30
                         : row == QLatin1String("below")  ? h + 30
                                                          : std::ceil(h / 2);
        const QPointF at(fx * boxWidth(), y);
        QCOMPARE(QColor(ColorPicker::colourAt(picker->bitmapData(), at)), QColor(0xFFFFFF));
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        const QColor read(ColorPicker::colourAt(picker->bitmapData(), at));
        QVERIFY2(Colours::near(read, colour, 6), qPrintable(read.name() + QLatin1String(" for ") + colour.name()));
        // A press there reads the same raster.
        c.f.press(inBox(std::clamp(at.x(), 0.0, boxWidth() - 1), std::clamp(y, 0.0, h - 1)));
        QVERIFY(Colours::near(QColor(picker->value()), colour, 6));
    }

    // The box's gestures: a press sends change then change start with the
    // colour under the finger, a move a change, the release a change end; the
    // finger leaving the box ends the gesture as a release.
    void boxSignals_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("released on the box") << false;
        QTest::newRow("finger leaves the box") << true;
    }
    void boxSignals()
    {
        QFETCH(bool, leave);
        openPicker();
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        const double middle = std::ceil(boxHeight() / 2);
        c.f.press(inBox(0, middle));
        QCOMPARE(signals.size(), 2);
        QVERIFY(signals[0].startsWith(QLatin1String("change ")));
        QVERIFY(signals[1].startsWith(QLatin1String("changeStart ")));
        QVERIFY(Colours::near(QColor(picker->value()), QColor(0xFF0000), 3));
        QVERIFY(Colours::near(swatch(), QColor(0xFF0000), 3));
        c.f.move(inBox(boxWidth() * 84 / 255, middle));
        QCOMPARE(signals.size(), 3);
        QVERIFY(signals.last().startsWith(QLatin1String("change ")));
        QVERIFY(Colours::near(QColor(picker->value()), QColor(0x00FF00), 6));
        if (leave) {
            c.f.move(inBox(boxWidth() * 84 / 255, boxHeight() + 40));
            QCOMPARE(signals.last().section(QLatin1Char(' '), 0, 0), QStringLiteral("changeEnd"));
            const int count = signals.size();
            c.f.release(inBox(10, boxHeight() + 40));
            QCOMPARE(signals.size(), count);
        } else {
            c.f.release(inBox(boxWidth() * 84 / 255, middle));
            QCOMPARE(signals.size(), 4);
            QVERIFY(signals.last().startsWith(QLatin1String("changeEnd")));
        }
        QCOMPARE(signals.filter(QStringLiteral("changeStart")).size(), 1);
        QCOMPARE(signals.filter(QStringLiteral("changeEnd")).size(), 1);
    }

    // The eyedropper: its picture covers the editor view from its top down to
    // the frames bar, inside the context bar below its buttons; a tap on it
    // sends only change end, with the colour under the finger; a drag sends
    // changes; the end brings the history buttons back.
    void eyedropperTap()
    {
        openPicker();
        c.editor->select(c.find({QStringLiteral("B")}));
        c.f.tap(eyedropper());
        QVERIFY(picker->isDropperRunning());
        DisplayObject *shown = picker->snapshot();
        QCOMPARE(shown->name(), ColorPicker::SNAPSHOT_NAME);
        QCOMPARE(bar()->getChildIndex(shown), 0);
        QCOMPARE(shown->localToGlobal(QPointF(0, 0)), QPointF(0, 0));
        QVERIFY(!c.view->undoButton()->visible());
        QVERIFY(signals.isEmpty());
        // B's green, frozen in the picture.
        const QPointF onB = c.onStage(c.find({QStringLiteral("B")}), 0.5, 0.5);
        c.f.press(onB);
        QVERIFY(signals.isEmpty());
        QVERIFY(Colours::near(QColor(picker->value()), QColor(0x48B25A), 3));
        QVERIFY(Colours::near(swatch(), QColor(0x48B25A), 3));
        c.f.release(onB);
        QCOMPARE(signals.size(), 1);
        QVERIFY(signals.first().startsWith(QLatin1String("changeEnd")));
        QVERIFY(!picker->isDropperRunning());
        QVERIFY(!bar()->getChildByName(ColorPicker::SNAPSHOT_NAME));
        QVERIFY(!picker->colorPickerButton()->selected());
        QCOMPARE(c.view->undoButton()->visible(), !c.editor->executionStack().empty());
    }

    void eyedropperDrag()
    {
        openPicker();
        c.f.tap(eyedropper());
        const QPointF onB = c.onStage(c.find({QStringLiteral("B")}), 0.5, 0.5);
        const QPointF onG = c.onStage(c.find({QStringLiteral("A"), QStringLiteral("G")}), 0.5, 0.5);
        c.f.press(onB);
        c.f.move(onG);
        QCOMPARE(signals.size(), 1);
        QVERIFY(signals.first().startsWith(QLatin1String("change ")));
        QVERIFY(Colours::near(QColor(picker->value()), QColor(0xE0523A), 3));
        c.f.release(onG);
        QCOMPARE(signals.size(), 2);
    }

    // A press on another button of the bar ends the eyedropper, and the
    // button then acts; afterwards presses on the bar leave the picker alone.
    void barButtonEndsEyedropper()
    {
        openPicker();
        int cleared = 0;
        bar()->findButtonByName(QStringLiteral("Clear"))->addEventListener(
            QLatin1String(DisplayEvent::SELECT), [&cleared](Event &) { ++cleared; });
        c.f.tap(eyedropper());
        QVERIFY(picker->isDropperRunning());
        AppButton *clear = bar()->findButtonByName(QStringLiteral("Clear"));
        const QPointF at = clear->localToGlobal(QPointF(clear->componentWidth() / 2, clear->componentHeight() / 2));
        c.f.press(at);
        QVERIFY(!picker->isDropperRunning());
        QVERIFY(!bar()->getChildByName(ColorPicker::SNAPSHOT_NAME));
        c.f.release(at);
        QCOMPARE(cleared, 1);
        c.f.tap(at);
        QCOMPARE(cleared, 2);
        QVERIFY(signals.isEmpty());
        QVERIFY(!picker->isDropperRunning());
    }

    // The eyedropper button pressed while it runs: ended at the press, started
    // again with a new picture at the release.
    void eyedropperAgain()
    {
        openPicker();
        c.f.tap(eyedropper());
        const std::shared_ptr<DisplayObject> first = picker->snapshot()->shared_from_this();
        c.f.press(eyedropper());
        QVERIFY(!picker->isDropperRunning());
        c.f.release(eyedropper());
        QVERIFY(picker->isDropperRunning());
        QVERIFY(picker->snapshot() != first.get());
        QVERIFY(!first->parent());
        int pictures = 0;
        for (const auto &child : bar()->children())
            pictures += child->name() == ColorPicker::SNAPSHOT_NAME ? 1 : 0;
        QCOMPARE(pictures, 1);
    }

    // A press on the box ends the eyedropper; leaving the stage disposes
    // the picker and takes its picture away.
    void boxAndDisposeEndEyedropper()
    {
        openPicker();
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        c.f.tap(eyedropper());
        c.f.press(inBox(0, std::ceil(boxHeight() / 2)));
        QVERIFY(!picker->isDropperRunning());
        c.f.release(inBox(0, std::ceil(boxHeight() / 2)));
        c.f.tap(eyedropper());
        QVERIFY(picker->isDropperRunning());
        bar()->removeChild(subBar.get());
        QVERIFY(!bar()->getChildByName(ColorPicker::SNAPSHOT_NAME));
        c.f.tap(QPointF(300, 300));
        QCOMPARE(signals.filter(QStringLiteral("changeEnd")).size(), 1);
    }

    // With no context bar left (it is held weakly) the eyedropper does not start.
    void noContextBar()
    {
        openPicker(0x123456, false);
        std::static_pointer_cast<PickerScreen>(c.view)->dropBar();
        QVERIFY(!EditorView::lastContextAppBar());
        c.f.tap(eyedropper());
        QVERIFY(!picker->isDropperRunning());
        QVERIFY(!picker->colorPickerButton()->selected());
    }

    void picture()
    {
        openPicker(0x12AF31);
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        c.looksLike(QStringLiteral("color-picker.png"), QStringLiteral("color_picker.png"));
    }
};

QTEST_MAIN(TestColorPicker)
#include "tst_colorpicker.moc"
