#include "EditorScreenFixture.h"

#include "ShapeCatalogue.h"
#include "application/views/forms/ShapeForm.h"
#include "applib/application/views/lists/MobileList.h"
#include "drawinglib/application/views/itemrenderers/ShapeTileItemRenderer.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Shapes.h"
#include "applib/managers/Service.h"
#include "managers/KestroService.h"
#include "support/NetworkClock.h"
#include "support/TestHttpServer.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/forms/TextEditorForm.h"
#include "applib/managers/Configuration.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/views/forms/CropForm.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/components/Text.h"
#include "drawinglib/tools/Tool.h"
#include "platform/dialogs/FakeFilePicker.h"
#include "platform/display/Shape.h"
#include "platform/display/TextField.h"
#include "platform/media/FakeCameraCapture.h"
#include "platform/media/FakePermissions.h"
#include "platform/media/FakePhotoLibrary.h"

#include <QBuffer>
#include <QImage>

using namespace kestro;

namespace {

std::vector<std::shared_ptr<Text>> textsIn(const std::shared_ptr<Group> &group)
{
    std::vector<std::shared_ptr<Text>> texts;
    for (const auto &child : group->getChildComponents())
        if (auto text = std::dynamic_pointer_cast<Text>(child))
            texts.push_back(text);
    return texts;
}

std::vector<std::shared_ptr<ShapeComponent>> shapesIn(const std::shared_ptr<Group> &group)
{
    std::vector<std::shared_ptr<ShapeComponent>> shapes;
    for (const auto &child : group->getChildComponents())
        if (auto shape = std::dynamic_pointer_cast<ShapeComponent>(child))
            shapes.push_back(shape);
    return shapes;
}

QByteArray shapePath(const QString &name)
{
    return "/api/shapes/" + name.toUtf8() + "/content";
}

QByteArray pngBytes()
{
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestEditorScreen : public QObject {
    Q_OBJECT

    EditorScreenFixture s;
    std::unique_ptr<TestHttpServer> server;

    // The local server's own premade shapes on the recording server, each
    // shape's document that much later.
    void serveShapes(int delayMs)
    {
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        server->setReply("/api/packages/1/shapes",
                         TestHttpServer::Reply::json(ShapeCatalogue::list(QStringLiteral("1")).body));
        for (const QString &name : ShapeCatalogue::names()) {
            auto reply = TestHttpServer::Reply::json(ShapeCatalogue::document(name).body);
            reply.delayMs = delayMs;
            server->setReply(shapePath(name), reply);
        }
        Configuration::Instance().setProperty(QStringLiteral("ServiceURL"), server->url(QStringLiteral("/api")));
        KestroService::Instance();
    }
    bool waitFor(const std::function<bool()> &condition)
    {
        return test::NetworkClock::runUntil(*s.c.f.clock, condition, 10000);
    }
    bool waitForTiles(const ShapeForm &picker)
    {
        return waitFor([&picker] {
            MobileList *list = picker.shapeList();
            if (!list || !list->content()->visible() || list->rowCount() == 0)
                return false;
            for (int i = 0; i < list->rowCount(); ++i) {
                auto *tile = dynamic_cast<ShapeTileItemRenderer *>(list->getItemRendererAt(i));
                if (!tile || !tile->shape())
                    return false;
            }
            return true;
        });
    }
    static QString rowName(const ShapeForm &picker, int row)
    {
        return picker.shapeList()->dataProvider().at(row).get(QStringLiteral("name")).toString();
    }

private Q_SLOTS:
    void init() { s.setUp(); }
    void cleanup()
    {
        s.tearDown();
        server.reset();
    }

    // ---- the screen and its bars -----------------------------------------------------

    // The three bars in their places, in the order edit, context, frames,
    // below the history buttons; the edit bar wider than the screen with
    // its overflow mark on the right.
    void barsInTheirPlaces()
    {
        s.openSettled();
        // The context bar's first row has slid in.
        s.c.f.clock->advance(1000);
        KestroEditorView *screen = s.screen();
        EditAppBar *edit = s.bar();
        AppBar *context = screen->contextAppBar().get();
        AppBar *frames = screen->frameAppBar().get();
        QVERIFY(edit && context && frames);
        QCOMPARE(edit->y(), 40.0);
        QCOMPARE(edit->componentHeight(), 144.0);
        QCOMPARE(edit->componentWidth(), 897.0);
        QCOMPARE(context->y(), 1314.0 - 133 - 142);
        QCOMPARE(context->componentHeight(), 142.0);
        QCOMPARE(context->componentWidth(), 750.0);
        QCOMPARE(frames->y(), 1314.0 - 94);
        QCOMPARE(frames->componentHeight(), 94.0);
        QCOMPARE(frames->componentWidth(), 750.0);
        QVERIFY(screen->getChildIndex(edit) < screen->getChildIndex(context));
        QVERIFY(screen->getChildIndex(context) < screen->getChildIndex(frames));
        QVERIFY(screen->getChildIndex(frames) < screen->getChildIndex(screen->undoButton()));
        QCOMPARE(EditorView::lastEditAppBar().get(), edit);
        QCOMPARE(EditorView::lastContextAppBar().get(), context);

        QStringList names;
        QList<double> xs;
        for (const auto &b : edit->buttonGroup()) {
            names << b->name();
            xs << b->x();
            QCOMPARE(b->componentWidth(), 125.0);
            QCOMPARE(b->y(), (144.0 - 125) / 2);
            QVERIFY(b->selectable);
            QVERIFY(!b->tipLabel());
        }
        QCOMPARE(names, (QStringList{"Menu", "Selector", "Sketch", "Text", "Media", "Group"}));
        QCOMPARE(xs, (QList<double>{21, 167, 313, 459, 605, 751}));
        QVERIFY(edit->rightEllipses() && edit->rightEllipses()->visible());
        QVERIFY(!edit->leftEllipses()->visible());
        // The kest opens on the selector.
        QCOMPARE(s.selectedButtons(), QStringList{"Selector"});
    }

    // Six buttons on a 750 screen: the bar slides under the finger and snaps
    // to a slot, showing Group and the left overflow mark, and re-syncs after.
    void barSlidesToGroup()
    {
        s.openSettled();
        EditAppBar *edit = s.bar();
        s.c.f.press(QPointF(700, 112));
        for (int x = 690; x >= 500; x -= 10)
            s.c.f.move(QPointF(x, 112));
        s.c.f.release(QPointF(500, 112));
        QCOMPARE(edit->x(), 750.0 - 897);
        QVERIFY(edit->leftEllipses()->visible());
        QCOMPARE(s.selectedButtons(), QStringList{"Selector"});
        s.tapButton(QStringLiteral("Group"));
        QCOMPARE(s.toolName(), Tool::GROUP_TOOL);
    }

    // A screen on the small phone: the buttons 10 larger, the slots as the gap gives them.
    void barOnASmallScreen()
    {
        s.tearDown();
        s.setUp(640, 1136);
        s.openSettled();
        const Configuration &config = Configuration::Instance();
        const double side = config.appButtonHeight();
        const double gap = config.nativeAppBarPadding();
        EditAppBar *edit = s.bar();
        for (int n = 0; n < 6; ++n) {
            const auto &b = edit->buttonGroup()[size_t(n)];
            QCOMPARE(b->x(), n * side + gap * (n + 1));
            QCOMPARE(b->componentWidth(), side + 10);
        }
        QCOMPARE(edit->componentWidth(), 6 * side + 7 * gap);
    }

    // Disposed with the editor: the bars leave, the class-wide accessors read
    // empty, the editor's events reach none of them.
    void disposedWithTheEditor()
    {
        s.openSettled();
        const std::weak_ptr<AppBar> edit = s.screen()->editAppBar();
        s.close();
        QVERIFY(!EditorView::lastEditAppBar());
        QVERIFY(!EditorView::lastContextAppBar());
        if (auto bar = edit.lock())
            QVERIFY(!bar->parent() || bar->parent() == s.screen());
        // The engine's events after the close change nothing and touch nothing gone.
        EditorEvent select(EditorEvent::TOOL_SELECT, nullptr, Tool::SKETCH_TOOL);
        s.editor->dispatchEvent(select);
        s.c.f.clock->advance(1000);
    }

    // ---- tools ---------------------------------------------------------------------

    // A tap on a tool button switches the engine's tool; on Menu, Sketch or
    // Media it opens the chooser; afterwards only the active tool's button
    // shows selected.
    void toolButtons_data()
    {
        QTest::addColumn<QString>("tapped");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("chooser");
        QTest::newRow("Selector") << "Selector" << Tool::SELECTOR_TOOL << QString();
        QTest::newRow("Group") << "Group" << Tool::GROUP_TOOL << QString();
        QTest::newRow("Menu") << "Menu" << Tool::GROUP_TOOL << "Menu";
        QTest::newRow("Sketch") << "Sketch" << Tool::GROUP_TOOL << "Sketch";
        QTest::newRow("Media") << "Media" << Tool::GROUP_TOOL << "Media";
    }
    void toolButtons()
    {
        QFETCH(QString, tapped);
        QFETCH(QString, tool);
        QFETCH(QString, chooser);
        s.openSettled();
        if (!chooser.isEmpty())
            s.editor->setTool(s.editor->makeTool(Tool::GROUP_TOOL));
        s.tapButton(tapped);
        QCOMPARE(s.toolName(), tool);
        QCOMPARE(s.selectedButtons(), QStringList{tool == Tool::GROUP_TOOL ? "Group" : tapped});
        const std::shared_ptr<SelectView> opened = tapped == "Menu"     ? s.bar()->menuSelectView()
                                                   : tapped == "Sketch" ? s.bar()->sketchSelectView()
                                                   : tapped == "Media"  ? s.bar()->mediaSelectView()
                                                                        : nullptr;
        QCOMPARE(bool(opened), !chooser.isEmpty());
        if (opened) {
            QCOMPARE(opened->parent(), s.screen());
            QCOMPARE(opened->titleLabel()->text(), chooser);
        }
    }

    // A press and release on the canvas re-syncs the look and acts on no button.
    void canvasPressActsOnNoButton()
    {
        s.openSettled();
        s.editor->setTool(s.editor->makeTool(Tool::GROUP_TOOL));
        s.button(QStringLiteral("Media"))->select(true);
        s.c.f.press(QPointF(300, 600));
        s.c.f.release(QPointF(300, 600));
        QCOMPARE(s.toolName(), Tool::GROUP_TOOL);
        QCOMPARE(s.selectedButtons(), QStringList{"Group"});
        QVERIFY(!s.bar()->mediaSelectView());
    }

    // Each kind of the Sketch chooser reaches the engine's tool and the
    // button's pictures; a stroke on the canvas then draws that kind.
    void sketchKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fromSketch");
        for (const char *kind : {"Rectangle", "Circle", "Line", "Sketch", "Arrow", "SketchFill"}) {
            QTest::addRow("%s from the selector", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s from the sketch tool", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void sketchKinds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fromSketch);
        s.openSettled();
        if (fromSketch) {
            s.editor->setCurrentSubToolName(QStringLiteral("Line"));
            s.editor->setTool(s.editor->makeTool(Tool::SKETCH_TOOL));
        }
        QStringList toolEvents;
        s.editor->addEventListener(EditorEvent::TOOL_SELECT,
                                   [&toolEvents](Event &e) { toolEvents << static_cast<EditorEvent &>(e).toolName; });
        s.tapButton(QStringLiteral("Sketch"));
        // The chooser shows the current kind while the sketch tool is active.
        const auto chooser = s.bar()->sketchSelectView();
        QVERIFY(chooser);
        for (const auto &entry : chooser->buttons())
            QCOMPARE(entry->selected(), fromSketch && entry->name() == QLatin1String("Line"));
        s.choose(chooser, kind);
        QCOMPARE(s.toolName(), Tool::SKETCH_TOOL);
        QCOMPARE(s.editor->currentSubToolName(), kind);
        QCOMPARE(s.editor->currentTool()->currentSubToolName(), kind);
        QVERIFY(toolEvents.contains(kind + QStringLiteral("Tool")));
        AppButton *sketch = s.button(QStringLiteral("Sketch"));
        QCOMPARE(sketch->iconAssetID().toLower(), (kind + QStringLiteral("Icon")).toLower());
        QCOMPARE(sketch->iconSelectedAssetID().toLower(), (kind + QStringLiteral("SelectedIcon")).toLower());
        QCOMPARE(s.selectedButtons(), QStringList{"Sketch"});

        // A stroke over the page draws one recorded thing of that kind; the bar stays on the sketch tool.
        const size_t entries = s.editor->executionStack().size();
        s.c.f.press(QPointF(250, 700));
        for (int i = 1; i <= 10; ++i) {
            s.c.f.clock->advance(16);
            s.c.f.move(QPointF(250 + 15 * i, 700 + 12 * i));
        }
        s.c.f.release(QPointF(400, 820));
        s.c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(s.editor->executionStack().size(), entries + 1);
        QCOMPARE(s.toolName(), Tool::SKETCH_TOOL);
        QCOMPARE(s.selectedButtons(), QStringList{"Sketch"});

        // Back to the selector: the button keeps the last kind's pictures, not selected.
        s.tapButton(QStringLiteral("Selector"));
        QCOMPARE(s.toolName(), Tool::SELECTOR_TOOL);
        QCOMPARE(sketch->iconAssetID().toLower(), (kind + QStringLiteral("Icon")).toLower());
        QVERIFY(!sketch->selected());
    }

    // A chooser closed without a choice leaves the tool as it was.
    void chooserClosedWithoutAChoice_data()
    {
        QTest::addColumn<QString>("tapped");
        QTest::newRow("Sketch") << "Sketch";
        QTest::newRow("Media") << "Media";
        QTest::newRow("Menu") << "Menu";
    }
    void chooserClosedWithoutAChoice()
    {
        QFETCH(QString, tapped);
        s.openSettled();
        s.editor->setTool(s.editor->makeTool(Tool::GROUP_TOOL));
        s.tapButton(tapped);
        s.c.f.clock->advance(50);
        // Below every row of buttons.
        s.c.f.tap(QPointF(375, 1250));
        s.c.f.clock->advance(500);
        QCOMPARE(s.toolName(), Tool::GROUP_TOOL);
        QCOMPARE(s.selectedButtons(), QStringList{"Group"});
        QCOMPARE(s.cancels, 0);
        QVERIFY(s.editor->saving() == nullptr);
    }

    // ---- a new text ------------------------------------------------------------------

    // "Text" places a text; the screen freezes, switches to the selector with
    // the text selected, and 350 ms later marks it new and takes its overlay
    // off the edited group; each tap places one more.
    void newText()
    {
        s.openSettled();
        const auto canvas = s.editor->currentGroup();
        s.tapButton(QStringLiteral("Text"));
        auto texts = textsIn(canvas);
        QCOMPARE(texts.size(), size_t(1));
        const auto text = texts.front();
        QCOMPARE(s.toolName(), Tool::SELECTOR_TOOL);
        QCOMPARE(s.selectedButtons(), QStringList{"Selector"});
        QCOMPARE(s.editor->selected().size(), size_t(1));
        QCOMPARE(s.editor->selected().front(), std::static_pointer_cast<Component>(text));
        KestroEditorView *screen = s.screen();
        QVERIFY(screen->frozenScreen());
        QCOMPARE(screen->frozenScreen()->parent(), screen);
        QCOMPARE(screen->getChildIndex(screen->frozenScreen()), int(screen->numChildren()) - 1);
        QVERIFY(text->getProperty(KestroEditorView::NEW_PROPERTY).isNullish());

        // Whatever the zoom and the selection change meanwhile, the screen shows what it showed at the tap.
        const QImage atTap = s.c.f.shot(750, 1314);
        s.c.f.clock->advance(KestroEditorView::NEW_TEXT_MS - 1);
        QVERIFY(screen->frozenScreen());
        QCOMPARE(s.c.f.shot(750, 1314), atTap);
        s.c.f.clock->advance(1);
        QVERIFY(!screen->frozenScreen());
        QVERIFY(text->getProperty(KestroEditorView::NEW_PROPERTY).toBool());
        QVERIFY(s.c.f.shot(750, 1314) != atTap);
        // The context bar opens the text's entry once its row offers the property.
        ContextAppBar *context = screen->contextAppBar().get();
        QVERIFY(context->textEditor() || context->isOpenPropertyPending());
        s.c.f.clock->advance(ContextAppBar::OPEN_PROPERTY_LIMIT_MS);
        QVERIFY(context->textEditor());
        QVERIFY(!context->isOpenPropertyPending());
        if (auto overlay = screen->getOverlay(text))
            QVERIFY(overlay->parent() != canvas->displayObject().get());

        // The entry confirmed, with the text still selected, a tap places one more.
        s.c.f.clock->advance(1000);
        s.c.f.tap(EditorScreenFixture::centreOf(*context->textEditor()->goButton()));
        s.c.f.clock->advance(1000);
        QVERIFY(!context->textEditor());
        const size_t placed = textsIn(canvas).size();
        s.tapButton(QStringLiteral("Text"));
        QCOMPARE(textsIn(canvas).size(), placed + 1);
        s.c.f.clock->advance(KestroEditorView::NEW_TEXT_MS);
        QVERIFY(!screen->frozenScreen());
    }

    // Another kind of new component leaves the screen as it is.
    void otherNewComponentChangesNothing()
    {
        s.openSettled();
        s.editor->setTool(s.editor->makeTool(Tool::GROUP_TOOL));
        EditorEvent created(EditorEvent::COMPONENT_CREATE, s.c.find({"B"}));
        s.editor->dispatchEvent(created);
        QVERIFY(!s.screen()->frozenScreen());
        QVERIFY(!s.screen()->isNewTextPending());
        QCOMPARE(s.toolName(), Tool::GROUP_TOOL);
    }

    // ---- pictures ------------------------------------------------------------------

    // "Camera" and "Library" switch to the selector and start the import: the
    // picture that comes goes into the crop form titled for it.
    void pictureSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("camera") << "Camera";
        QTest::newRow("library") << "Library";
    }
    void pictureSources()
    {
        QFETCH(QString, kind);
        auto *camera = static_cast<FakeCameraCapture *>(&CameraCapture::install(std::make_unique<FakeCameraCapture>()));
        auto *picker = static_cast<FakeFilePicker *>(&FilePicker::install(std::make_unique<FakeFilePicker>()));
        auto *library = static_cast<FakePhotoLibrary *>(&PhotoLibrary::install(std::make_unique<FakePhotoLibrary>()));
        auto *permissions = static_cast<FakePermissions *>(&Permissions::install(std::make_unique<FakePermissions>()));
        permissions->granted = true;
        library->supported = false;
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("photo.png"));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(pngBytes());
        }
        s.openSettled();
        s.editor->setTool(s.editor->makeTool(Tool::GROUP_TOOL));
        s.tapButton(QStringLiteral("Media"));
        s.choose(s.bar()->mediaSelectView(), kind);
        QCOMPARE(s.toolName(), Tool::SELECTOR_TOOL);
        if (kind == QLatin1String("Camera")) {
            QCOMPARE(camera->launches, 1);
            camera->deliver(pngBytes());
        } else {
            QCOMPARE(picker->opens, 1);
            picker->choose(path);
        }
        auto form = std::dynamic_pointer_cast<CropForm>(s.editor->cropForm());
        QVERIFY(form);
        QCOMPARE(form->title(), QStringLiteral("Crop Image"));
    }

