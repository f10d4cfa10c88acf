#include "CanvasFixture.h"

#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/managers/Clipboard.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/components/GradientGroup.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/components/SketchGroup.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/Sprite.h"
#include "platform/dialogs/FakeFilePicker.h"
#include "platform/display/TextField.h"
#include "platform/media/FakePermissions.h"
#include "platform/media/FakePhotoLibrary.h"

#include <QTemporaryDir>

#include <QtTest>

using namespace kestro;

namespace {

// The fixture's kest with a sketch group, a gradient group and a picture
// group beside A and B, in the page's lower left.
void withKinds(const std::shared_ptr<Group> &canvas, int frame)
{
    CanvasFixture::fillFrame(canvas, frame);
    canvas->addChildComponent(CanvasFixture::group<SketchGroup>(QStringLiteral("S"), 20, 380, 80, 80, 0x999999));
    canvas->addChildComponent(CanvasFixture::group<GradientGroup>(QStringLiteral("R"), 120, 380, 80, 80, 0x999999));
    canvas->addChildComponent(CanvasFixture::group<ImageGroup>(QStringLiteral("I"), 220, 380, 80, 80, 0x999999));
}

QStringList overlayNames(const DisplayObjectContainer &holder)
{
    QStringList names;
    for (const auto &child : holder.children())
        if (dynamic_cast<const Overlay *>(child.get()))
            names << child->name();
    return names;
}

} // namespace

class TestCanvasGestures : public QObject {
    Q_OBJECT
    CanvasFixture c;

    // An empty place of the page, and one of the Shell beside the page.
    QPointF emptyCanvas() const { return c.onStage(c.editor->canvasGroup(), 500 / 600.0, 100 / 600.0); }
    QPointF besidePage() const { return QPointF(20, 200); }

    std::shared_ptr<SelectView> chooser() const
    {
        for (const auto &child : c.view->children())
            if (auto found = std::dynamic_pointer_cast<SelectView>(child); found && !found->isHiding())
                return found;
        return nullptr;
    }
    QStringList chooserRows() const
    {
        QStringList ids;
        if (auto open = chooser())
            for (const auto &button : open->buttons())
                ids << button->name();
        return ids;
    }
    QStringList tips() const
    {
        QStringList texts;
        for (const auto &child : c.view->children())
            if (auto *tip = dynamic_cast<HelperTipForm *>(child.get()); tip && tip->textField())
                texts << tip->textField()->text();
        return texts;
    }
    void tapButton(const AppButton &button)
    {
        c.f.tap(button.localToGlobal(QPointF(button.componentWidth() / 2, button.componentHeight() / 2)));
    }
    void drag(QPointF from, QPointF by, int steps = 4)
    {
        c.f.press(from);
        for (int i = 1; i <= steps; ++i)
            c.f.move(from + by * (double(i) / steps));
        c.f.release(from + by);
    }

private Q_SLOTS:
    void init() { c.setUp(); }
    void cleanup() { c.tearDown(); }

    // The edited group's children of the overlay kinds get an overlay just
    // above their display, each handed to the tool; a sketch group's
    // children and a gradient group get none.
    void overlaysOnTheEditedGroup()
    {
        c.openSettled(3, &withKinds);
        DisplayObjectContainer *canvas = c.editor->canvasGroup()->displayObject()->asContainer();
        QCOMPARE(overlayNames(*canvas), QStringList({"AOverlay", "BOverlay", "SOverlay", "IOverlay"}));
        for (const char *id : {"A", "B", "S", "I"}) {
            auto component = c.find({QString::fromLatin1(id)});
            auto overlay = c.view->getOverlay(component);
            QVERIFY(overlay);
            QCOMPARE(canvas->getChildIndex(overlay.get()), canvas->getChildIndex(component->displayObject().get()) + 1);
        }
        QVERIFY(!c.view->getOverlay(c.find({"R"})));
        c.view->applyOverlaysToGroup(c.groupAt({"S"}));
        QVERIFY(c.view->overlays().empty());
        QVERIFY(overlayNames(*canvas).isEmpty());
        c.view->applyOverlaysToGroupForTypes(c.groupAt({"A"}), std::nullopt);
        QCOMPARE(overlayNames(*c.find({"A"})->displayObject()->asContainer()),
                 QStringList({"ArOverlay", "GOverlay", "G2Overlay"}));
        c.view->removeOverlays();
        QVERIFY(!c.view->hasOverlays());
        QVERIFY(!c.view->getOverlay(c.find({"A", "G"})));
    }

