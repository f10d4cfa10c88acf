#include "ContextBarFixture.h"

#include "applib/application/views/forms/HelperTipForm.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/PlayerEvent.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "platform/display/TextField.h"

using namespace kestro;

class TestContextBar : public QObject {
    Q_OBJECT
    ContextBarFixture c;

    // The setups of the rows table, by name.
    void arrange(const QString &setup)
    {
        if (setup == QLatin1String("in A") || setup == QLatin1String("rectangle in A"))
            c.enter({QStringLiteral("A")});
        if (setup == QLatin1String("in E"))
            c.enter({QStringLiteral("E")});
        if (setup == QLatin1String("A selected"))
            c.editor->select(c.find({QStringLiteral("A")}));
        if (setup == QLatin1String("rectangle selected"))
            c.editor->select(c.find({QStringLiteral("R")}));
        if (setup == QLatin1String("rectangle in A"))
            c.editor->select(c.find({QStringLiteral("A"), QStringLiteral("Ar")}));
        if (setup.startsWith(QLatin1String("group tool"))) {
            c.useTool(Tool::GROUP_TOOL);
            if (setup.endsWith(QLatin1String("selection")))
                c.editor->select(c.find({QStringLiteral("B")}));
        }
        if (setup == QLatin1String("sketch"))
            c.useTool(Tool::SKETCH_TOOL, QStringLiteral("Sketch"));
        if (setup == QLatin1String("sketch rectangles"))
            c.useTool(Tool::SKETCH_TOOL, QStringLiteral("Rectangle"));
        c.settle();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { c.setUp(); }
    void cleanup() { c.tearDown(); }

    // The row for each tool, edited group kind and selection, and the bar's
    // width: the native width up to five buttons, wider past them.
    void rows_data()
    {
        QTest::addColumn<bool>("emptyCanvas");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<double>("width");
        const QStringList shape{"color", "thickness", "alpha", "backgroundColor", "backgroundAlpha"};
        QTest::newRow("selector, Canvas, nothing selected")
            << false << "" << QStringList{"Clear", "New", "groupBackgroundColor", "Library"} << 750.0;
        QTest::newRow("selector, empty Canvas")
            << true << "" << QStringList{"New", "groupBackgroundColor", "Library"} << 750.0;
        QTest::newRow("selector, in a group") << false << "in A" << QStringList{"Return", "Clear", "New"} << 750.0;
        QTest::newRow("selector, in an empty group") << false << "in E" << QStringList{"Return", "New"} << 750.0;
        QTest::newRow("selector, a group selected")
            << false << "A selected"
            << QStringList{"Edit", "Ungroup", "groupBackgroundColor", "groupBackgroundAlpha"} << 750.0;
        QTest::newRow("selector, a rectangle selected: five") << false << "rectangle selected" << shape << 750.0;
        QTest::newRow("selector, a rectangle in a group: six")
            << false << "rectangle in A" << (QStringList{"Return"} + shape) << 897.0;
        QTest::newRow("group tool, nothing selected") << false << "group tool" << QStringList{"Clear"} << 750.0;
        QTest::newRow("group tool, a selection") << false << "group tool, selection" << QStringList{"Group"} << 750.0;
        QTest::newRow("sketch tool, sketches")
            << false << "sketch" << QStringList{"Clear", "New", "color", "thickness", "alpha"} << 750.0;
        QTest::newRow("sketch tool, rectangles: seven")
            << false << "sketch rectangles" << (QStringList{"Clear", "New"} + shape) << 1043.0;
    }
    void rows()
    {
        QFETCH(bool, emptyCanvas);
        QFETCH(QString, setup);
        QFETCH(QStringList, row);
        QFETCH(double, width);
        if (emptyCanvas)
            c.openScreen(1, [](const std::shared_ptr<Group> &, int) {});
        else
            c.openScreen();
        arrange(setup);
        QCOMPARE(c.names(), row);
        QCOMPARE(c.bar()->componentWidth(), width);
        // The buttons stand in their slots, as many as were built, and nothing else is left on the bar.
        const double side = ContextAppBar::buttonSide();
        for (size_t i = 0; i < c.bar()->buttonGroup().size(); ++i) {
            const auto &b = c.bar()->buttonGroup()[i];
            QCOMPARE(b->parent(), c.bar().get());
            QCOMPARE(b->x(), double(i) * side + double(i + 1) * 14.0);
            QCOMPARE(b->componentWidth(), side);
        }
        int buttons = 0;
        for (const auto &child : c.bar()->children())
            buttons += dynamic_cast<AppButton *>(child.get()) ? 1 : 0;
        QCOMPARE(buttons, int(row.size()));
    }

    // The bar sits where the screen put it, rests there after the first
    // slide and hides below the screen during one.
    void placeAndSlide()
    {
        c.openScreen();
        auto bar = c.bar();
        const double h = Configuration::Instance().appBarHeight();
        QCOMPARE(bar->startPosition(), h + 39);
        QCOMPARE(bar->bottom(), h + 39);
        QCOMPARE(bar->y(), 1314 - (h + 39) - (h + 48));
        c.editor->select(c.find({QStringLiteral("B")}));
        c.f.clock->advance(ContextAppBar::BUTTON_WAIT_DELAY + ContextAppBar::BUTTON_SHOW_DELAY);
        QVERIFY(bar->isAnimating());
        QCOMPARE(bar->bottom(), -(h + 48) - (h + 39) / 2);
        c.settle();
        QVERIFY(!bar->isAnimating());
        QCOMPARE(bar->bottom(), h + 39);
    }

    // Requests within 25 ms of each other (a tool, then two selections) give one slide.
    void quickRequestsGiveOneSlide()
    {
        c.openScreen();
        c.useTool(Tool::GROUP_TOOL);
        c.editor->select(c.find({QStringLiteral("A")}));
        c.f.clock->advance(10);
        c.editor->select(c.find({QStringLiteral("B")}));
        QCOMPARE(c.slidesOver(1500), 1);
        QCOMPARE(c.names(), QStringList{"Group"});
    }

    // An undo in an unchanged context rebuilds in place, at once, and cancels a waiting slide.
    void undoRebuildsInPlace()
    {
        c.openScreen();
        // A change of the page's colour: an entry whose undo keeps the context.
        c.bar()->updateProperty(QStringLiteral("groupBackgroundColor"), 0xFF0000, true);
        QCOMPARE(c.editor->executionStack().size(), size_t(1));
        c.settle();
        c.editor->select(c.find({QStringLiteral("B")}));
        QVERIFY(c.bar()->isRebuildPending());
        const std::vector<std::shared_ptr<AppButton>> before = c.bar()->buttonGroup();
        c.editor->undo();
        QVERIFY(!c.bar()->isRebuildPending());
        QVERIFY(!c.bar()->isAnimating());
        QCOMPARE(c.names(), (QStringList{"Clear", "New", "groupBackgroundColor", "Library"}));
        for (const auto &old : before)
            QVERIFY(old->parent() != c.bar().get());
        QCOMPARE(c.slidesOver(800), 0);
    }

    // A selection made while the bar slides reaches the row when the slide ends.
    void requestDuringSlideIsTakenUp()
    {
        c.openScreen();
        c.editor->select(c.find({QStringLiteral("R")}));
        c.f.clock->advance(ContextAppBar::BUTTON_WAIT_DELAY + 5 + ContextAppBar::BUTTON_SHOW_DELAY + 100);
        QVERIFY(c.bar()->isAnimating());
        c.editor->clearSelection();
        c.editor->select(c.find({QStringLiteral("A")}));
        c.f.clock->advance(200);
        QCOMPARE(c.names().first(), QStringLiteral("color"));
        c.f.clock->advance(2 * ContextAppBar::BUTTON_SHOW_DELAY + 150);
        QCOMPARE(c.names().mid(0, 2), (QStringList{"Edit", "Ungroup"}));
    }

    // "Edit" and "Ungroup" of a row whose selection has gone do nothing.
    void actionsOnAGoneSelection()
    {
        c.openScreen();
        c.editor->select(c.find({QStringLiteral("A")}));
        c.settle();
        c.editor->selected().clear();
        const std::shared_ptr<Group> edited = c.editor->currentGroup();
        const size_t entries = c.editor->executionStack().size();
        c.tapButton(QStringLiteral("Ungroup"));
        c.tapButton(QStringLiteral("Edit"));
        QCOMPARE(c.editor->currentGroup(), edited);
        QCOMPARE(c.editor->executionStack().size(), entries);
    }

    // Each structural button's action on the engine.
    void actions_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("edited");   // the edited group's id after
        QTest::addColumn<QString>("selected"); // the first selected id after ("" none, "*" a new one)
        QTest::addColumn<QStringList>("canvas"); // the Canvas's children after
        QTest::addColumn<int>("entries");
        QTest::newRow("Clear") << "" << "Clear" << "Canvas" << "" << QStringList{} << 1;
        QTest::newRow("New on the Canvas")
            << "" << "New" << "Canvas" << "*" << QStringList{"A", "B", "E", "R", "*"} << 1;
        QTest::newRow("Edit") << "A selected" << "Edit" << "A" << "" << QStringList{"A", "B", "E", "R"} << 0;
        QTest::newRow("Ungroup")
            << "A selected" << "Ungroup" << "Canvas" << "" << QStringList{"B", "E", "R", "*", "G", "G2"} << 1;
        QTest::newRow("Group") << "group tool, selection" << "Group" << "Canvas" << "*"
                               << QStringList{"A", "E", "R", "*"} << 1;
        QTest::newRow("Return") << "in A" << "Return" << "Canvas" << "A" << QStringList{"A", "B", "E", "R"} << 0;
    }
    void actions()
    {
        QFETCH(QString, setup);
        QFETCH(QString, press);
        QFETCH(QString, edited);
        QFETCH(QString, selected);
        QFETCH(QStringList, canvas);
        QFETCH(int, entries);
        c.openScreen();
        arrange(setup);
        const size_t before = c.editor->executionStack().size();
        c.tapButton(press);
        c.settle();
        QCOMPARE(c.editor->currentGroup()->id(), edited);
        const auto &now = c.editor->selected();
        if (selected.isEmpty())
            QVERIFY(now.empty());
        else if (selected == QLatin1String("*"))
            QVERIFY(!now.empty() && !QStringList({"A", "B", "E", "R"}).contains(now.front()->id()));
        else
            QCOMPARE(now.front()->id(), selected);
        QStringList ids;
        for (const auto &child : c.canvasOf(c.editor->frameNumber())->getChildComponents())
            ids << (QStringList({"A", "B", "E", "R", "G", "G2"}).contains(child->id()) ? child->id()
                                                                                       : QStringLiteral("*"));
        QCOMPARE(ids, canvas);
        QCOMPARE(c.editor->executionStack().size() - before, size_t(entries));
    }

