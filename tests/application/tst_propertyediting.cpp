#include "ContextBarFixture.h"

#include "applib/application/views/controls/AppHSlider.h"
#include "applib/application/views/forms/TextEditorForm.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/skins/AppHSliderSkin.h"
#include "applib/application/views/skins/AppHSliderThumbSkin.h"
#include "applib/utilities/Helper.h"
#include "platform/display/TextField.h"
#include "drawinglib/application/views/controls/ColorPicker.h"
#include "drawinglib/application/views/forms/PropertyPreviewForm.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/components/Text.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/textentry/FakeTextInput.h"
#include "support/Colours.h"

using namespace kestro;

namespace {

// The kest of the context bar's tests whose rectangle R has a colour of
// its own in each frame.
void fillDiffering(const std::shared_ptr<Group> &canvas, int frame)
{
    ContextBarFixture::fillWithExtras(canvas, frame);
    static const double colours[] = {0x111111, 0x222222, 0x333333};
    canvas->getChildComponent(QStringLiteral("R"))->setProperty(QStringLiteral("color"), colours[frame % 3]);
}

} // namespace

class TestPropertyEditing : public QObject {
    Q_OBJECT
    ContextBarFixture c;
    int propertyChanged = 0;

    void open(int frames = 3)
    {
        c.openScreen(frames, &fillDiffering);
        c.editor->addEventListener(EditorEvent::PROPERTY_CHANGED, [this](Event &) { ++propertyChanged; });
    }
    std::shared_ptr<Component> rect(int frame) const { return c.find(frame, {QStringLiteral("R")}); }
    void selectR()
    {
        c.editor->select(rect(c.editor->frameNumber()));
        c.settle();
    }
    ColorPicker *picker() const
    {
        auto bar = c.bar()->propertyBar();
        for (const auto &child : bar ? bar->children() : std::vector<std::shared_ptr<DisplayObject>>{})
            if (auto *found = dynamic_cast<ColorPicker *>(child.get()))
                return found;
        return nullptr;
    }
    AppHSlider *slider() const
    {
        auto bar = c.bar()->propertyBar();
        for (const auto &child : bar ? bar->children() : std::vector<std::shared_ptr<DisplayObject>>{})
            if (auto *found = dynamic_cast<AppHSlider *>(child.get()))
                return found;
        return nullptr;
    }
    QPointF inBox(double fx, double fy) const
    {
        ColorPicker *p = picker();
        return p->colorBox()->localToGlobal(
            QPointF(fx * (p->bitmapData().width() - 1), fy * (p->bitmapData().height() - 1)));
    }
    // A drag over the spectrum from one point to another, through the stage.
    void dragColour(QPointF from, QPointF to)
    {
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        c.f.press(inBox(from.x(), from.y()));
        for (int i = 1; i <= 4; ++i)
            c.f.move(inBox(from.x() + (to.x() - from.x()) * i / 4, from.y() + (to.y() - from.y()) * i / 4));
        c.f.release(inBox(to.x(), to.y()));
    }
    QPointF thumb() const
    {
        auto *t = slider()->skin()->thumb();
        return t->localToGlobal(QPointF(t->componentWidth() / 2, t->componentHeight() / 2));
    }
    static FakeTextInput *field(const TextEditorForm &form) { return dynamic_cast<FakeTextInput *>(form.textArea()); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        c.setUp();
        propertyChanged = 0;
        Configuration::Instance().setProperty(QStringLiteral("Link"), QStringLiteral("true"));
    }
    void cleanup() { c.tearDown(); }

    // A colour or number button opens its control in a sub-bar above the bar,
    // under the pressed button in the stacking order; a second press closes
    // it; a press on another property opens that one instead.
    void subBars()
    {
        open();
        selectR();
        c.tapButton(QStringLiteral("color"));
        auto bar = c.bar()->propertyBar();
        QVERIFY(bar && bar->visible());
        QCOMPARE(bar->name(), QStringLiteral("color"));
        QVERIFY(bar->isSubBar());
        QCOMPARE(bar->componentHeight(), 1.1 * AppBar::subBarHeight);
        QCOMPARE(bar->y(), -bar->componentHeight() - 20);
        QCOMPARE(bar->x(), -c.bar()->x());
        QCOMPARE(c.bar()->getChildIndex(bar.get()) + 1, c.bar()->getChildIndex(c.button(QStringLiteral("color"))));
        QVERIFY(picker());
        QCOMPARE(picker()->value(), 0x111111u);
        QVERIFY(c.button(QStringLiteral("color"))->selected());

        c.tapButton(QStringLiteral("color"));
        QVERIFY(!bar->visible());
        QVERIFY(!c.button(QStringLiteral("color"))->selected());

        c.tapButton(QStringLiteral("color"));
        QVERIFY(c.bar()->propertyBar()->visible());
        c.tapButton(QStringLiteral("thickness"));
        QVERIFY(!bar->visible());
        QCOMPARE(c.bar()->propertyBar()->name(), QStringLiteral("thickness"));
        QVERIFY(c.bar()->propertyBar()->visible());
        QVERIFY(slider());
        QVERIFY(c.button(QStringLiteral("thickness"))->selected());
        QVERIFY(!c.button(QStringLiteral("color"))->selected());
        QVERIFY(c.editor->executionStack().empty());
    }