    // ---- premade shapes ------------------------------------------------------------------

    // "Shapes" switches to the selector and opens the picker of package 1 on
    // the root; a tapped tile closes it, and the shape fetched from the
    // server lands in the edited group, selected, as one history entry. The
    // picker's later answers are not heard.
    void premadeShape()
    {
        serveShapes(0);
        s.openSettled();
        s.editor->setTool(s.editor->makeTool(Tool::GROUP_TOOL));
        s.tapButton(QStringLiteral("Media"));
        s.choose(s.bar()->mediaSelectView(), QStringLiteral("Shapes"));
        QCOMPARE(s.toolName(), Tool::SELECTOR_TOOL);
        const auto picker = s.bar()->shapeForm();
        QVERIFY(picker);
        QCOMPARE(picker->packageID(), QStringLiteral("1"));
        QCOMPARE(picker->packageName(), QStringLiteral("Shapes"));
        QCOMPARE(picker->parent(), static_cast<DisplayObjectContainer *>(s.c.f.root.get()));
        QVERIFY(waitForTiles(*picker));
        const QString name = rowName(*picker, 2);
        const size_t entries = s.editor->executionStack().size();
        const auto canvas = s.editor->currentGroup();
        s.c.f.tap(EditorScreenFixture::centreOf(*picker->shapeList()->getItemRendererAt(2)));
        QVERIFY(waitFor([&] { return !shapesIn(canvas).empty(); }));
        QCOMPARE(shapesIn(canvas).size(), size_t(1));
        const auto shape = shapesIn(canvas).front();
        QCOMPARE(shape->shapeName(), name);
        QCOMPARE(s.editor->executionStack().size(), entries + 1);
        QCOMPARE(s.editor->selected().size(), size_t(1));
        QCOMPARE(s.editor->selected().front(), std::static_pointer_cast<Component>(shape));
        QCOMPARE(s.toolName(), Tool::SELECTOR_TOOL);
        QVERIFY(s.bar()->shapeName().isEmpty());
        // The picker leaves; a later answer of it adds nothing.
        QVERIFY(waitFor([&] { return !picker->parent(); }));
        picker->chooseShape(name);
        s.c.f.clock->advance(500);
        QCOMPARE(shapesIn(canvas).size(), size_t(1));
    }

