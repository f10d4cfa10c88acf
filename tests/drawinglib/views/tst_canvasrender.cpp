#include "CanvasFixture.h"

#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/PropertyNames.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"
#include "support/Colours.h"

#include <QtTest>

using namespace kestro;

namespace {

DisplayObjectContainer *shownOf(const std::shared_ptr<Component> &component)
{
    return component->displayObject()->asContainer();
}

// How many holders of that name stand anywhere under the display.
int countNamed(const DisplayObject &display, const QString &name)
{
    int n = display.name() == name ? 1 : 0;
    if (const DisplayObjectContainer *holder = display.asContainer())
        for (const auto &child : holder->children())
            n += countNamed(*child, name);
    return n;
}

const Bitmap *pictureIn(DisplayObjectContainer &group)
{
    auto *holder = group.getChildByName(DrawingConstants::BITMAP_CONTAINER);
    auto *container = holder ? holder->asContainer() : nullptr;
    return container ? dynamic_cast<const Bitmap *>(container->getChildByName(QStringLiteral("bitmap"))) : nullptr;
}

// The kest with a background group (not a picture) under its Canvas.
void withTemplate(const std::shared_ptr<Group> &canvas, int frame)
{
    CanvasFixture::fillFrame(canvas, frame);
    auto base = canvas->parent();
    auto templ = CanvasFixture::group(QStringLiteral("Template"), 0, 0, 600, 600, 0xD8D0F0);
    templ->setParent(base);
    auto children = base->getChildComponents();
    children.insert(children.begin(), templ);
    base->setChildComponents(children);
}

QRgb pixelAt(const QImage &image, QPointF at)
{
    return image.pixel(int(at.x()), int(at.y()));
}

} // namespace

class TestCanvasRender : public QObject {
    Q_OBJECT
    CanvasFixture c;

private Q_SLOTS:
    void init() { c.setUp(); }
    void cleanup() { c.tearDown(); }

    // The groups around the edited one become pictures, parent first, each
    // holder directly beneath its path child; the edited group stays live.
    void flattenAndShowLive()
    {
        c.openSettled();
        c.enter({"A", "G"});
        const size_t mark = CanvasFixture::logMark();
        c.view->renderAsImage();
        QCOMPARE(c.renderLog(mark), QStringList({"rendering as image", "rendering A as image",
                                                 "rendering Canvas as image", "rendering Base as image"}));
        QVERIFY(c.view->isRenderedAsImage());
        const auto check = [this] {
            for (const auto &[group, child] : {std::pair{QStringList{"A"}, QStringList{"A", "G"}},
                                               std::pair{QStringList{}, QStringList{"A"}}}) {
                DisplayObjectContainer *holder =
                    group.isEmpty() ? shownOf(c.editor->canvasGroup()) : shownOf(c.find(group));
                QCOMPARE(countNamed(*holder, DrawingConstants::BITMAP_CONTAINER) -
                             countNamed(*c.find(child)->displayObject(), DrawingConstants::BITMAP_CONTAINER),
                         1);
                const int at = holder->getChildIndex(holder->getChildByName(DrawingConstants::BITMAP_CONTAINER));
                QCOMPARE(holder->getChildAt(at + 1), c.find(child)->displayObject().get());
                QVERIFY(c.find(child)->displayObject()->visible());
            }
            DisplayObjectContainer *base = shownOf(c.editor->baseGroup());
            const int flattened = base->getChildIndex(base->getChildByName(DrawingConstants::BITMAP_CONTAINER));
            QCOMPARE(base->getChildAt(flattened + 1),
                     c.editor->canvasGroup()->displayObject().get());
            // G2 stood above G: now it is in A's picture, below G.
            QVERIFY(!c.find({"A", "G2"})->displayObject()->visible());
            QVERIFY(!shownOf(c.find({"A", "G"}))->getChildByName(DrawingConstants::BITMAP_CONTAINER));
        };
        check();

        // Already flattened: nothing more.
        size_t again = CanvasFixture::logMark();
        c.view->renderAsImage();
        QVERIFY(c.renderLog(again).isEmpty());
        again = CanvasFixture::logMark();
        c.view->renderAsComponents();
        QCOMPARE(c.renderLog(again), QStringList{"rendering as components"});
        QVERIFY(!c.view->isRenderedAsImage());
        for (const auto &child : c.find({"A", "G"})->displayObject()->asContainer()->children())
            QVERIFY(child->visible());
        c.view->renderAsImage();
        check();

        // Locked: neither changes anything, and nothing is logged.
        c.view->setIsRendering(true);
        again = CanvasFixture::logMark();
        c.view->renderAsComponents();
        c.view->renderAsImage();
        QVERIFY(c.renderLog(again).isEmpty());
        QVERIFY(c.view->isRenderedAsImage());
    }