    // "New" in a sketch group leaves it for a new one and says so.
    void newInASketchGroup()
    {
        c.openScreen();
        c.useTool(Tool::SKETCH_TOOL, QStringLiteral("Sketch"));
        c.settle();
        const QPointF from = c.onStage(c.find({QStringLiteral("R")}), 0.2, 0.2);
        c.f.press(from);
        for (int i = 1; i <= 5; ++i)
            c.f.move(from + QPointF(10 * i, 4 * i));
        c.f.release(from + QPointF(50, 20));
        c.settle();
        const std::shared_ptr<Group> sketchGroup = c.editor->currentGroup();
        QCOMPARE(sketchGroup->classDisplayName(), QStringLiteral("SketchGroup"));
        c.tapButton(QStringLiteral("New"));
        QCOMPARE(c.editor->currentGroup()->id(), QStringLiteral("Canvas"));
        QCOMPARE(c.editor->currentTool()->name(), Tool::SKETCH_TOOL);
        bool tip = false;
        for (const auto &form : c.view->viewStack())
            if (auto shown = std::dynamic_pointer_cast<HelperTipForm>(form))
                tip = tip || shown->textField()->text() == QLatin1String("Editing new group");
        QVERIFY(tip);
    }

    // Playing hides the bar and stopping shows it again with its row.
    void playHidesTheBar()
    {
        c.openScreen();
        const QStringList row = c.names();
        c.editor->play();
        QVERIFY(!c.bar()->visible());
        c.f.clock->advance(500);
        c.editor->stop();
        QVERIFY(c.bar()->visible());
        c.settle();
        QCOMPARE(c.names(), row);
    }

