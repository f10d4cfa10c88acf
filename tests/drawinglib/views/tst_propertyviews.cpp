/*
 * Checks the colour and opacity buttons of the context bar and the panel that previews a component
 * kind. Each test starts from a stage and an editor set up in init() and dropped in cleanup(). A
 * button gets its values from a callback that answers a record; the tests build it through
 * place(), then read pixels from a rendered shot, or its geometry, and compare them with what the
 * record should give. Time moves only when a test advances the fixture's clock, so delayed redraws
 * and sliding forms are checked at exact moments. The preview tests also read and change the
 * shared component defaults.
 */
#include "applib/ui/UiFixture.h"
#include "drawinglib/engine/KestFixture.h"

#include "drawinglib/application/views/controls/AlphaAppBarButton.h"
#include "drawinglib/application/views/controls/ColorAppBarButton.h"
#include "drawinglib/application/views/forms/PropertyPreviewForm.h"
#include "drawinglib/components/Sketch.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/TextField.h"
#include "support/Colours.h"
#include "support/ReferenceImages.h"

using namespace kestro;

namespace {
// The buttons' background. Where a circle has no fill, a centre sample shows this colour, so the
// tests use it to mean "nothing drawn here".
constexpr quint32 PILL = 0x333333;
// The ring's colour while a button is selected or pressed; otherwise the ring is white.
constexpr quint32 HIGHLIGHT = 0x12AF31;
} // namespace

class TestPropertyViews : public QObject {
    Q_OBJECT
    UiFixture f;
    KestFixture kest;