    // Overlays whose group has left the frame still leave its display (shared
    // by every frame) and the tool's hooks.
    void overlaysOfAGroupGoneFromTheFrame()
    {
        c.openSettled();
        c.enter({"A"});
        int removed = 0;
        const auto toolHook = c.view->removeOverlayListenersMethod();
        c.view->setRemoveOverlayListenersMethod([&removed, toolHook](const std::shared_ptr<Overlay> &overlay) {
            ++removed;
            if (toolHook)
                toolHook(overlay);
        });
        auto a = c.groupAt({"A"});
        const std::shared_ptr<DisplayObject> shown = a->displayObject();
        QCOMPARE(overlayNames(*shown->asContainer()), QStringList({"GOverlay", "G2Overlay"}));
        std::weak_ptr<Overlay> kept = c.view->getOverlay(c.find({"A", "G"}));
        // A leaves the frame (as a deletion in another editor would leave it).
        a->parent()->removeChildComponent(a);
        QVERIFY(!c.find({"A"}));
        c.view->removeOverlays();
        QCOMPARE(removed, 2);
        QVERIFY(overlayNames(*shown->asContainer()).isEmpty());
        QVERIFY(kept.expired());
    }

    // A tap on an overlay selects its component (raw touch points); a tap on
    // the edited group's empty area clears the selection (gestures again).
    void selectionThroughOverlays()
    {
        c.openSettled();
        c.f.tap(c.onStage(c.find({"B"})));
        QCOMPARE(int(c.editor->selected().size()), 1);
        QCOMPARE(c.editor->selected().front()->id(), QStringLiteral("B"));
        QVERIFY(c.view->getOverlay(c.find({"B"}))->selected());
        QVERIFY(!c.view->getOverlay(c.find({"A"}))->selected());
        QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::TouchPoint);
        c.f.clock->advance(500);
        c.f.tap(emptyCanvas());
        QVERIFY(c.editor->selected().empty());
        QVERIFY(!c.view->getOverlay(c.find({"B"}))->selected());
        QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::Gesture);
    }

    // A drag on the canvas while nothing is selected pans the zoomed canvas
    // and the mask with it, within the canvas; at the initial scale nothing moves.
    void pan()
    {
        c.openSettled();
        const double h = c.hScroll(), v = c.vScroll();
        const double maskX = c.view->maskStrips()[2]->x();
        c.f.press(emptyCanvas());
        QVERIFY(c.view->isPanArmed());
        c.f.release(emptyCanvas());
        QVERIFY(!c.view->isPanArmed());
        drag(emptyCanvas(), QPointF(-30, -40));
        QCOMPARE(c.hScroll(), h + 30);
        QCOMPARE(c.vScroll(), v + 40);
        QCOMPARE(c.view->maskStrips()[2]->x(), maskX - 30);
        QVERIFY(!c.view->isPanArmed());
        // Past the end the canvas stops at its edge.
        drag(emptyCanvas(), QPointF(-400, 0));
        QCOMPARE(c.hScroll(), c.view->maxHorizontalScrollPosition());

        c.editor->setCurrentScale(1);
        c.view->setHorizontalScrollPosition(0);
        c.view->setVerticalScrollPosition(0);
        drag(emptyCanvas(), QPointF(-30, -40));
        QCOMPARE(c.hScroll(), 0.0);
        QCOMPARE(c.vScroll(), 0.0);
        QCOMPARE(c.scale(), 1.0);
    }

    // With a component selected: a press on the edited group's empty area
    // clears the selection and pans at once; one beside the page clears it
    // without panning, and the next one pans. A press on an overlay never pans.
    void panAfterASelection()
    {
        c.openSettled();
        c.f.tap(c.onStage(c.find({"B"})));
        QVERIFY(!c.editor->selected().empty());
        double h = c.hScroll();
        drag(emptyCanvas(), QPointF(-20, 0));
        QVERIFY(c.editor->selected().empty());
        QCOMPARE(c.hScroll(), h + 20);

        c.f.clock->advance(500);
        c.f.tap(c.onStage(c.find({"B"})));
        QVERIFY(!c.editor->selected().empty());
        h = c.hScroll();
        drag(besidePage(), QPointF(20, 0));
        QVERIFY(c.editor->selected().empty());
        QCOMPARE(c.hScroll(), h);
        drag(besidePage(), QPointF(20, 0));
        QCOMPARE(c.hScroll(), h - 20);

        c.f.clock->advance(500);
        c.f.tap(c.onStage(c.find({"B"})));
        h = c.hScroll();
        const double v = c.vScroll();
        drag(c.onStage(c.find({"A"}), 0.9, 0.9), QPointF(0, 15));
        QCOMPARE(c.hScroll(), h);
        QCOMPARE(c.vScroll(), v);
    }

    // However many taps came before, a double tap zooms once; it listens once.
    void doubleTapZoomsOnce()
    {
        c.openSettled();
        for (int i = 0; i < 4; ++i) {
            c.f.tap(emptyCanvas());
            c.f.clock->advance(500);
        }
        QCOMPARE(c.view->playerCanvas()->listenerCount(QString::fromLatin1(MouseEvent::DOUBLE_CLICK)), 1);
        c.pinch(emptyCanvas(), 1.5);
        QCOMPARE(c.scale(), 1.68);
        int zooms = 0;
        c.view->playerCanvas()->addEventListener(ScrollContainer::VERTICAL_SCROLL, [&zooms](Event &) { ++zooms; });
        c.doubleTap(emptyCanvas());
        QCOMPARE(c.scale(), 1.12);
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(c.hScroll(), 46.0);
        QCOMPARE(c.vScroll(), 74.0);
        QCOMPARE(zooms, 2); // the scale's clamp, then the one centring
        QCOMPARE(c.editor->currentTool()->name(), QStringLiteral("SelectorTool"));
    }

    // A pinch zooms the canvas while nothing is selected, never below the
    // initial scale; with a selection it does nothing.
    void pinch()
    {
        c.openSettled();
        c.pinch(emptyCanvas(), 2);
        QCOMPARE(c.scale(), 2.24);
        c.pinch(emptyCanvas(), 0.1);
        QCOMPARE(c.scale(), 1.0);
        // A press ends the pausing pinch: the selection shows at once.
        QVERIFY(c.view->isCanvasHeld());
        c.f.tap(c.onStage(c.find({"B"})));
        QVERIFY(!c.view->isCanvasHeld());
        QVERIFY(c.view->getOverlay(c.find({"B"}))->selected());
        c.pinch(emptyCanvas(), 2);
        QCOMPARE(c.scale(), 1.0);
    }

    // While a pinch or a pan runs the canvas is shown as one picture, its
    // overlays as they stood; once the gesture ends (a pause in the pinch,
    // the release of the pan) it is painted as it is: the screen is then the
    // one a canvas set straight to that scale and scroll shows, the overlays
    // drawn for the new scale.
    void gestureShowsOnePictureUntilItEnds_data()
    {
        QTest::addColumn<bool>("pinching");
        QTest::newRow("pinch") << true;
        QTest::newRow("pan") << false;
    }
    void gestureShowsOnePictureUntilItEnds()
    {
        QFETCH(bool, pinching);
        c.openSettled();
        c.f.shot(750, 1314);
        auto b = c.find({"B", "Br"});
        const auto overlay = c.view->getOverlay(c.find({"B"}));
        QVERIFY(overlay);
        const double ratio = overlay->graphicRatio();
        const QPointF from = emptyCanvas();
        int strokes = 0;
        for (int i = 0; i < 4; ++i) {
            if (pinching)
                c.pinch(from, 1.15);
            else if (i == 0)
                c.f.press(from);
            else
                c.f.move(from - QPointF(9 * i, 7 * i));
            c.f.shot(750, 1314);
            QCOMPARE(c.view->isCanvasHeld(), pinching || i > 0);
            // Nothing under the held canvas is drawn again once its picture is taken.
            if (i == 1)
                strokes = b->displayObject()->contentPaintCount();
            if (i > 1)
                QCOMPARE(b->displayObject()->contentPaintCount(), strokes);
        }
        QCOMPARE(overlay->graphicRatio(), ratio);
        if (pinching)
            c.f.clock->advance(EditorView::GESTURE_SETTLE_MS);
        else
            c.f.release(from - QPointF(27, 21));
        QVERIFY(!c.view->isCanvasHeld());
        if (pinching)
            QVERIFY(overlay->graphicRatio() < ratio);
        const QImage ended = c.f.shot(750, 1314);
        const double scale = c.scale(), h = c.hScroll(), v = c.vScroll();
        QVERIFY(scale > 1.12 || h != 46);

        c.tearDown();
        c.setUp();
        c.openSettled();
        c.editor->setCurrentScale(scale);
        c.view->setHorizontalScrollPosition(h);
        c.view->setVerticalScrollPosition(v);
        c.view->redrawOverlays();
        c.view->redrawMask();
        QCOMPARE(c.f.shot(750, 1314), ended);
    }

    // Press and hold: the delay, the movement allowed, and the rows.
    void hold_data()
    {
        QTest::addColumn<QString>("on");
        QTest::addColumn<int>("held");
        QTest::addColumn<double>("moved");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("selected");
        const QStringList paste{"Paste"};
        const QStringList layers{"Copy", "LayerFront", "LayerForward", "LayerBackward", "LayerBack"};
        QTest::newRow("still for the delay") << "canvas" << 1300 << 0.0 << paste << QStringList{};
        QTest::newRow("released 1 ms early") << "canvas" << 1299 << 0.0 << QStringList{} << QStringList{};
        QTest::newRow("moved 1") << "canvas" << 1300 << 1.0 << paste << QStringList{};
        QTest::newRow("moved 1.5") << "canvas" << 1300 << 1.5 << QStringList{} << QStringList{};
        QTest::newRow("on the selected overlay") << "selected" << 1300 << 0.0 << layers << QStringList{"B"};
        QTest::newRow("on another overlay") << "unselected" << 1300 << 0.0 << paste << QStringList{};
        QTest::newRow("beside the page") << "shell" << 1300 << 0.0 << paste << QStringList{};
    }
    void hold()
    {
        QFETCH(QString, on);
        QFETCH(int, held);
        QFETCH(double, moved);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, selected);
        c.openSettled();
        QPointF at = emptyCanvas();
        if (on == QLatin1String("selected") || on == QLatin1String("unselected")) {
            c.f.tap(c.onStage(c.find({"B"})));
            c.f.clock->advance(500);
            // Clear of the selected overlay's handles.
            at = c.onStage(c.find({on == QLatin1String("selected") ? "B" : "A"}), 0.5, 0.9);
        } else if (on == QLatin1String("shell")) {
            at = besidePage();
        }
        c.f.press(at);
        if (moved != 0) {
            c.f.move(at + QPointF(moved, 0));
            c.f.move(at + QPointF(0, moved));
        }
        c.f.clock->advance(held);
        if (held < 1300)
            c.f.release(at);
        QCOMPARE(chooserRows(), rows);
        if (!rows.isEmpty())
            QCOMPARE(chooser()->titleLabel()->text(), QStringLiteral("Options"));
        QStringList ids;
        for (const auto &component : c.editor->selected())
            ids << component->id();
        QCOMPARE(ids, selected);
        c.f.release(at);
        QVERIFY(!c.view->isHoldPending());
        if (on == QLatin1String("unselected")) {
            // The finger lifts unmoved: the overlay selects its component, the chooser keeps its row.
            QCOMPARE(c.editor->selected().front()->id(), QStringLiteral("A"));
            QCOMPARE(chooserRows(), rows);
        }
    }

    // Holding opens nothing in a picture or sketch group, nor with the group tool,
    // which also takes no presses for a pan.
    void noHold_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("picture group") << "I";
        QTest::newRow("sketch group") << "S";
        QTest::newRow("group tool") << "tool";
    }
    void noHold()
    {
        QFETCH(QString, where);
        c.openSettled(3, &withKinds);
        if (where == QLatin1String("tool")) {
            c.editor->setTool(c.editor->makeTool(Tool::GROUP_TOOL));
        } else {
            c.enter({where});
            QCOMPARE(c.editor->currentGroup()->id(), where);
        }
        const QPointF at = where == QLatin1String("tool") ? emptyCanvas()
                                                           : c.onStage(c.editor->currentGroup(), 0.95, 0.95);
        const double h = c.hScroll();
        c.f.press(at);
        QVERIFY(!c.view->isHoldPending());
        c.f.move(at + QPointF(-30, 0));
        c.f.clock->advance(1500);
        c.f.release(at + QPointF(-30, 0));
        QVERIFY(!chooser());
        if (where == QLatin1String("tool"))
            QCOMPARE(c.hScroll(), h);
    }

    // The chooser's answers act on the editor and say so with a short tip.
    void answers()
    {
        c.openSettled(3, &withKinds);
        Clipboard::Instance().clear();
        for (const char *id : {"A", "B", "I"})
            c.editor->select(c.find({QString::fromLatin1(id)}));
        const auto open = [this] {
            c.view->showPopupDelayForm(true);
            return chooser();
        };
        auto options = open();
        QVERIFY(options);
        tapButton(*options->findButton(QStringLiteral("Copy")));
        QCOMPARE(Clipboard::Instance().size(), 3);
        QCOMPARE(tips(), QStringList{"Copied"});
        c.f.clock->advance(2000);
        QVERIFY(tips().isEmpty());

        QCOMPARE(c.editor->canvasGroup()->getChildComponents().front()->id(), QStringLiteral("A"));
        c.editor->clearSelection();
        c.editor->select(c.find({"B"}));
        c.editor->select(c.find({"A"}));
        options = open();
        tapButton(*options->findButton(QStringLiteral("LayerBack")));
        c.f.clock->advance(50);
        QCOMPARE(c.editor->canvasGroup()->getChildComponents().front()->id(), QStringLiteral("B"));
        QCOMPARE(tips(), QStringList{"Order changed"});
        c.f.clock->advance(2000);

        c.editor->clearSelection();
        const int children = c.editor->canvasGroup()->numChildren();
        options = open();
        QCOMPARE(chooserRows(), QStringList{"Paste"});
        tapButton(*options->findButton(QStringLiteral("Paste")));
        c.f.clock->advance(50);
        QCOMPARE(c.editor->canvasGroup()->numChildren(), children + 3);
        QVERIFY(tips().isEmpty());
    }

    // The engine's tips and loading form, and its picture import: the crop
    // form the canvas's factory makes goes up as a modal of the root view.
    void whatTheEngineAsks()
    {
        c.openSettled();
        c.editor->addFrame();
        QCOMPARE(tips(), QStringList{"Frame added"});
        c.view->showLoading();
        c.f.clock->advance(30);
        QVERIFY(c.view->loadingForm());
        c.view->hideLoading();
        QVERIFY(!c.view->loadingForm());

        auto *picker = static_cast<FakeFilePicker *>(&FilePicker::install(std::make_unique<FakeFilePicker>()));
        auto *library = static_cast<FakePhotoLibrary *>(&PhotoLibrary::install(std::make_unique<FakePhotoLibrary>()));
        auto *permissions = static_cast<FakePermissions *>(&Permissions::install(std::make_unique<FakePermissions>()));
        permissions->granted = true;
        library->supported = false;
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("photo.png"));
        QVERIFY(ReferenceImages::quadrants(400, 300).save(path));
        c.editor->createMedia(QStringLiteral("Library"), nullptr, QStringLiteral("Image"));
        picker->choose(path);
        c.f.clock->advance(View::MODAL_IN_MS + 10);
        std::shared_ptr<CropForm> form;
        for (const auto &child : c.f.root->children())
            if (auto found = std::dynamic_pointer_cast<CropForm>(child))
                form = found;
        QVERIFY(form);
        QCOMPARE(form->title(), QStringLiteral("Crop Image"));
        QCOMPARE(form->y(), 0.0);
        form->close();
        c.f.clock->advance(1000);
        FilePicker::install(std::make_unique<FakeFilePicker>());
        PhotoLibrary::install(nullptr);
        Permissions::install(nullptr);
    }

    // The Options chooser over the canvas, with a selection.
    void chooserLooksRight()
    {
        c.openSettled();
        c.f.tap(c.onStage(c.find({"B"})));
        c.f.clock->advance(500);
        const QPointF at = c.onStage(c.find({"B"}), 0.5, 0.5);
        c.f.press(at);
        c.f.clock->advance(1300);
        QVERIFY(chooser());
        c.f.clock->advance(500);
        c.looksLike(QStringLiteral("canvas-options-chooser.png"), QStringLiteral("canvas_options_chooser.png"));
        c.f.release(at);
    }
};

QTEST_MAIN(TestCanvasGestures)
#include "tst_canvasgestures.moc"