    // A frame change closes the open sub-bar and shows no button selected,
    // without a slide (the engine's reselection rebuilds the row in place, on
    // the shown frame's component).
    void frameChangeClosesTheSubBar()
    {
        c.openScreen();
        c.editor->select(c.find({QStringLiteral("R")}));
        c.settle();
        c.tapButton(QStringLiteral("alpha"));
        QVERIFY(c.bar()->propertyBar());
        QVERIFY(c.bar()->propertyBar()->visible());
        QVERIFY(c.button(QStringLiteral("alpha"))->selected());
        const QStringList row = c.names();
        c.editor->editFrameNumber(1);
        QVERIFY(!c.bar()->propertyBar() || !c.bar()->propertyBar()->visible());
        for (const auto &b : c.bar()->buttonGroup())
            QVERIFY(!b->selected());
        QCOMPARE(c.names(), row);
        QCOMPARE(c.slidesOver(800), 0);
    }

    // The editor closed at any point of the rebuild chain leaves nothing to run.
    void closedAtEachPendingTimer_data()
    {
        QTest::addColumn<int>("after");
        for (int ms : {0, 10, 25, 26, 100, 280, 281, 300, 530, 531})
            QTest::addRow("%d ms", ms) << ms;
    }
    void closedAtEachPendingTimer()
    {
        QFETCH(int, after);
        c.openScreen();
        c.editor->select(c.find({QStringLiteral("A")}));
        c.f.clock->advance(after);
        std::weak_ptr<ContextAppBar> bar = c.bar();
        c.editor->dispose();
        c.view.reset();
        c.editor.reset();
        c.f.clock->advance(2000);
        QVERIFY(bar.expired() || !bar.lock()->isRebuildPending());
    }

    // The bar on the editor screen: the page colour and the picture on the Canvas.
    void picture()
    {
        c.openScreen();
        compareScreen(c.f, QStringLiteral("context-bar.png"), QStringLiteral("context_bar.png"),
                      QStringLiteral("application/data/"));
    }
};

QTEST_MAIN(TestContextBar)
#include "tst_contextbar.moc"