    // A Boolean press hides an open sub-bar, flips the value and records one entry.
    void booleanWithColourOpen()
    {
        open();
        auto text = std::make_shared<Text>();
        text->create();
        text->setProperty(QStringLiteral("text"), QStringLiteral("Hi"));
        text->setProperty(QStringLiteral("bold"), false);
        c.editor->addCommand(c.editor->componentCommand(QStringLiteral("ComponentAdd"), text, c.editor->currentGroup()));
        const size_t before = c.editor->executionStack().size();
        c.editor->select(text);
        c.settle();
        QCOMPARE(c.names(), (QStringList{"color", "size", "bold", "shadow", "text"}));
        QVERIFY(!c.button(QStringLiteral("bold"))->selected());
        c.tapButton(QStringLiteral("color"));
        QVERIFY(c.bar()->propertyBar()->visible());
        c.tapButton(QStringLiteral("bold"));
        QVERIFY(!c.bar()->propertyBar()->visible());
        QVERIFY(c.button(QStringLiteral("bold"))->selected());
        QVERIFY(Helper::toBoolean(c.editor->selected().front()->getProperty(QStringLiteral("bold"))));
        QCOMPARE(c.editor->executionStack().size(), before + 1);
        QCOMPARE(propertyChanged, 0);
    }

    // A drag over the spectrum records one entry, whose undo gives back the
    // colour from before, black included; the row's colour button follows.
    void colourDragRecordsOne()
    {
        open();
        rect(0)->setProperty(QStringLiteral("color"), 0, true);
        selectR();
        c.tapButton(QStringLiteral("color"));
        dragColour({0, 0.5}, {84.0 / 255, 0.5});
        QCOMPARE(c.editor->executionStack().size(), size_t(1));
        QCOMPARE(propertyChanged, 1);
        QVERIFY(Colours::near(QColor(rect(0)->getProperty(QStringLiteral("color")).toUInt()), QColor(0x00FF00), 8));
        // The kind's default follows the chosen colour.
        QCOMPARE(ComponentDefaults::Instance().getProperties(QStringLiteral("Rectangle")).get(QStringLiteral("color")),
                 rect(0)->getProperty(QStringLiteral("color")));
        c.editor->undo();
        QCOMPARE(rect(0)->getProperty(QStringLiteral("color")).toNumber(), 0.0);
    }

    // A linked drag changes the shown frame only while the finger moves; its
    // one entry carries the colour into the later frames, and its undo and
    // redo give every frame back exactly what it had.
    void linkedDragOverDifferingFrames()
    {
        open();
        selectR();
        c.tapButton(QStringLiteral("color"));
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        c.f.press(inBox(0, 0.5));
        c.f.move(inBox(0.2, 0.5));
        QCOMPARE(rect(1)->getProperty(QStringLiteral("color")).toNumber(), double(0x222222));
        QCOMPARE(rect(2)->getProperty(QStringLiteral("color")).toNumber(), double(0x333333));
        c.f.release(inBox(0.2, 0.5));
        const Value chosen = rect(0)->getProperty(QStringLiteral("color"));
        for (int frame : {1, 2})
            QCOMPARE(rect(frame)->getProperty(QStringLiteral("color")), chosen);
        QCOMPARE(c.editor->executionStack().size(), size_t(1));
        c.editor->undo();
        c.settle();
        const double before[] = {0x111111, 0x222222, 0x333333};
        for (int frame : {0, 1, 2})
            QCOMPARE(rect(frame)->getProperty(QStringLiteral("color")).toNumber(), before[frame]);
        c.editor->redo();
        c.settle();
        for (int frame : {0, 1, 2})
            QCOMPARE(rect(frame)->getProperty(QStringLiteral("color")), chosen);
    }