    // Undo through the canvas's button: the engine edits the group again,
    // flattens what lies round it and shows it live, in that order.
    void undoRendersAroundTheGroup()
    {
        c.openSettled();
        c.enter({"A", "G"});
        auto r = c.find({"A", "G", "Gr"});
        const double left = r->left();
        c.editor->addCommand(c.editor->propertyCommand(r, PropertyNames::LEFT, left + 10, left));
        const size_t mark = CanvasFixture::logMark();
        c.f.tap(QPointF(20, 1314 / 2.0 - 25));
        const QStringList lines = c.renderLog(mark);
        QVERIFY(lines.size() >= 5);
        const int image = int(lines.lastIndexOf(QStringLiteral("rendering as image")));
        QVERIFY(image >= 0);
        QCOMPARE(lines.mid(image), QStringList({"rendering as image", "rendering A as image",
                                                 "rendering Canvas as image",
                                                 "rendering Base as image", "rendering as components"}));
        QCOMPARE(c.find({"A", "G", "Gr"})->left(), left);
    }

    // A group in the page's left half: its cut reaches past the canvas's
    // left edge. What lies there is white, and the content stays in place.
    void captureKeepsItsPlace()
    {
        c.openSettled();
        auto bitmap = c.view->renderGroupAsImage(c.groupAt({"A"}));
        QVERIFY(bitmap);
        // The group's box with the margins that centre it in the Canvas, not its drawn extent.
        const double dx = (600 - 300) / 2.0, dy = (600 - 240) / 2.0;
        QCOMPARE(bitmap->x(), -dx);
        QCOMPARE(bitmap->y(), -dy);
        QCOMPARE(bitmap->width(), 600.0);
        QCOMPARE(bitmap->height(), 600.0);
        const QImage image = bitmap->bitmapData();
        // Only the cut was drawn: the box and margins at this scale.
        QCOMPARE(image.width(), int(std::trunc(600 * c.scale())));
        QCOMPARE(image.height(), int(std::trunc(600 * c.scale())));
        const double perUnit = image.width() / 600.0;
        // From the cut's left: 35 units beyond the Shell's edge (A stands at
        // 115 in the Shell), then 75 of the Shell, then the page.
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(10, 300) * perUnit), 0xFFFFFF, 12));
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(60, 300) * perUnit), 0x6FAECE, 12));
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(130, 300) * perUnit), 0xFFFFFF, 12));
        // A's rectangle where nothing lies over it, in place (a few units in
        // from its outline, drawn as softly as the screen draws it).
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(dx + 285, dy + 232) * perUnit), 0xF4E3B0, 12));
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(dx + 10, dy + 4) * perUnit), 0xF4E3B0, 12));
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(dx + 10, dy - 40) * perUnit), 0xFFFFFF, 12));
    }

    // A turned enclosing group is captured upright, and the canvas stands
    // as it stood afterwards.
    void capturesATurnedGroupUpright()
    {
        c.openSettled();
        auto a = c.find({"A"});
        c.editor->addCommand(c.editor->propertyCommand(a, PropertyNames::RAW_ANGLE, 30.0, 0.0));
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        c.enter({"A", "G"});
        const auto canvas = c.player->canvas();
        const QTransform before = canvas->transformMatrix();
        c.view->renderAsImage();
        QCOMPARE(canvas->transformMatrix(), before);
        const Bitmap *picture = pictureIn(*shownOf(c.find({"A"})));
        QVERIFY(picture);
        const QImage image = picture->bitmapData();
        const double perUnit = image.width() / 600.0;
        // A's rectangle, faded as G's sibling, upright in A's units.
        const double dx = 150, dy = 180;
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(dx + 285, dy + 232) * perUnit), 0xFBEEE0, 12));
        QVERIFY(Colours::nearRgb(pixelAt(image, QPointF(dx + 150, dy + 12) * perUnit), 0xFBEEE0, 12));
        QVERIFY(!Colours::nearRgb(pixelAt(image, QPointF(dx + 150, dy - 12) * perUnit), 0xFBEEE0, 12));
    }

    // Deep in, the cut would be thousands of pixels a side: it is drawn at
    // most 4096 and shown at the group's size all the same.
    void deepZoomCapturesWithinBounds()
    {
        c.openSettled();
        c.enter({"A", "G"});
        c.editor->setCurrentScale(12);
        auto bitmap = c.view->renderGroupAsImage(c.groupAt({"A"}));
        QVERIFY(bitmap);
        QVERIFY(bitmap->bitmapData().width() <= 4096);
        QVERIFY(bitmap->bitmapData().height() <= 4096);
        QCOMPARE(bitmap->width(), 600.0);
        QCOMPARE(bitmap->height(), 600.0);
    }

    void templateAsOnePicture()
    {
        c.openSettled(3, &withTemplate);
        auto templ = c.editor->templateGroup();
        QVERIFY(templ);
        c.view->renderAsImage();
        DisplayObjectContainer *holder = shownOf(templ);
        DisplayObject *picture = holder->getChildByName(DrawingConstants::TEMPLATE_BITMAP_NAME);
        QVERIFY(picture);
        QCOMPARE(holder->getChildIndex(picture), holder->numChildren() - 1);
        QVERIFY(!templ->getChildComponents().front()->displayObject()->visible());
        c.view->renderAsComponents();
        c.view->renderAsImage();
        QCOMPARE(countNamed(*holder, DrawingConstants::TEMPLATE_BITMAP_NAME), 1);
        c.view->removeTemplateBitmap();
        QCOMPARE(countNamed(*holder, DrawingConstants::TEMPLATE_BITMAP_NAME), 0);
        QVERIFY(!templ->getChildComponents().front()->displayObject()->visible());
    }

    // The tracing picture over the edited group: one holder, laid again over
    // the new frame's group, ended by a change of group.
    void redrawMode()
    {
        c.openSettled();
        c.enter({"A"});
        auto a = c.groupAt({"A"});
        const QTransform before = c.player->canvas()->transformMatrix();
        c.view->renderAsRedraw(a);
        QCOMPARE(c.player->canvas()->transformMatrix(), before);
        QVERIFY(c.view->redrawBitmap());
        c.view->applyRedrawBitmapToGroup(a);
        QVERIFY(c.view->isRedrawing());
        DisplayObjectContainer *holder = shownOf(a);
        QCOMPARE(holder->getChildAt(holder->numChildren() - 1),
                 static_cast<DisplayObject *>(c.view->redrawContainer()));
        QCOMPARE(c.view->redrawContainer()->alpha(), 0.2);

        c.editor->editFrameNumber(1);
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(c.editor->frameNumber(), 1);
        QVERIFY(c.view->isRedrawing());
        QCOMPARE(countNamed(*c.player->canvas(), DrawingConstants::REDRAW_CONTAINER), 1);
        QCOMPARE(c.view->redrawContainer()->parent(), shownOf(c.find({"A"})));

        c.editor->editGroup(c.editor->canvasGroup());
        QVERIFY(!c.view->isRedrawing());
        QCOMPARE(countNamed(*c.player->canvas(), DrawingConstants::REDRAW_CONTAINER), 0);

        // A capture of nothing still puts the canvas back.
        auto empty = CanvasFixture::group(QStringLiteral("E"), 10, 10, 0, 0, 0);
        empty->addChildComponent(CanvasFixture::group(QStringLiteral("F"), 0, 0, 0, 0, 0));
        c.editor->addCommand(
            c.editor->componentCommand(QStringLiteral("ComponentAdd"), empty, c.editor->canvasGroup()));
        const QTransform standing = c.player->canvas()->transformMatrix();
        c.view->renderAsRedraw(c.groupAt({"E", "F"}));
        QVERIFY(!c.view->redrawBitmap());
        QCOMPARE(c.player->canvas()->transformMatrix(), standing);
    }

    // A hidden child of the edited group shows faintly while editing.
    void hiddenChildShowsFaintly()
    {
        c.openSettled();
        c.enter({"A"});
        auto g2 = c.find({"A", "G2"});
        c.editor->addCommand(c.editor->propertyCommand(g2, PropertyNames::VISIBLE, false, true));
        c.view->renderAsComponents();
        QVERIFY(g2->displayObject()->visible());
        QCOMPARE(c.find({"A", "G2"})->displayObject()->alpha(), 0.2);
    }

    // The kest on the canvas with the turned group B edited: the mask and
    // border turned round it (a turned group keeps its own box while it is
    // edited), its sibling A faded.
    void looksRight()
    {
        c.openSettled();
        auto b = c.find({"B"});
        c.editor->addCommand(c.editor->propertyCommand(b, PropertyNames::RAW_ANGLE, 20.0, 0.0));
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        c.enter({"B"});
        // The whole page in view, to see what lies round it.
        c.view->zoomToComponent(c.editor->canvasGroup());
        c.f.clock->advance(CanvasFixture::SETTLE_MS);
        QCOMPARE(c.scale(), 1.12);
        c.looksLike(QStringLiteral("canvas-masked-group.png"), QStringLiteral("canvas_masked_group.png"));
    }
};

QTEST_MAIN(TestCanvasRender)
#include "tst_canvasrender.moc"
