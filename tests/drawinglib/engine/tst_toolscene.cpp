/*
 * Drives the editor through fed pointer input and checks the resulting component tree, selection
 * and rendered pixels. One stage, held as a member, is built afresh in the test, and its editor,
 * canvas and view are shared by every step. The steps build on each other: strokes fill the
 * canvas, the text is added and moved, then the selector picks the strokes' group, and the final
 * picture is taken with that selection still showing.
 */
#include "StageKest.h"

#include "drawinglib/components/Overlay.h"
#include "drawinglib/components/SketchGroup.h"
#include "drawinglib/components/Text.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/Renderer.h"

#include <QDir>
#include <QtTest>

using namespace kestro;

// A page drawn the way a user draws it: strokes and shapes with the sketch
// tool, a text with the text tool, then the selector's overlays on it, all
// from fed pointer sequences, and the whole shown as the editor shows it.
class TestToolScene : public QObject {
    Q_OBJECT

    StageKest kest;

    // The defaults are written before the drag, because the component the drag creates takes its
    // colour and thickness from them. A tool with sub tools must already be current.
    void stroke(const QString &subTool, const std::vector<QPointF> &path, const char *colour, int thickness)
    {
        ComponentDefaults::Instance().setDefaultProperty(subTool, QStringLiteral("color"), QString::fromLatin1(colour));
        ComponentDefaults::Instance().setDefaultProperty(subTool, QStringLiteral("thickness"), thickness);
        kest.editor->setCurrentSubToolName(subTool);
        kest.editor->currentTool()->selectSubTool(subTool);
        kest.drag(path);
    }
    // Counts pixels whose three channels each differ by strictly less than the tolerance, so
    // blended edge pixels can count too. With 40, a red of 30 accepts 0 to 69.
    static int pixelsNear(const QImage &shot, QColor colour, int tolerance = 40)
    {
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - colour.red()) < tolerance && qAbs(c.green() - colour.green()) < tolerance &&
                    qAbs(c.blue() - colour.blue()) < tolerance)
                    ++count;
            }
        return count;
    }

private Q_SLOTS:
    void init() { StageKest::setUpManagers(); }
    void cleanup()
    {
        // Replacing the stage releases its objects while the managers still exist, hence before
        // destroyAll().
        kest = StageKest();
        Manager::destroyAll();
    }

    void aPageDrawnThroughTheTools()
    {
        // The canvas starts empty, so front() and back() further down find only what the tools
        // added.
        kest.build(1, [](int) { return std::vector<std::shared_ptr<Component>>{}; });
        kest.editor->setTool(kest.editor->makeTool(Tool::SKETCH_TOOL));
        std::vector<QPointF> wave;
        for (int i = 0; i <= 60; ++i)
            wave.emplace_back(60 + i * 8, 120 + 40 * std::sin(i / 6.0));
        stroke(QStringLiteral("Sketch"), wave, "0x1E5AA8", 8);
        std::vector<QPointF> loop;
        // 48 / 7.6 is about 6.32 radians, just past a full turn of 6.28, so the loop closes.
        for (int i = 0; i <= 48; ++i)
            loop.emplace_back(460 + 60 * std::cos(i / 7.6), 420 + 45 * std::sin(i / 7.6));
        stroke(QStringLiteral("SketchFill"), loop, "0xE8A33B", 2);
        stroke(QStringLiteral("Rectangle"), {{70, 250}, {150, 300}, {250, 360}}, "0xB02020", 6);
        stroke(QStringLiteral("Circle"), {{300, 230}, {360, 290}, {420, 330}}, "0x2C8A3E", 6);
        stroke(QStringLiteral("Line"), {{80, 520}, {200, 470}, {300, 440}}, "0x333333", 6);
        stroke(QStringLiteral("Arrow"), {{320, 540}, {420, 520}, {520, 500}}, "0x6A2CA0", 6);
        kest.editor->setTool(kest.editor->makeTool(Tool::TEXT_TOOL));
        // No pointer input comes between, so setting the text tool alone must have added the text
        // as the last child.
        auto text = std::dynamic_pointer_cast<Text>(kest.canvasOf(0)->getChildComponents().back());
        QVERIFY(text);
        text->setProperty(QStringLiteral("text"), QStringLiteral("Hello, kest!"));
        text->setProperty(QStringLiteral("color"), QStringLiteral("0x1E5AA8"));
        text->draw();
        // Moved like a user moves it: a drag on its selected overlay.
        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        kest.press({300, 300});
        kest.release({300, 300});
        kest.press({300, 300});
        kest.move({300, 250});
        kest.move({300, 240});
        kest.release({300, 240});
        QCOMPARE(text->top(), 165.0);

        kest.editor->setTool(kest.editor->makeTool(Tool::SELECTOR_TOOL));
        // Six strokes and one text give two overlays, since the strokes share one group.
        QCOMPARE(kest.view->overlays.size(), size_t(2));
        // A tap on the sketch group's overlay selects it: the heavy frame and its handles.
        auto sketchGroup = kest.canvasOf(0)->getChildComponents().front();
        QVERIFY(std::dynamic_pointer_cast<SketchGroup>(sketchGroup));
        // The wave starts at (60, 120), so this tap lands beside its beginning.
        kest.press({72, 122});
        kest.release({72, 122});
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected()[0]->id(), sketchGroup->id());
        QVERIFY(kest.view->getOverlay(sketchGroup)->resizeControl());
        QCOMPARE(kest.editor->executionStack().size(), size_t(8));

        const QImage shot = Renderer::snapshot(*kest.player->canvas(), QSize(620, 620), Qt::white);
        if (const QByteArray folder = qgetenv("KESTRO_WRITE_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
            QVERIFY(shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("editor-tools.png"))));
        }
        // Every colour drawn shows, and the selection's green frame.
        for (const char *colour : {"#1E5AA8", "#E8A33B", "#B02020", "#2C8A3E", "#6A2CA0"})
            QVERIFY2(pixelsNear(shot, QColor(QString::fromLatin1(colour))) > 150, colour);
        // The tighter tolerance keeps the circle out: its green is 138 against 175, a difference
        // of 37 that the default 40 would accept.
        QVERIFY(pixelsNear(shot, QColor(0x12, 0xaf, 0x31), 30) > 1000);
    }
};

QTEST_MAIN(TestToolScene)
#include "tst_toolscene.moc"