    // A shape whose answer comes after the kest was left, or after the bar
    // went, is dropped: nothing is added to the left kest, nothing gone is
    // touched. The shapes' documents are held back until the test answers.
    void lateShapeDropped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("staying: the late shape lands") << "stay";
        QTest::newRow("Exit, the editor not yet closed") << "exit";
        QTest::newRow("Exit, the editor closed") << "exit and close";
        QTest::newRow("Exit, the editor closed and dropped") << "exit and close and drop";
        QTest::newRow("editor closed") << "close";
    }
    void lateShapeDropped()
    {
        QFETCH(QString, how);
        QList<std::pair<QString, Value>> held;
        Service::Instance().addService(Shapes::GET_OPERATION, Value::function([&held](const ValueList &a) {
            held.append({a.at(0).toString(), a.at(1)});
            return Value();
        }));
        serveShapes(0);
        s.openSettled();
        s.tapButton(QStringLiteral("Media"));
        s.choose(s.bar()->mediaSelectView(), QStringLiteral("Shapes"));
        const auto picker = s.bar()->shapeForm();
        QVERIFY(picker && waitFor([&] { return picker->shapeList() && picker->shapeList()->rowCount() > 0; }));
        const QString name = rowName(*picker, 0);
        const auto canvas = s.editor->currentGroup();
        const qsizetype tiles = held.size();
        picker->chooseShape(name);
        QCOMPARE(s.bar()->shapeName(), name);
        QCOMPARE(held.size(), tiles + 1);
        // The picker slides away.
        s.c.f.clock->advance(600);
        QVERIFY(!picker->parent());
        if (how.startsWith(QLatin1String("exit"))) {
            s.bar()->showMenuView();
            s.choose(s.bar()->menuSelectView(), QStringLiteral("Exit"));
            QCOMPARE(s.cancels, 1);
            QVERIFY(s.bar()->shapeName().isEmpty());
        }
        if (how.contains(QLatin1String("close")))
            s.close();
        if (how.endsWith(QLatin1String("drop"))) {
            s.editor.reset();
            s.c.editor.reset();
            s.c.view.reset();
            s.c.main->removeChildren();
        }
        // The bar's own request is answered last.
        held.back().second(Value::record({{QStringLiteral("shape"), QString::fromUtf8(ShapeCatalogue::document(name).body)}}));
        s.c.f.clock->advance(1000);
        QCOMPARE(shapesIn(canvas).size(), size_t(how == QLatin1String("stay") ? 1 : 0));
        if (s.editor)
            QCOMPARE(s.editor->executionStack().size(), size_t(how == QLatin1String("stay") ? 1 : 0));
    }

    // ---- leaving and saving ------------------------------------------------------------

    // "Exit" leaves at once with nothing to lose, else asks; "No" stays, "Yes" leaves.
    void exitAsksWhenDirty_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing done") << "" << false;
        QTest::newRow("an edit") << "edit" << true;
        QTest::newRow("an edit undone") << "undone" << false;
        QTest::newRow("a frame added") << "addFrame" << true;
        QTest::newRow("a frame removed") << "removeFrame" << true;
    }
    void exitAsksWhenDirty()
    {
        QFETCH(QString, change);
        QFETCH(bool, asks);
        s.openSettled();
        if (change == "edit" || change == "undone") {
            auto b = s.c.find({"B"});
            s.editor->addCommand(s.editor->propertyCommand(b, PropertyNames::TOP, 300.0, b->top()));
            if (change == "undone")
                s.editor->undo();
        } else if (change == "addFrame") {
            s.editor->addFrame();
        } else if (change == "removeFrame") {
            s.editor->removeFrame();
        }
        s.c.f.clock->advance(CanvasFixture::SETTLE_MS);
        s.tapButton(QStringLiteral("Menu"));
        s.choose(s.bar()->menuSelectView(), QStringLiteral("Exit"));
        QCOMPARE(bool(s.bar()->confirmSelectView()), asks);
        QCOMPARE(s.cancels, asks ? 0 : 1);
        if (!asks)
            return;
        const auto confirm = s.bar()->confirmSelectView();
        QCOMPARE(confirm->titleLabel()->text(), EditAppBar::CONFIRM_TITLE);
        s.choose(confirm, QStringLiteral("Cancel"));
        QCOMPARE(s.cancels, 0);
        s.tapButton(QStringLiteral("Menu"));
        s.choose(s.bar()->menuSelectView(), QStringLiteral("Exit"));
        s.choose(s.bar()->confirmSelectView(), QStringLiteral("Ok"));
        QCOMPARE(s.cancels, 1);
    }

    // "Save" starts the save whatever the history holds.
    void saveFromTheMenu()
    {
        s.openSettled();
        s.tapButton(QStringLiteral("Menu"));
        s.choose(s.bar()->menuSelectView(), QStringLiteral("Save"));
        QVERIFY(s.editor->saving());
        QCOMPARE(s.cancels, 0);
    }

    // ---- playback ---------------------------------------------------------------------

    void hiddenWhilePlaying()
    {
        s.openSettled();
        s.editor->setTool(s.editor->makeTool(Tool::GROUP_TOOL));
        s.editor->play();
        QVERIFY(!s.bar()->visible());
        s.editor->stop();
        QVERIFY(s.bar()->visible());
        // The engine is back on the selector after playing.
        QCOMPARE(s.toolName(), Tool::SELECTOR_TOOL);
        QCOMPARE(s.selectedButtons(), QStringList{"Selector"});
    }

    // ---- tips ----------------------------------------------------------------------

    // The first new kest runs the walk-through and shows no tip; an opened,
    // remixed or duplicated kest before it shows neither; after it, every
    // opening shows one tip, until "hide tips".
    void tutorialOrTip_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<bool>("tutorial");
        QTest::addColumn<bool>("tip");
        QTest::newRow("first new kest") << "" << "" << QStringList{} << true << false;
        QTest::newRow("opened before the walk-through") << "7" << "" << QStringList{} << false << false;
        QTest::newRow("remixed before the walk-through") << "" << "3" << QStringList{} << false << false;
        QTest::newRow("new kest after it") << "" << "" << QStringList{"editor_tutorial"} << false << true;
        QTest::newRow("opened after it") << "7" << "" << QStringList{"editor_tutorial"} << false << true;
        QTest::newRow("tips hidden") << "7" << "" << QStringList{"editor_tutorial", "EditorTips"} << false << false;
    }
    void tutorialOrTip()
    {
        QFETCH(QString, id);
        QFETCH(QString, parent);
        QFETCH(QStringList, seen);
        QFETCH(bool, tutorial);
        QFETCH(bool, tip);
        for (const QString &mark : seen)
            Tips::Instance().seen(mark);
        s.open(3, id, parent);
        QCOMPARE(s.editor->tutorialRunning(), tutorial);
        QCOMPARE(Tips::Instance().hasSeen(KestroEditorController::TUTORIAL_MARK), tutorial || seen.contains("editor_tutorial"));
        const auto tips = EditorScreenFixture::tipsOn(*s.screen());
        // The walk-through's own first tip is the only one it shows at first.
        QCOMPARE(tips.size(), size_t(tip || tutorial ? 1 : 0));
        if (tutorial)
            QVERIFY(!KestroEditorController::TIPS.contains(tips.front()->textField()->text()));
        if (!tip)
            return;
        const auto &form = tips.front();
        QVERIFY(KestroEditorController::TIPS.contains(form->textField()->text()));
        QVERIFY(!form->isModalTip());
        QCOMPARE(form->delay(), 5000);
        QVERIFY(form->tapable && form->dismissable);
        QCOMPARE(form->dismissButton()->label, QStringLiteral("hide tips"));
        // The bars stay on screen under the tip.
        QVERIFY(s.bar()->visible() && s.bar()->parent() == s.screen());
    }

    // A tip goes after 5000 ms or at a tap, neither hiding the tips; "hide
    // tips" hides them for every later opening and leaves the walk-through's mark.
    void tipEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("time out") << "time" << false;
        QTest::newRow("a tap") << "tap" << false;
        QTest::newRow("hide tips") << "button" << true;
    }
    void tipEnds()
    {
        QFETCH(QString, how);
        QFETCH(bool, hidden);
        Tips::Instance().seen(KestroEditorController::TUTORIAL_MARK);
        s.open();
        auto tips = EditorScreenFixture::tipsOn(*s.screen());
        QCOMPARE(tips.size(), size_t(1));
        const std::weak_ptr<HelperTipForm> tip = tips.front();
        s.c.f.clock->advance(CanvasFixture::SETTLE_MS);
        if (how == "time") {
            s.c.f.clock->advance(5000 - CanvasFixture::SETTLE_MS - 1);
            QVERIFY(tip.lock() && tip.lock()->parent());
            s.c.f.clock->advance(2000);
        } else if (how == "tap") {
            s.c.f.tap(QPointF(40, 300));
            s.c.f.clock->advance(1000);
        } else {
            s.c.f.tap(EditorScreenFixture::centreOf(*tip.lock()->dismissButton()));
            s.c.f.clock->advance(1000);
        }
        QVERIFY(tip.expired() || !tip.lock()->parent() || !tip.lock()->container()->visible() ||
                tip.lock()->alpha() == 0);
        QCOMPARE(Tips::Instance().hasSeen(KestroEditorController::TIPS_MARK), hidden);
        QVERIFY(Tips::Instance().hasSeen(KestroEditorController::TUTORIAL_MARK));
        s.close();
        s.open();
        QCOMPARE(EditorScreenFixture::tipsOn(*s.screen()).size(), size_t(hidden ? 0 : 1));
    }

    // The walk-through's short tips: for their time, modal when asked, the screen showing under them.
    void quickTip_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::newRow("plain") << false;
        QTest::newRow("modal") << true;
    }
    void quickTip()
    {
        QFETCH(bool, modal);
        s.openSettled();
        auto tip = s.editor->showQuickTip(QStringLiteral("Tap the Media button"), 1200, modal);
        QVERIFY(tip);
        QCOMPARE(tip->parent(), s.screen());
        QCOMPARE(tip->isModalTip(), modal);
        QCOMPARE(tip->delay(), 1200);
        QCOMPARE(tip->textField()->text(), QStringLiteral("Tap the Media button"));
        QVERIFY(s.bar()->visible() && s.bar()->parent() == s.screen());
        const std::weak_ptr<HelperTipForm> weak = tip;
        tip.reset();
        s.c.f.clock->advance(3000);
        QVERIFY(weak.expired() || !weak.lock()->parent());
    }

    // ---- closed at each pending step -----------------------------------------------------

    // The editor closed (as the main controller does) while each delayed
    // step is pending: nothing runs on what is gone, whether the objects stay or go.
    void closedAtEachPendingStep_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("drop");
        for (bool drop : {false, true}) {
            const char *how = drop ? "dropped" : "kept";
            for (const char *pending : {"start", "new text", "tip", "chooser", "chooser answered", "confirm"})
                QTest::addRow("%s, %s", pending, how) << QString::fromLatin1(pending) << drop;
        }
    }
    void closedAtEachPendingStep()
    {
        QFETCH(QString, pending);
        QFETCH(bool, drop);
        if (pending == "tip")
            Tips::Instance().seen(KestroEditorController::TUTORIAL_MARK);
        s.open();
        if (pending != "start" && pending != "tip")
            s.c.f.clock->advance(CanvasFixture::SETTLE_MS);
        if (pending == "new text") {
            s.tapButton(QStringLiteral("Text"));
            QVERIFY(s.screen()->isNewTextPending());
        } else if (pending == "chooser") {
            s.tapButton(QStringLiteral("Sketch"));
        } else if (pending == "chooser answered") {
            s.tapButton(QStringLiteral("Sketch"));
            s.c.f.clock->advance(50);
            s.c.f.tap(EditorScreenFixture::centreOf(*s.bar()->sketchSelectView()->findButton("Circle")));
        } else if (pending == "confirm") {
            auto b = s.c.find({"B"});
            s.editor->addCommand(s.editor->propertyCommand(b, PropertyNames::TOP, 300.0, b->top()));
            s.tapButton(QStringLiteral("Menu"));
            s.choose(s.bar()->menuSelectView(), QStringLiteral("Exit"));
            QVERIFY(s.bar()->confirmSelectView());
        }
        const std::weak_ptr<KestroEditorController> editor = s.editor;
        s.close();
        if (drop) {
            s.editor.reset();
            s.c.editor.reset();
            s.c.view.reset();
            s.c.player.reset();
            s.c.main->removeChildren();
            QVERIFY(editor.expired());
        }
        s.c.f.clock->advance(6000);
        // Input over where the screen was reaches nothing gone.
        s.c.f.tap(QPointF(375, 600));
        s.c.f.tap(QPointF(90, 110));
        s.c.f.clock->advance(1000);
        QCOMPARE(s.cancels, 0);
    }

    // ---- the screen as a user sees it -------------------------------------------------

    void looksAsDesigned()
    {
        s.openSettled();
        s.c.f.clock->advance(1000);
        s.looksLike(QStringLiteral("editor.png"), QStringLiteral("editor-screen.png"));
    }
    void menuChooserLooksAsDesigned()
    {
        s.openSettled();
        s.tapButton(QStringLiteral("Sketch"));
        s.c.f.clock->advance(500);
        s.looksLike(QStringLiteral("editor-sketch-chooser.png"), QStringLiteral("editor-sketch-chooser.png"));
    }

    // Last: the device stays what this test made it. The phone's status band
    // pushes the edit bar lower on iOS.
    void editBarTopBySystem_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<double>("top");
        QTest::newRow("desktop") << "Qt Linux" << 40.0;
        QTest::newRow("iOS") << "iOS" << 68.0;
    }
    void editBarTopBySystem()
    {
        QFETCH(QString, manufacturer);
        QFETCH(double, top);
        s.tearDown();
        auto device = std::make_unique<FakeDeviceInfo>();
        device->manufacturerText = manufacturer;
        DeviceInfo::install(std::move(device));
        s.setUp();
        s.openSettled();
        QCOMPARE(s.bar()->y(), top);
    }
};

QTEST_MAIN(TestEditorScreen)
#include "tst_editorscreen.moc"