    // The slider's step-up positions: a range divided by the zoom, the thumb
    // at the root of the value's share, the value from the square of the
    // position; a 0..1 range in steps of 0.05.
    void stepUpSlider_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("sliderMax");
        QTest::addColumn<double>("thumb");
        QTest::addColumn<QString>("gesture"); // "unmoved" or "left end"
        QTest::addColumn<double>("applied");
        QTest::newRow("0-1000 at zoom 2, unmoved") << "thickness" << "0" << "1000" << 50.0 << 500.0 << 158.0
                                                  << "unmoved" << 49.0;
        QTest::newRow("0-1000 at zoom 2, left end") << "thickness" << "0" << "1000" << 50.0 << 500.0 << 158.0
                                                   << "left end" << 1.0;
        QTest::newRow("maximum 1") << "alpha" << "0" << "1" << 0.35 << 1.0 << 0.35 << "unmoved" << 0.35;
        QTest::newRow("range even about 0") << "thickness" << "-100" << "100" << -40.0 << 50.0 << 22.0 << "unmoved"
                                            << -40.0;
    }
    void stepUpSlider()
    {
        QFETCH(QString, property);
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(double, value);
        QFETCH(double, sliderMax);
        QFETCH(double, thumb);
        QFETCH(QString, gesture);
        QFETCH(double, applied);
        open();
        const Value record = ComponentDefaults::Instance().getPropertyInfo(QStringLiteral("Rectangle")).get(property);
        record.set(QStringLiteral("minimumValue"), minimum);
        record.set(QStringLiteral("maximumValue"), maximum);
        rect(0)->setProperty(property, value, true);
        selectR();
        c.editor->setCurrentScale(2);
        c.tapButton(property);
        AppHSlider *s = slider();
        QVERIFY(s);
        QCOMPARE(s->maximum(), sliderMax);
        QCOMPARE(s->stepSize(), sliderMax == 1 ? 0.05 : 1.0);
        QVERIFY(qAbs(s->value() - thumb) < 1e-9);
        QVERIFY(!s->showDataTip);
        if (gesture == QLatin1String("unmoved")) {
            c.f.press(this->thumb());
            c.f.release(this->thumb());
        } else {
            c.f.press(this->thumb());
            c.f.move(s->localToGlobal(QPointF(0, s->componentHeight() / 2)));
            c.f.release(s->localToGlobal(QPointF(0, s->componentHeight() / 2)));
        }
        QVERIFY(qAbs(rect(0)->getProperty(property).toNumber() - applied) < 1e-9);
        QCOMPARE(c.editor->executionStack().size(), size_t(1));
        c.editor->undo();
        QCOMPARE(rect(0)->getProperty(property).toNumber(), value);
    }

    // In canvas mode with a background picture, the first change of the
    // page's colour records the picture's removal as an entry of its own.
    void pageColourOverAPicture()
    {
        open();
        std::shared_ptr<Group> base = c.editor->baseGroup();
        auto picture = std::make_shared<Group>();
        picture->create();
        picture->setId(QStringLiteral("Template"));
        base->getProperties();
        base->addChildComponent(picture);
        const Value colourBefore = base->getProperty(QStringLiteral("groupBackgroundColor"));
        c.tapButton(QStringLiteral("groupBackgroundColor"));
        dragColour({0, 0.5}, {0.5, 0.5});
        QCOMPARE(c.editor->executionStack().size(), size_t(2));
        QVERIFY(!base->getChildComponent(QStringLiteral("Template")));
        QVERIFY(base->getProperty(QStringLiteral("groupBackgroundColor")) != colourBefore);
        c.editor->undo();
        c.settle();
        QCOMPARE(c.editor->baseGroup()->getProperty(QStringLiteral("groupBackgroundColor")), colourBefore);
        c.editor->undo();
        c.settle();
        QVERIFY(c.editor->baseGroup()->getChildComponent(QStringLiteral("Template")));
    }

    // With nothing selected, the sketch tool's colour becomes the default of
    // new sketches and of every kind with a colour; a sample shows while the
    // finger moves and fades after the release; the kind's fill follows the
    // dragged colour, but not one applied only at a release.
    // The sample stands in the screen's middle, also on a screen narrower
    // than the design.
    void previewCentred_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("the design") << 750.0 << 1314.0;
        QTest::newRow("a narrow window") << 540.0 << 960.0;
    }
    void previewCentred()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        c.tearDown();
        c.setUp(width, height);
        open();
        c.useTool(Tool::SKETCH_TOOL, QStringLiteral("Sketch"));
        c.settle();
        c.tapButton(QStringLiteral("color"));
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        c.f.press(inBox(0, 0.5));
        PropertyPreviewForm *preview = c.bar()->propertyPreviewForm();
        QVERIFY(preview);
        QCOMPARE(preview->localToGlobal(QPointF(preview->componentWidth() / 2, 0)).x(), width / 2);
        c.f.release(inBox(0, 0.5));
    }

    void sketchDefaults()
    {
        open();
        c.useTool(Tool::SKETCH_TOOL, QStringLiteral("Sketch"));
        c.settle();
        ComponentDefaults &defaults = ComponentDefaults::Instance();
        c.tapButton(QStringLiteral("color"));
        c.f.clock->advance(ColorPicker::RASTER_DELAY_MS);
        c.f.press(inBox(0, 0.5));
        QVERIFY(c.bar()->propertyPreviewForm());
        c.f.move(inBox(0.33, 0.5));
        PropertyPreviewForm *preview = c.bar()->propertyPreviewForm();
        QCOMPARE(preview->componentName(), QStringLiteral("Sketch"));
        const Value moving = defaults.getProperties(QStringLiteral("Sketch")).get(QStringLiteral("color"));
        QCOMPARE(preview->previewComponent()->getProperty(QStringLiteral("color")), moving);
        c.f.release(inBox(0.33, 0.5));
        const Value chosen = defaults.getProperties(QStringLiteral("Sketch")).get(QStringLiteral("color"));
        QVERIFY(Colours::near(QColor(chosen.toUInt()), QColor(0x00FF00), 10));
        QCOMPARE(defaults.getProperties(QStringLiteral("Line")).get(QStringLiteral("color")), chosen);
        // The fill of every kind that has one (a sketch has none of its own).
        QCOMPARE(defaults.getProperties(QStringLiteral("Rectangle")).get(QStringLiteral("backgroundColor")), chosen);
        QVERIFY(c.editor->executionStack().empty());
        QVERIFY(c.bar()->propertyPreviewForm());
        c.f.clock->advance(ContextAppBar::PREVIEW_PROPERTY_DELAY + 100);
        QVERIFY(!c.bar()->propertyPreviewForm());

        // An eyedropper tap: the colour only at the release, the fill left as it was.
        c.f.tap(picker()->colorPickerButton()->localToGlobal(QPointF(20, 20)));
        QVERIFY(picker()->isDropperRunning());
        c.f.tap(c.onStage(c.find({QStringLiteral("B")})));
        const Value picked = defaults.getProperties(QStringLiteral("Sketch")).get(QStringLiteral("color"));
        QVERIFY(Colours::near(QColor(picked.toUInt()), QColor(0x48B25A), 4));
        QCOMPARE(defaults.getProperties(QStringLiteral("Rectangle")).get(QStringLiteral("backgroundColor")), chosen);
    }

    // The text entry of a text: a new one closed with Close is removed again;
    // closed with Go it keeps the typed text; an existing one takes the typed
    // text whichever way it closes.
    void textEntry_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("byGo");
        QTest::addColumn<bool>("kept");
        QTest::newRow("new, Close") << true << false << false;
        QTest::newRow("new, Go") << true << true << true;
        QTest::newRow("existing, Close") << false << false << true;
    }
    void textEntry()
    {
        QFETCH(bool, isNew);
        QFETCH(bool, byGo);
        QFETCH(bool, kept);
        open();
        // As the editor screen does with a placed text: the selector, the
        // text selected, then the mark and the entry asked for at once.
        c.useTool(Tool::TEXT_TOOL);
        std::shared_ptr<Component> text;
        for (const auto &child : c.canvasOf(0)->getChildComponents())
            if (child->classDisplayName() == QLatin1String("Text"))
                text = child;
        QVERIFY(text);
        c.useTool(Tool::SELECTOR_TOOL);
        c.editor->select(text);
        if (isNew)
            text->setProperty(QStringLiteral("new"), true);
        c.bar()->openProperty(QStringLiteral("text"));
        QVERIFY(!c.bar()->textEditor());
        QVERIFY(c.bar()->isOpenPropertyPending());
        c.settle();
        TextEditorForm *form = c.bar()->textEditor();
        QVERIFY(form);
        QVERIFY(!c.bar()->isOpenPropertyPending());
        c.f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        field(*form)->simulateTyping(QStringLiteral("  Hello there "));
        const size_t entries = c.editor->executionStack().size();
        DisplayObject *closer = byGo ? static_cast<DisplayObject *>(form->goButton()) : form->closeButton();
        c.f.tap(closer->getBounds(nullptr).center());
        c.settle();
        const bool present = c.find({text->id()}) != nullptr;
        QCOMPARE(present, kept);
        if (kept) {
            QCOMPARE(c.find({text->id()})->getProperty(QStringLiteral("text")).toString(), QStringLiteral("Hello there"));
            QVERIFY(c.find({text->id()})->getProperty(QStringLiteral("new")).isUndefined());
        } else {
            QVERIFY(c.editor->selected().empty());
        }
        QCOMPARE(c.editor->executionStack().size(), entries + 1);
    }

    // openProperty gives up when the selection it was asked for changes, after
    // about two seconds, and when the bar goes.
    void openPropertyGivesUp_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("selection changes") << "selection";
        QTest::newRow("never offered") << "time";
        QTest::newRow("editor closed") << "closed";
    }
    void openPropertyGivesUp()
    {
        QFETCH(QString, ending);
        open();
        selectR();
        c.bar()->openProperty(QStringLiteral("text"));
        QVERIFY(c.bar()->isOpenPropertyPending());
        std::weak_ptr<ContextAppBar> bar = c.bar();
        if (ending == QLatin1String("selection")) {
            c.editor->clearSelection();
            c.f.clock->advance(ContextAppBar::OPEN_PROPERTY_RETRY_MS + 1);
        } else if (ending == QLatin1String("time")) {
            c.f.clock->advance(ContextAppBar::OPEN_PROPERTY_LIMIT_MS - 100);
            QVERIFY(c.bar()->isOpenPropertyPending());
            c.f.clock->advance(200);
        } else {
            c.editor->dispose();
            c.view.reset();
            c.editor.reset();
            c.f.clock->advance(3000);
            QVERIFY(bar.expired() || !bar.lock()->isOpenPropertyPending());
            return;
        }
        QVERIFY(!c.bar()->isOpenPropertyPending());
        QVERIFY(!c.bar()->textEditor());
    }

    // The picture chooser of the page: "Camera" and "Library", titled "Background".
    void pictureChooser()
    {
        open();
        c.tapButton(QStringLiteral("Library"));
        SelectView *chooser = c.bar()->mediaSelectView();
        QVERIFY(chooser);
        QCOMPARE(chooser->titleLabel()->text(), QStringLiteral("Background"));
        QCOMPARE(int(chooser->buttons().size()), 2);
        QVERIFY(chooser->findButton(QStringLiteral("Camera")) && chooser->findButton(QStringLiteral("Library")));
    }

    // The editor closed while a preview fades or an entry is awaited leaves nothing behind.
    void closedWhilePending_data()
    {
        QTest::addColumn<int>("after"); // ms after the release
        for (int ms : {0, 100, 150, 155, 170})
            QTest::addRow("%d ms after the release", ms) << ms;
    }
    void closedWhilePending()
    {
        QFETCH(int, after);
        open();
        c.useTool(Tool::SKETCH_TOOL, QStringLiteral("Line"));
        c.settle();
        c.tapButton(QStringLiteral("thickness"));
        c.f.press(thumb());
        c.f.move(thumb() + QPointF(40, 0));
        c.f.release(thumb());
        c.f.clock->advance(after);
        c.bar()->openProperty(QStringLiteral("text"));
        c.editor->dispose();
        c.view.reset();
        c.editor.reset();
        c.f.clock->advance(2000);
    }

    // The editor closed while the eyedropper's picture lies in the bar and a finger is on it.
    void closedWithEyedropperRunning()
    {
        open();
        selectR();
        c.tapButton(QStringLiteral("color"));
        c.f.tap(picker()->colorPickerButton()->localToGlobal(QPointF(20, 20)));
        QVERIFY(picker()->isDropperRunning());
        const QPointF onB = c.onStage(c.find({QStringLiteral("B")}));
        c.f.press(onB);
        c.editor->dispose();
        c.view.reset();
        c.editor.reset();
        c.f.move(onB + QPointF(10, 10));
        c.f.release(onB + QPointF(10, 10));
        c.f.clock->advance(2000);
    }

    void picture()
    {
        open();
        selectR();
        c.tapButton(QStringLiteral("thickness"));
        compareScreen(c.f, QStringLiteral("context-slider.png"), QStringLiteral("context_slider.png"),
                      QStringLiteral("application/data/"));
    }
};

QTEST_MAIN(TestPropertyEditing)
#include "tst_propertyediting.moc"