    // A 125-unit button at (100, 100) on a dark pill, built and added as the context bar does.
    template <typename T>
    std::shared_ptr<T> place(std::shared_ptr<T> button, bool showTips = false)
    {
        // Name, tip setting, background and size are all in place before buildView(), so the first
        // build already draws with them.
        button->setName(QStringLiteral("Color"));
        button->helpLabel = QStringLiteral("colour");
        button->showTips = showTips;
        button->backgroundColor = PILL;
        button->backgroundAlpha = 1;
        button->setSize(125, 125);
        button->setPosition(100, 100);
        button->buildView();
        f.root->addChild(button);
        return button;
    }
    // The source is moved into the button, which asks it again at a redraw; the name says which
    // entry of the answered record holds the colour.
    std::shared_ptr<ColorAppBarButton> colour(PropertyAppBarButton::ValuesSource source,
                                              const QString &name = QStringLiteral("color"))
    {
        return place(std::make_shared<ColorAppBarButton>(kest.editor, std::move(source), name));
    }
    std::shared_ptr<AlphaAppBarButton> opacity(PropertyAppBarButton::ValuesSource source,
                                               const QString &name = QStringLiteral("groupBackgroundAlpha"))
    {
        return place(std::make_shared<AlphaAppBarButton>(kest.editor, std::move(source), name));
    }
    // The circle's middle and the top of its ring, as the screen shows them.
    QColor centre() { return f.shot(300, 300).pixelColor(162, 162); }
    // The button's middle is at 100 + 62.5 = 162.5 and the circle is floor(125 / 2.6) = 48 wide,
    // so its top edge lies at 162.5 - 24 = 138.5. Row 138 therefore falls on the ring. A change to
    // the button's size or to the 2.6 moves this point.
    QColor ring() { return f.shot(300, 300).pixelColor(162, 100 + 38); }
    // The lambda holds its own Value, but copies of a record share their entries:
    // redrawOnPropertyChanged() changes its record after the buttons are built and expects them to
    // see it.
    static PropertyAppBarButton::ValuesSource map(const Value &values)
    {
        return [values] { return values; };
    }

private Q_SLOTS:
    // Text needs the fonts. When this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        f.setUp();
        // The defaults live in one shared instance and previewSample() overwrites some of
        // Sketch's, so they are loaded again before every test function and every data row.
        QVERIFY(ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL));
        kest.build(1);
    }
    void cleanup()
    {
        f.tearDown();
        // A fresh fixture takes the place of the used one, which also covers the test that has
        // already disposed of its editor.
        kest = KestFixture();
    }

    // The rows expect the text before the first "alpha", found in any letter case, to be kept with
    // "Color" added: "fillAlpha" gives "fillColor". With nothing before it, or no "alpha" at all,
    // the answer is plain "color".
    void alphaColourProperty_data()
    {
        QTest::addColumn<QString>("alpha");
        QTest::addColumn<QString>("colour");
        QTest::newRow("group background") << "groupBackgroundAlpha" << "groupBackgroundColor";
        QTest::newRow("background") << "backgroundAlpha" << "backgroundColor";
        QTest::newRow("bare") << "alpha" << "color";
        QTest::newRow("fill") << "fillAlpha" << "fillColor";
        // The capital B becomes small as well, while the inner capital of "groupBackgroundAlpha"
        // stays.
        QTest::newRow("any case") << "BackgroundALPHA" << "backgroundColor";
        // Cutting at the first match leaves nothing in front, so the second "Alpha" has no say.
        QTest::newRow("first of two") << "alphaAlpha" << "color";
        QTest::newRow("no alpha in it") << "opacity" << "color";
        QTest::newRow("empty") << "" << "color";
    }
    void alphaColourProperty()
    {
        QFETCH(QString, alpha);
        QFETCH(QString, colour);
        QCOMPARE(AlphaAppBarButton::colorPropertyFor(alpha), colour);
        // Without a fourth argument the constructor derives the colour's name by the same rule as
        // colorPropertyFor(); the button after it shows that a given name wins over the derived
        // one.
        AlphaAppBarButton derived(kest.editor, {}, alpha);
        QCOMPARE(derived.colorPropertyName(), colour);
        AlphaAppBarButton given(kest.editor, {}, alpha, QStringLiteral("lineColor"));
        QCOMPARE(given.colorPropertyName(), QStringLiteral("lineColor"));
    }

    // Each value is read twice, once as a colour and once as an opacity, because the two readers
    // accept different text.
    void reading_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<int>("colour"); // -1: none
        QTest::addColumn<double>("alpha");
        // As an opacity this number is far above 1 and is held to 1.
        QTest::newRow("number") << Value(0xFF0000) << 0xFF0000 << 1.0;
        // Hexadecimal text is a number to the stored data's rules: a full opacity.
        QTest::newRow("0x") << Value("0xFF0000") << 0xFF0000 << 1.0;
        QTest::newRow("0X") << Value("0X00ff00") << 0x00FF00 << 1.0;
        // The "#" form is a colour only. It is no number, so its opacity reads as 0 where the same
        // colour written with "0x" gives 1.
        QTest::newRow("#") << Value("#0000FF") << 0x0000FF << 0.0;
        QTest::newRow("decimal") << Value("16711680") << 0xFF0000 << 1.0;
        QTest::newRow("spaces") << Value(" #123456 ") << 0x123456 << 0.0;
        // A fraction is a good opacity but no colour.
        QTest::newRow("fraction") << Value("0.5") << -1 << 0.5;
        QTest::newRow("word") << Value("red") << -1 << 0.0;
        QTest::newRow("bad hex") << Value("#GG0000") << -1 << 0.0;
        QTest::newRow("empty") << Value("") << -1 << 0.0;
        QTest::newRow("none") << Value() << -1 << 0.0;
        // Below the range on both sides: no colour, and the opacity is held to 0.
        QTest::newRow("negative") << Value(-5) << -1 << 0.0;
        QTest::newRow("record") << Value::record() << -1 << 0.0;
    }
    void reading()
    {
        QFETCH(Value, value);
        QFETCH(int, colour);
        QFETCH(double, alpha);
        const std::optional<quint32> read = PropertyAppBarButton::readColour(value);
        // Whether there is a colour at all is settled first, so the value is compared only where
        // one exists.
        QCOMPARE(read.has_value(), colour >= 0);
        if (read)
            QCOMPARE(*read, quint32(colour));
        QCOMPARE(PropertyAppBarButton::readAlpha(value), alpha);
    }

    // What each button shows for what its source answers.
    void drawing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Value>("values");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("centre");
        QTest::addColumn<QColor>("ring");
        const QColor red(0xFF0000), pill(PILL), white(Qt::white), highlight(HIGHLIGHT);
        QTest::newRow("red") << "colour" << Value::record({{"color", "0xFF0000"}}) << false << red << white;
        QTest::newRow("red, selected") << "colour" << Value::record({{"color", 0xFF0000}}) << true << red << highlight;
        QTest::newRow("no values") << "colour" << Value() << false << pill << white;
        QTest::newRow("unreadable colour") << "colour" << Value::record({{"color", "red"}}) << false << pill << white;
        // Nothing of the red is left at opacity 0, yet the ring is still drawn. Compare the last
        // row, where the ring is missing too.
        QTest::newRow("opacity 0") << "opacity"
                                   << Value::record({{"groupBackgroundAlpha", "0"}, {"groupBackgroundColor", "0xFF0000"}})
                                   << false << pill << white;
        QTest::newRow("opacity 1") << "opacity"
                                   << Value::record({{"groupBackgroundAlpha", "1"}, {"groupBackgroundColor", "#FF0000"}})
                                   << false << red << white;
        // Half red over the pill: (0xFF + 0x33) / 2 = 0x99 for red, and 0x33 / 2, rounded up, =
        // 0x1A for green and blue.
        QTest::newRow("opacity half") << "opacity"
                                      << Value::record({{"groupBackgroundAlpha", 0.5}, {"groupBackgroundColor", 0xFF0000}})
                                      << true << QColor(0x99, 0x1A, 0x1A) << highlight;
        QTest::newRow("opacity not a number") << "opacity"
                                              << Value::record({{"groupBackgroundAlpha", "lots"},
                                                                {"groupBackgroundColor", "0xFF0000"}})
                                              << false << pill << white;
        // Without a record the opacity button draws neither fill nor ring, unlike the colour
        // button, which keeps its white ring.
        QTest::newRow("opacity, no values") << "opacity" << Value() << false << pill << pill;
    }
    void drawing()
    {
        QFETCH(QString, kind);
        QFETCH(Value, values);
        QFETCH(bool, selected);
        QFETCH(QColor, centre);
        QFETCH(QColor, ring);
        std::shared_ptr<PropertyAppBarButton> button;
        if (kind == QLatin1String("colour"))
            button = colour(map(values));
        else
            button = opacity(map(values));
        button->select(selected);
        // QFETCH has declared locals named centre and ring that hide the methods, hence this->.
        // The tolerance of 6 leaves room for rounding in blending and smoothed edges.
        QVERIFY2(Colours::near(this->centre(), centre, 6), qPrintable(this->centre().name()));
        QVERIFY2(Colours::near(this->ring(), ring, 6), qPrintable(this->ring().name()));
    }

    // Pressed, the ring takes the highlight colour; the release reports the
    // press once and the normal look comes back with the button's own delay.
    void pressedRing()
    {
        auto button = colour(map(Value::record({{"color", 0x0000FF}})));
        int selects = 0;
        button->addEventListener(QLatin1String(DisplayEvent::SELECT), [&](Event &) { ++selects; });
        f.press({162, 162});
        QVERIFY(Colours::near(ring(), QColor(HIGHLIGHT), 6));
        QVERIFY(Colours::near(centre(), QColor(0x0000FF), 6));
        f.release({162, 162});
        QCOMPARE(selects, 1);
        // The ring is checked again only after the button's delay has run out on the fixture's
        // clock; the fill stays blue throughout.
        f.clock->advance(AppButton::RELEASE_REDRAW_MS);
        QVERIFY(Colours::near(ring(), QColor(Qt::white), 6));
        QVERIFY(Colours::near(centre(), QColor(0x0000FF), 6));
    }

    // After a property drag ends, every button of the row shows the new value;
    // a removed button has stopped listening.
    void redrawOnPropertyChanged()
    {
        const Value live = Value::record({{"color", 0xFF0000}, {"alpha", "1"}});
        auto first = colour(map(live));
        // The name "alpha" gives the colour name "color", so both buttons read the same record and
        // one event has to refresh them both.
        auto second = place(std::make_shared<AlphaAppBarButton>(kest.editor, map(live), QStringLiteral("alpha")));
        second->setX(300);
        live.set(QStringLiteral("color"), QStringLiteral("0x00FF00"));
        live.set(QStringLiteral("alpha"), QStringLiteral("0"));
        // Changing the record alone redraws nothing; the new colour waits for the event.
        QVERIFY(Colours::near(centre(), QColor(0xFF0000), 6));
        kest.editor->dispatchEvent(EditorEvent(EditorEvent::PROPERTY_CHANGED));
        QVERIFY(Colours::near(centre(), QColor(0x00FF00), 6));
        // The second button stands at x = 300, so its middle is near 362. Its opacity is now 0,
        // which leaves the pill showing instead of green.
        QVERIFY(Colours::near(f.shot(500, 300).pixelColor(362, 162), QColor(PILL), 6));

        f.root->removeChild(first.get());
        f.root->removeChild(second.get());
        QVERIFY(!kest.editor->hasEventListener(EditorEvent::PROPERTY_CHANGED));
        // The test's own pointer keeps the removed button alive, so its drawing commands can be
        // counted. An equal count after the event shows that it did not redraw.
        const size_t drawn = first->graphics().commands().size();
        kest.editor->dispatchEvent(EditorEvent(EditorEvent::PROPERTY_CHANGED));
        QCOMPARE(first->graphics().commands().size(), drawn);

        // An editor that goes first leaves its buttons to go quietly.
        auto orphan = colour(map(live));
        // The editor goes while the button is still on the stage, so the button's removal must not
        // reach for it.
        kest.editor->dispose();
        kest.editor.reset();
        f.root->removeChild(orphan.get());
        orphan.reset();
    }

    // With its help label, the circle rises by an eighth of the height and the label sits just under it.
    void labelPlace()
    {
        auto button = place(std::make_shared<ColorAppBarButton>(kest.editor, map(Value::record({{"color", 1}})),
                                                                QStringLiteral("color")),
                            true);
        // c is 48. The plain circle starts at 62.5 - 24 = 38.5; with the label its top is 15.625
        // higher, at 22.875. The label's y is counted from the circle's unraised place: 38.5 + 48
        // - 7 = 79.5.
        const double c = std::floor(125 / 2.6);
        QCOMPARE(button->circleRect(), QRectF(62.5 - c / 2, 62.5 - 125 / 8.0 - c / 2, c, c));
        QCOMPARE(button->tipLabel()->y(), 62.5 - c / 2 + c - 7);
        // Selecting the button must not shift the label.
        button->select(true);
        QCOMPARE(button->tipLabel()->y(), 62.5 - c / 2 + c - 7);
        auto plain = colour(map(Value::record({{"color", 1}})));
        QCOMPARE(plain->circleRect(), QRectF(62.5 - c / 2, 62.5 - c / 2, c, c));
    }

    void buttonsPicture()
    {
        f.root->graphics().beginFill(0x000000, 1);
        f.root->graphics().drawRect(0, 0, 750, 300);
        f.root->graphics().endFill();
        // Icons that draw nothing, so that the swatches show whole.
        QImage clear(8, 8, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels until it is filled.
        clear.fill(Qt::transparent);
        Assets::Instance().setAsset(QStringLiteral("TestSwatchIcon"), Value(clear));
        Assets::Instance().setAsset(QStringLiteral("TestSwatchSelectedIcon"), Value(clear));
        const Value values = Value::record({{"color", "0xE0A458"}, {"backgroundColor", "#3D7EAA"}, {"backgroundAlpha", "0.5"}});
        auto a = place(std::make_shared<ColorAppBarButton>(kest.editor, map(values), QStringLiteral("color")), true);
        auto b = place(std::make_shared<AlphaAppBarButton>(kest.editor, map(values), QStringLiteral("backgroundAlpha")), true);
        auto c = colour(map(Value()));
        for (auto *button : {static_cast<AppButton *>(a.get()), static_cast<AppButton *>(b.get()), static_cast<AppButton *>(c.get())}) {
            // place() built the buttons under the name "Color". They are renamed to match the two
            // icons registered above and built again so that the new name counts.
            button->setName(QStringLiteral("TestSwatch"));
            button->buildView();
            button->setY(20);
        }
        // The buttons are 125 wide, so steps of 150 leave gaps of 25, and the last one ends at
        // 445, inside the 470-wide shot.
        a->setX(20);
        b->setX(170);
        c->setX(320);
        b->select(true);
        const QImage shot = f.shot(470, 170);
        const QImage reference =
            ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/drawinglib/views/data/property_buttons.png"));
        QVERIFY(!reference.isNull());
        // A few differing pixels are let through, since smoothed edges and text can vary slightly.
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 40);
    }

    // The preview keeps the place its owner gave it while the view slides its forms.
    void previewKeepsItsPlace_data()
    {
        QTest::addColumn<bool>("first");
        QTest::newRow("first form of the view") << true;
        QTest::newRow("a later form") << false;
    }
    void previewKeepsItsPlace()
    {
        QFETCH(bool, first);
        // A plain form goes in first, so that the preview is not the view's first form.
        if (!first)
            f.root->addForm(std::make_shared<Form>(f.app.get()));
        auto preview = std::make_shared<PropertyPreviewForm>(kest.editor.get(), QStringLiteral("Sketch"));
        preview->setSize(300, 300);
        preview->setX(225);
        preview->setY(400);
        f.root->addForm(preview, false);
        QCOMPARE(preview->x(), 225.0);
        // The place is read at once, after 200 ms and after 500 ms, so a slide that is still
        // running would show up as well as its end.
        f.clock->advance(200);
        QCOMPARE(preview->x(), 225.0);
        f.clock->advance(300);
        QCOMPARE(preview->x(), 225.0);
        QCOMPARE(preview->originalX(), 225.0);
        QCOMPARE(preview->componentWidth(), 300.0);
        f.root->removeForm(preview.get());
        f.clock->advance(300);
        QCOMPARE(preview->x(), 225.0);

        auto unplaced = std::make_shared<PropertyPreviewForm>(kest.editor.get(), QStringLiteral("Line"));
        // A zero does not settle the place. The first other value, 40, does, and the later 80 is
        // ignored.
        unplaced->setX(0);
        unplaced->setX(40);
        unplaced->setX(80);
        QCOMPARE(unplaced->x(), 40.0);
    }

    // The sample: half the panel, centred, at the canvas's zoom, with the kind's defaults.
    void previewSample()
    {
        // At zoom 2 the 300-unit panel is 300 / 2 = 150 units wide inside the group. The sample
        // takes half of that, 75, and is centred at (150 - 75) / 2 = 37.5. On the screen it covers
        // 150, half the panel.
        kest.view->scale = 2;
        auto preview = std::make_shared<PropertyPreviewForm>(kest.editor.get(), QStringLiteral("Sketch"));
        preview->setSize(300, 300);
        preview->setX(225);
        preview->setY(400);
        // Before its build there is no sample to redraw.
        preview->redraw();
        QVERIFY(!preview->previewComponent());
        QCOMPARE(preview->alpha(), 0.0);
        f.root->addForm(preview, false);
        auto group = preview->group();
        auto sample = std::dynamic_pointer_cast<Sketch>(preview->previewComponent());
        QVERIFY(group && sample);
        QCOMPARE(group->width(), 150.0);
        QCOMPARE(group->getComponent()->scaleX(), 2.0);
        QCOMPARE(sample->width(), 75.0);
        QCOMPARE(sample->height(), 75.0);
        QCOMPARE(sample->left(), 37.5);
        QCOMPARE(sample->top(), 37.5);
        QVERIFY(!sample->getProperty(QStringLiteral("points")).toString().isEmpty());
        QCOMPARE(sample->parent(), std::static_pointer_cast<Group>(group));
        // The preview is transparent until it is added; 6 ms later on the clock it is fully
        // opaque.
        f.clock->advance(6);
        QCOMPARE(preview->alpha(), 1.0);

        // Changed after the sample was built, so only redraw() can bring these values to it.
        ComponentDefaults::Instance().setDefaultProperty(QStringLiteral("Sketch"), QStringLiteral("color"), "0xFF0000");
        ComponentDefaults::Instance().setDefaultProperty(QStringLiteral("Sketch"), QStringLiteral("thickness"), "20");
        const int paints = sample->getComponent()->contentPaintCount();
        const QString points = sample->getProperty(QStringLiteral("points")).toString();
        f.shot(750, 1314);
        preview->redraw();
        // A redraw takes over the new colour and thickness but leaves the sample's points, size
        // and place as they were.
        QCOMPARE(sample->getProperty(QStringLiteral("points")).toString(), points);
        QCOMPARE(sample->getProperty(QStringLiteral("color")).toString(), QStringLiteral("0xFF0000"));
        QCOMPARE(sample->getProperty(QStringLiteral("thickness")).toString(), QStringLiteral("20"));
        QCOMPARE(sample->width(), 75.0);
        QCOMPARE(sample->left(), 37.5);
        const QImage shot = f.shot(750, 1314);
        QVERIFY(sample->getComponent()->contentPaintCount() > paints);
        // Looks for the new red inside the panel's own rectangle only, with a wide tolerance for
        // the smoothed edges of the line.
        QVERIFY(Colours::countNear(shot, QRect(225, 400, 300, 300), QColor(0xFF0000), 40) > 200);

        // Closed, it gives its drawings back to no one.
        const QString sampleId = sample->id();
        QVERIFY(Components::Instance().hasEntry(sampleId));
        f.root->removeChild(preview.get());
        // The test still holds the preview, the sample and the group, so the entries must go when
        // the panel leaves the stage, not when the objects are destroyed.
        QVERIFY(!Components::Instance().hasEntry(sampleId));
        QVERIFY(!Components::Instance().hasEntry(group->id()));
    }

    void previewOfAnUnknownKind()
    {
        // No component can be made for this kind. The panel still builds its group, and redraw()
        // has to cope with a missing sample.
        auto preview = std::make_shared<PropertyPreviewForm>(kest.editor.get(), QStringLiteral("Nothing"));
        preview->setSize(200, 200);
        f.root->addChild(preview);
        QVERIFY(preview->group());
        QVERIFY(!preview->previewComponent());
        preview->redraw();
    }
};

// The test class has Q_OBJECT in a source file, so the moc output is included below; without it
// the class's meta-object would be undefined at link time.
QTEST_MAIN(TestPropertyViews)
#include "tst_propertyviews.moc"
