#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "support/Colours.h"
#include "support/ReferenceImages.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kestro;

namespace {

std::shared_ptr<Sprite> box(double x, double y, double w, double h, quint32 color, double alpha = 1)
{
    auto s = std::make_shared<Sprite>();
    s->setPosition(x, y);
    s->graphics().beginFill(color, alpha);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    return s;
}

// Thirty outlined, partly see-through circles or boxes scattered over the
// area and a little past its top left.
void scatter(Sprite &holder, quint32 seed, QSize area, bool boxes)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < 30; ++i) {
        auto s = std::make_shared<Shape>();
        s->graphics().lineStyle(2, random.bounded(0xFFFFFF));
        s->graphics().beginFill(random.bounded(0xFFFFFF), 0.4 + random.bounded(0.6));
        if (boxes) {
            const int w = 6 + random.bounded(20);
            s->graphics().drawRect(0, 0, w, 6 + random.bounded(20));
        } else {
            s->graphics().drawCircle(0, 0, 4 + random.bounded(12));
        }
        s->graphics().endFill();
        const int x = random.bounded(-10, area.width());
        s->setPosition(x, random.bounded(-10, area.height()));
        holder.addChild(s);
    }
}

QString dataPath(const QString &name)
{
    return QStringLiteral(KESTRO_SOURCE_DIR "/tests/platform/display/data/") + name;
}

// A frame of the root on a white picture of that size.
QImage painted(DisplayObject &root, QSize size)
{
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    Renderer::render(p, root);
    return target;
}

// The largest difference of any channel between two pictures, and how many pixels differ by more than a step.
QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}


// A small scene with every kind of drawing: fills, gradient, outline, alpha, mask, shadow, a bitmap.
std::shared_ptr<Sprite> scene()
{
    auto root = std::make_shared<Sprite>();
    root->addChild(box(4, 4, 40, 24, 0xD03030));

    auto gradient = std::make_shared<Shape>();
    gradient->graphics().beginGradientFill({0x2040FF, 0xFFFF00}, {1, 1}, {0, 255},
                                           Graphics::createGradientBox(56, 20, 0, 0, 0));
    gradient->graphics().drawRect(0, 0, 56, 20);
    gradient->graphics().endFill();
    gradient->setPosition(4, 36);
    root->addChild(gradient);

    auto line = std::make_shared<Shape>();
    line->graphics().lineStyle(4, 0x106010);
    line->graphics().moveTo(52, 4);
    line->graphics().lineTo(92, 28);
    line->graphics().curveTo(92, 4, 60, 8);
    root->addChild(line);

    auto faded = box(24, 14, 30, 30, 0x2060C0);
    faded->setAlpha(0.5);
    root->addChild(faded);

    auto masked = box(64, 36, 28, 28, 0x804000);
    auto mask = std::make_shared<Shape>();
    mask->graphics().beginFill(0, 0);  // an invisible fill still masks by its shape
    mask->graphics().drawCircle(78, 50, 12);
    root->addChild(masked);
    root->addChild(mask);
    masked->setMask(mask);

    auto shadowed = box(8, 64, 28, 20, 0xF0A000);
    shadowed->setDropShadow(DropShadowFilter{6, 45, 4, 0x000000, 0.8});
    root->addChild(shadowed);

    QImage checker(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixelColor(x, y, (x + y) % 2 ? QColor(Qt::black) : QColor(Qt::white));
    auto bitmap = std::make_shared<Bitmap>(checker);
    bitmap->setPosition(56, 72);
    bitmap->setScale(2);
    bitmap->setRotation(15);
    root->addChild(bitmap);
    return root;
}

} // namespace

class TestDisplayRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sceneMatchesReference()
    {
        auto root = scene();
        const QImage shot = Renderer::snapshot(*root, QSize(96, 96), Qt::white);
        const QImage expected = ReferenceImages::load(shot, dataPath("scene.png"));
        QVERIFY2(!expected.isNull(), "missing reference picture");
        QCOMPARE(expected.size(), shot.size());
        const int differing = ReferenceImages::differingPixels(shot, expected);
        // Font-free and antialiased: allow a little drift between Qt builds.
        QVERIFY2(differing <= 20, qPrintable(QString::number(differing)));
    }

    void livePaintMatchesSnapshot()
    {
        // The cached path the stage takes draws what a direct snapshot draws.
        auto stage = std::make_shared<Stage>();
        auto root = scene();
        stage->addChild(root);
        QImage live(96, 96, QImage::Format_ARGB32_Premultiplied);
        live.fill(Qt::white);
        QPainter p(&live);
        Renderer::render(p, *stage);
        p.end();
        const int differing = ReferenceImages::differingPixels(live, Renderer::snapshot(*root, QSize(96, 96), Qt::white));
        QVERIFY2(differing <= 12, qPrintable(QString::number(differing)));
    }

    void pixels_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("solid fill") << QPoint(10, 10) << QColor(0xD0, 0x30, 0x30);
        QTest::newRow("half alpha over white") << QPoint(50, 31) << QColor(0x90, 0xB0, 0xE0);
        QTest::newRow("half alpha over red") << QPoint(30, 20) << QColor(0x79, 0x48, 0x78);
        QTest::newRow("gradient start") << QPoint(5, 46) << QColor(0x24, 0x44, 0xFB);
        QTest::newRow("inside the mask") << QPoint(78, 50) << QColor(0x80, 0x40, 0x00);
        QTest::newRow("box corner cut by the mask") << QPoint(66, 38) << QColor(Qt::white);
        QTest::newRow("shadow beneath and offset") << QPoint(30, 86) << QColor(0x6D, 0x6D, 0x6D);
        QTest::newRow("no shadow up and left") << QPoint(6, 66) << QColor(Qt::white);
    }
    void pixels()
    {
        QFETCH(QPoint, point);
        QFETCH(QColor, expected);
        auto root = scene();
        const QImage shot = Renderer::snapshot(*root, QSize(96, 96), Qt::white);
        QVERIFY2(Colours::near(at(shot, point.x(), point.y()), expected, 24),
                 qPrintable(at(shot, point.x(), point.y()).name()));
    }

    void alphaAppliedClamped()
    {
        auto root = std::make_shared<Sprite>();
        auto b = box(0, 0, 10, 10, 0x000000);
        root->addChild(b);
        b->setAlpha(1.8);
        QCOMPARE(at(Renderer::snapshot(*root, QSize(10, 10), Qt::white), 5, 5), QColor(Qt::black));
        b->setAlpha(-3);
        QCOMPARE(at(Renderer::snapshot(*root, QSize(10, 10), Qt::white), 5, 5), QColor(Qt::white));
        // Alphas multiply down the tree.
        b->setAlpha(0.5);
        root->setAlpha(0.5);
        auto holder = std::make_shared<Sprite>();
        holder->addChild(root);
        QVERIFY(Colours::near(at(Renderer::snapshot(*holder, QSize(10, 10), Qt::white), 5, 5), QColor(191, 191, 191), 3));
    }

    void snapshotIgnoresOwnTransformAndAppliesMatrix()
    {
        auto b = box(50, 50, 10, 10, 0x0000FF);
        b->setAlpha(0.1);
        b->setVisible(false);
        QTransform m;
        m.translate(5, 5);
        m.scale(2, 2);
        const QImage shot = Renderer::snapshot(*b, QSize(40, 40), QColor(0, 0, 0, 0), m);
        QCOMPARE(at(shot, 4, 4).alpha(), 0);
        QCOMPARE(at(shot, 6, 6), QColor(Qt::blue));
        QCOMPARE(at(shot, 24, 24), QColor(Qt::blue));
        QCOMPARE(at(shot, 26, 26).alpha(), 0);
    }

    void maskOffTheListClipsInTheParentsUnits()
    {
        auto root = std::make_shared<Sprite>();
        auto b = box(10, 0, 20, 20, 0xFF0000);
        root->addChild(b);
        auto mask = std::make_shared<Shape>();
        mask->graphics().beginFill(0);
        mask->graphics().drawRect(0, 0, 20, 10);
        b->setMask(mask);  // the mask is on no list
        const QImage shot = Renderer::snapshot(*root, QSize(40, 40), Qt::white);
        QCOMPARE(at(shot, 15, 5), QColor(Qt::red));
        QCOMPARE(at(shot, 25, 5), QColor(Qt::white));
        QCOMPARE(at(shot, 15, 15), QColor(Qt::white));
        // The mask is not drawn on its own.
        QCOMPARE(at(shot, 5, 5), QColor(Qt::white));
        b->setMask(nullptr);
        QCOMPARE(at(Renderer::snapshot(*root, QSize(40, 40), Qt::white), 25, 15), QColor(Qt::red));
    }

    void textIsDrawn()
    {
        auto t = std::make_shared<TextField>();
        TextFormat f;
        f.size = 24;
        f.color = 0x000000;
        t->setDefaultTextFormat(f);
        t->setText("Kestro");
        t->setWidth(120);
        t->setHeight(40);
        const QImage shot = Renderer::snapshot(*t, QSize(120, 40), Qt::white);
        int dark = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        QVERIFY(dark > 40);
    }

    void movingTurningFadingDoesNotRestroke()
    {
        auto stage = std::make_shared<Stage>();
        auto s = std::make_shared<Sprite>();
        s->graphics().lineStyle(4, 0x000000);
        s->graphics().moveTo(0, 0);
        s->graphics().lineTo(50, 30);
        stage->addChild(s);
        QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
        auto paint = [&] {
            target.fill(Qt::white);
            QPainter p(&target);
            Renderer::render(p, *stage);
        };
        paint();
        QCOMPARE(s->contentPaintCount(), 1);
        s->setPosition(40, 70);
        s->setRotation(33);
        s->setAlpha(0.4);
        paint();
        paint();
        QCOMPARE(s->contentPaintCount(), 1);

        // New drawing, or a new shown scale, strokes again, once.
        s->graphics().lineTo(10, 60);
        paint();
        paint();
        QCOMPARE(s->contentPaintCount(), 2);
        stage->setScale(1.5);
        paint();
        paint();
        QCOMPARE(s->contentPaintCount(), 3);

        // Snapshots at another scale leave the cache alone.
        QTransform big;
        big.scale(3, 3);
        Renderer::snapshot(*s, QSize(50, 50), Qt::white, big);
        paint();
        QCOMPARE(s->contentPaintCount(), 4);
    }

    // A drawing cleared and recorded anew just as it was (a component
    // repainting a box that only moved) shows its kept picture; any other
    // drawing is stroked again. A picture that a live stroke grew shows the
    // longer list, so the shorter one recorded again is drawn afresh.
    void theSameDrawingRecordedAgainKeepsItsPicture()
    {
        auto stage = std::make_shared<Stage>();
        auto s = std::make_shared<Sprite>();
        auto record = [&](quint32 fill) {
            s->graphics().clear();
            s->graphics().lineStyle(4, 0x000000);
            s->graphics().beginFill(fill, 1);
            s->graphics().drawRect(0, 0, 40, 30);
            s->graphics().endFill();
        };
        record(0x3366AA);
        s->setPosition(10, 10);
        stage->addChild(s);
        auto paint = [&] { return painted(*stage, QSize(120, 120)); };
        const QImage first = paint();
        QCOMPARE(s->contentPaintCount(), 1);
        record(0x3366AA);
        s->setPosition(50, 60);
        const QImage moved = paint();
        QCOMPARE(s->contentPaintCount(), 1);
        QCOMPARE(moved.pixelColor(70, 75), QColor(0x3366AA));
        s->setPosition(10, 10);
        QCOMPARE(paint(), first);

        record(0xAA3300);
        QCOMPARE(paint().pixelColor(30, 25), QColor(0xAA3300));
        QCOMPARE(s->contentPaintCount(), 2);
        // Only the picture kept last counts.
        record(0x3366AA);
        QCOMPARE(paint(), first);
        QCOMPARE(s->contentPaintCount(), 3);

        // The added segment stays within the picture, which takes it in place.
        auto line = std::make_shared<Shape>();
        auto start = [&] {
            line->graphics().clear();
            line->graphics().lineStyle(6, 0x103080, 1, Graphics::Caps::Round);
            line->graphics().moveTo(10, 90);
            line->graphics().lineTo(100, 110);
        };
        start();
        stage->addChild(line);
        paint();
        line->graphics().lineTo(10, 110);
        QCOMPARE(paint().pixelColor(30, 110), QColor(0x103080));
        QVERIFY(line->contentMark() > 0);
        const int painted = line->contentPaintCount();
        start();
        QCOMPARE(paint().pixelColor(30, 110), QColor(Qt::white));
        QCOMPARE(line->contentPaintCount(), painted + 1);
    }

    // A rectangular mask on whole device pixels is not drawn to clip: the
    // layer lies inside it. A layer that an opaque picture fills at full
    // opacity is not composed either: its content is painted straight on.
    // Either way the picture is the one a drawn mask and a composed layer
    // give, pixel for pixel, in a frame and in a snapshot.
    void rectangularMaskClipsAsADrawnOneDoes_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("whole pixels") << QPointF(12, 9) << 1.0 << 0.0 << 1.0 << true;
        QTest::newRow("whole pixels, see-through page") << QPointF(12, 9) << 1.0 << 0.0 << 1.0 << false;
        QTest::newRow("faded") << QPointF(12, 9) << 1.0 << 0.0 << 0.6 << true;
        QTest::newRow("half a pixel off") << QPointF(12.5, 9) << 1.0 << 0.0 << 1.0 << true;
        QTest::newRow("scaled onto whole pixels") << QPointF(12, 9) << 2.0 << 0.0 << 1.0 << true;
        QTest::newRow("turned") << QPointF(40, 9) << 1.0 << 20.0 << 1.0 << true;
        QTest::newRow("scaled between pixels") << QPointF(12.3, 9.6) << 1.37 << 0.0 << 1.0 << true;
        QTest::newRow("scaled between pixels, see-through page") << QPointF(7.7, 3.2) << 2.61 << 0.0 << 1.0 << false;
    }
    void rectangularMaskClipsAsADrawnOneDoes()
    {
        QFETCH(QPointF, at);
        QFETCH(double, scale);
        QFETCH(double, turn);
        QFETCH(double, alpha);
        QFETCH(bool, opaque);
        auto build = [&](bool drawnMask) {
            auto stage = std::make_shared<Stage>();
            auto holder = std::make_shared<Sprite>();
            holder->setPosition(at.x(), at.y());
            holder->setScale(scale);
            holder->setRotation(turn);
            holder->setAlpha(alpha);
            // The page: a background larger than the clip, shapes over it and past its edge.
            auto page = box(-3, -3, 110, 90, 0xF0F0E0, opaque ? 1 : 0.7);
            holder->addChild(page);
            scatter(*holder, 5, QSize(110, 90), false);
            auto clip = std::make_shared<Sprite>();
            clip->graphics().beginFill(0xFFFFFF, 1);
            clip->graphics().drawRect(0, 0, 100, 80);
            clip->graphics().endFill();
            // A child adds nothing to the shape, yet the mask is then drawn.
            if (drawnMask)
                clip->addChild(std::make_shared<Sprite>());
            holder->addChild(clip);
            holder->setMask(clip);
            stage->addChild(holder);
            return stage;
        };
        auto cut = build(false);
        auto drawn = build(true);
        // Twice: the second frame draws from the kept pictures.
        for (int n = 0; n < 2; ++n)
            QCOMPARE(painted(*cut, QSize(260, 200)), painted(*drawn, QSize(260, 200)));
        QCOMPARE(Renderer::snapshot(*cut, QSize(260, 200), Qt::white),
                 Renderer::snapshot(*drawn, QSize(260, 200), Qt::white));
    }

    // A picture of one filled rectangle sampled at a scale or between pixels
    // is filled wherever every pixel it touches samples its opaque inside:
    // a backdrop reaching past the screen, a page with its edges in view,
    // under shapes, in bands and in a masked layer, come out as the sampled
    // picture does, pixel for pixel.
    void filledPictureMatchesItsSampledPicture_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("page");
        QTest::addColumn<bool>("masked");
        QTest::newRow("backdrop past the screen") << QPointF(-7.3, -5.6) << 1.12 << QRectF(0, 0, 300, 260) << false;
        QTest::newRow("page in view") << QPointF(10.4, 7.7) << 1.12 << QRectF(5, 5, 180, 140) << false;
        QTest::newRow("scaled down") << QPointF(-20.3, -15.9) << 0.94 << QRectF(0, 0, 320, 280) << false;
        QTest::newRow("scaled up, masked") << QPointF(-9.7, -4.2) << 2.61 << QRectF(0, 0, 110, 85) << true;
        QTest::newRow("page in view, masked") << QPointF(10.4, 7.7) << 1.12 << QRectF(5, 5, 180, 140) << true;
    }
    void filledPictureMatchesItsSampledPicture()
    {
        QFETCH(QPointF, at);
        QFETCH(double, scale);
        QFETCH(QRectF, page);
        QFETCH(bool, masked);
        auto build = [&](bool plain) {
            auto stage = std::make_shared<Stage>();
            auto holder = std::make_shared<Sprite>();
            holder->setPosition(at.x(), at.y());
            holder->setScale(scale);
            auto filled = box(page.x(), page.y(), page.width(), page.height(), 0x6FAECE);
            // A pen move inside draws nothing more, yet the picture is then
            // no longer one filled rectangle's: it is sampled everywhere.
            if (!plain)
                filled->graphics().moveTo(1, 1);
            holder->addChild(filled);
            scatter(*holder, 9, QSize(200, 160), true);
            if (masked) {
                auto clip = box(2.5, 3.5, 170, 130, 0xFFFFFF);
                holder->addChild(clip);
                holder->setMask(clip);
            }
            stage->addChild(holder);
            return stage;
        };
        auto filled = build(true);
        auto sampled = build(false);
        QVERIFY(filled->getChildAt(0)->asContainer()->getChildAt(0)->filledRect().has_value());
        QVERIFY(!sampled->getChildAt(0)->asContainer()->getChildAt(0)->filledRect().has_value());
        // Twice: the second frame draws from the kept pictures.
        for (int n = 0; n < 2; ++n)
            QCOMPARE(painted(*filled, QSize(260, 200)), painted(*sampled, QSize(260, 200)));
    }

    // A held object is shown as one picture of it however it is moved and
    // scaled: nothing under it is drawn again. A change under it shows, and
    // let go it is painted as a copy never held is; captures draw it as it is.
    void heldObjectShowsOnePicture()
    {
        auto build = [] {
            auto stage = std::make_shared<Stage>();
            auto holder = std::make_shared<Sprite>();
            holder->setPosition(10, 10);
            QRandomGenerator random(7);
            for (int i = 0; i < 20; ++i) {
                auto s = std::make_shared<Shape>();
                s->graphics().lineStyle(2, random.bounded(0xFFFFFF));
                s->graphics().beginFill(random.bounded(0xFFFFFF), 1);
                s->graphics().drawRect(0, 0, 6 + random.bounded(20), 6 + random.bounded(20));
                s->graphics().endFill();
                s->setPosition(random.bounded(0, 100), random.bounded(0, 80));
                holder->addChild(s);
            }
            stage->addChild(holder);
            return std::pair{stage, holder};
        };
        auto [stage, held] = build();
        auto [plainStage, plain] = build();
        const QSize size(300, 260);
        painted(*stage, size);
        held->setHeldAsPicture(true);
        const auto strokes = [&held = held] {
            int sum = 0;
            for (const auto &child : held->children())
                sum += child->contentPaintCount();
            return sum;
        };
        const int taken = strokes();
        for (double scale = 1; scale < 2; scale *= 1.07) {
            held->setScale(scale);
            held->setPosition(10 + 20 * scale, 10);
            plain->setScale(scale);
            plain->setPosition(10 + 20 * scale, 10);
            const QImage frame = painted(*stage, size);
            QCOMPARE(strokes(), taken);
            QVERIFY(ReferenceImages::differingPixels(frame, painted(*plainStage, size), 96) < 200);
        }
        const auto captured = [&size](DisplayObject &root) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            Renderer::capture(image, root);
            return image;
        };
        QCOMPARE(captured(*stage), captured(*plainStage));

        const auto blacken = [](const std::shared_ptr<Sprite> &holder) {
            auto top = std::static_pointer_cast<Shape>(holder->children().back());
            top->graphics().clear();
            top->graphics().beginFill(0x000000, 1);
            top->graphics().drawRect(0, 0, 40, 40);
            top->graphics().endFill();
            return top->localToGlobal(QPointF(20, 20)).toPoint();
        };
        const QPoint inside = blacken(held);
        QCOMPARE(at(painted(*stage, size), inside.x(), inside.y()), QColor(Qt::black));
        blacken(plain);
        held->setHeldAsPicture(false);
        QVERIFY(stage->isDirty());
        QCOMPARE(painted(*stage, size), painted(*plainStage, size));
    }

    // A mask inside a layer that is drawn away from the origin clips at its
    // own place, in a frame and in a snapshot.
    void maskInsideAnOffsetLayerClipsInPlace()
    {
        auto stage = std::make_shared<Stage>();
        auto outer = std::make_shared<Sprite>();
        outer->setPosition(20.5, 10);  // half a pixel: the outer clip is drawn
        outer->addChild(box(0, 0, 150, 100, 0xE0E0E0));
        auto outerClip = box(0, 0, 140, 90, 0);
        outer->addChild(outerClip);
        outer->setMask(outerClip);
        auto inner = std::make_shared<Sprite>();
        inner->setPosition(30, 20);
        inner->addChild(box(-10, -10, 80, 80, 0x2040C0));
        auto innerClip = box(0, 0, 50, 40, 0);
        inner->addChild(innerClip);
        inner->setMask(innerClip);
        outer->addChild(inner);
        stage->addChild(outer);
        const QImage frame = painted(*stage, QSize(200, 140));
        const QImage shot = Renderer::snapshot(*stage, QSize(200, 140), Qt::white);
        // The inner clip spans 50.5 to 100.5 across and 30 to 70 down.
        for (const QImage &picture : {frame, shot}) {
            QCOMPARE(picture.pixelColor(52, 32), QColor(0x2040C0));
            QCOMPARE(picture.pixelColor(98, 68), QColor(0x2040C0));
            QCOMPARE(picture.pixelColor(48, 32), QColor(0xE0E0E0));
            QCOMPARE(picture.pixelColor(52, 28), QColor(0xE0E0E0));
            QCOMPARE(picture.pixelColor(103, 68), QColor(0xE0E0E0));
            QCOMPARE(picture.pixelColor(98, 72), QColor(0xE0E0E0));
        }
    }

    void hugeScaleIsNotCached()
    {
        auto stage = std::make_shared<Stage>();
        auto s = box(0, 0, 10, 10, 0x00FF00);
        stage->addChild(s);
        s->setScale(2000);  // a 20000 px picture
        s->setPosition(-5000, -5000);
        QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 2; ++i) {
            target.fill(Qt::white);
            QPainter p(&target);
            Renderer::render(p, *stage);
        }
        QCOMPARE(s->contentPaintCount(), 2);
        QCOMPARE(at(target, 25, 25), QColor(Qt::green));
    }

    void offScreenObjectsAreSkipped()
    {
        auto stage = std::make_shared<Stage>();
        auto s = box(500, 500, 10, 10, 0x00FF00);
        stage->addChild(s);
        QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        Renderer::render(p, *stage);
        QCOMPARE(s->contentPaintCount(), 0);
    }

    // A stored geometry that is not a number (a text such as "x" read as a
    // number) reaches the display object; it must neither move the object
    // nor reach the integer rectangles of the shadow and mask layers.
    void nonFiniteGeometryIsKeptOut_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("x NaN") << "x" << nan;
        QTest::newRow("y NaN") << "y" << nan;
        QTest::newRow("x infinite") << "x" << inf;
        QTest::newRow("y minus infinite") << "y" << -inf;
        QTest::newRow("scaleX NaN") << "scaleX" << nan;
        QTest::newRow("scaleY infinite") << "scaleY" << inf;
        QTest::newRow("scale NaN") << "scale" << nan;
    }
    void nonFiniteGeometryIsKeptOut()
    {
        QFETCH(QString, property);
        QFETCH(double, value);
        auto stage = std::make_shared<Stage>();
        auto shadowed = box(10, 10, 20, 20, 0x0000FF);
        shadowed->setDropShadow(DropShadowFilter{4, 45, 4, 0x000000, 0.5});
        auto masked = box(10, 40, 20, 20, 0x00FF00);
        auto mask = box(10, 40, 10, 20, 0);
        masked->setMask(mask);
        stage->addChild(shadowed);
        stage->addChild(masked);
        for (DisplayObject *o : {static_cast<DisplayObject *>(shadowed.get()), static_cast<DisplayObject *>(masked.get())}) {
            if (property == "x")
                o->setX(value);
            else if (property == "y")
                o->setY(value);
            else if (property == "scaleX")
                o->setScaleX(value);
            else if (property == "scaleY")
                o->setScaleY(value);
            else
                o->setScale(value);
        }
        mask->setX(value);
        QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        {
            QPainter p(&target);
            Renderer::render(p, *stage);
        }
        QVERIFY(std::isfinite(shadowed->x()) && std::isfinite(shadowed->y()));
        QVERIFY(std::isfinite(shadowed->scaleX()) && std::isfinite(shadowed->scaleY()));
        QCOMPARE(shadowed->x(), 10.0);
        QCOMPARE(shadowed->scaleX(), 1.0);
        // Drawn where it was, shadow and mask intact.
        QCOMPARE(at(target, 20, 20), QColor(Qt::blue));
        QCOMPARE(at(target, 15, 50), QColor(Qt::green));
        QCOMPARE(at(target, 25, 50), QColor(Qt::white));
        QVERIFY(qGray(target.pixel(33, 33)) < 255);
    }

    // A drawing whose own bounds are not finite is skipped, not cached or layered.
    void nonFiniteBoundsAreSkipped()
    {
        class Unbounded : public Shape {
        public:
            QRectF contentBounds() const override
            {
                return QRectF(std::numeric_limits<double>::quiet_NaN(), 0, 10, 10);
            }
        };
        auto stage = std::make_shared<Stage>();
        auto s = std::make_shared<Unbounded>();
        s->graphics().beginFill(0xFF0000);
        s->graphics().drawRect(0, 0, 10, 10);
        s->setDropShadow(DropShadowFilter{4, 45, 4, 0x000000, 0.5});
        stage->addChild(s);
        auto plain = std::make_shared<Unbounded>();
        stage->addChild(plain);
        QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter p(&target);
        Renderer::render(p, *stage);
        p.end();
        QCOMPARE(at(target, 5, 5), QColor(Qt::white));
        QCOMPARE(plain->contentPaintCount(), 0);
    }

    // A frame of many pictures is composited in bands on several threads and
    // its stale pictures are drawn on several threads: the frame is the one a
    // single thread paints, every picture drawn once.
    void threadedFrameMatchesSingleThreaded()
    {
        auto build = [] {
            auto stage = std::make_shared<Stage>();
            QRandomGenerator random(3);
            for (int i = 0; i < 120; ++i) {
                auto s = std::make_shared<Shape>();
                s->graphics().beginFill(random.bounded(0xFFFFFF), 0.7);
                s->graphics().drawCircle(0, 0, 6 + random.bounded(10));
                s->graphics().endFill();
                s->graphics().lineStyle(3, random.bounded(0xFFFFFF));
                s->graphics().moveTo(-10, -5);
                s->graphics().lineTo(12, 8);
                s->setPosition(random.bounded(160), random.bounded(300));
                s->setRotation(random.bounded(360));
                s->setAlpha(0.3 + random.bounded(0.7));
                stage->addChild(s);
            }
            auto shadowed = box(20, 140, 40, 30, 0xF0A000);
            shadowed->setDropShadow(DropShadowFilter{6, 45, 4, 0x000000, 0.8});
            stage->addChild(shadowed);
            QImage checker(8, 8, QImage::Format_ARGB32);
            checker.fill(Qt::black);
            checker.setPixelColor(3, 3, Qt::white);
            auto bitmap = std::make_shared<Bitmap>(checker, true);
            bitmap->setPosition(100, 100);
            bitmap->setScale(3);
            bitmap->setRotation(20);
            stage->addChild(bitmap);
            return stage;
        };
        auto paint = [](Stage &stage, int threads) {
            Renderer::setMaxThreads(threads);
            QImage target(160, 300, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::white);
            QPainter p(&target);
            Renderer::render(p, stage);
            p.end();
            Renderer::setMaxThreads(0);
            return target;
        };
        auto one = build();
        auto many = build();
        const QImage single = paint(*one, 1);
        for (int frame = 0; frame < 2; ++frame) {
            const QImage threaded = paint(*many, 8);
            // A clipped painter rounds a few edge pixels by a level or two.
            QCOMPARE(ReferenceImages::differingPixels(single, threaded, 3), 0);
        }
        for (const auto &child : many->children())
            if (child->cachesContent())
                QCOMPARE(child->contentPaintCount(), 1);
    }

    // A line that continues the open stroke is added onto the kept picture;
    // bounds, hits and the picture are those of the same list drawn afresh.
    // Strokes whose segments do not join into round ends, or that lie over
    // something visible, are drawn again in full.
    void growingStrokeMatchesFreshDrawing_data()
    {
        QTest::addColumn<int>("caps");
        QTest::addColumn<bool>("fillBelow");
        QTest::addColumn<bool>("added");
        QTest::newRow("round") << int(Graphics::Caps::Round) << false << true;
        QTest::newRow("square caps") << int(Graphics::Caps::Square) << false << false;
        QTest::newRow("over a visible fill") << int(Graphics::Caps::Round) << true << false;
    }
    void growingStrokeMatchesFreshDrawing()
    {
        QFETCH(int, caps);
        QFETCH(bool, fillBelow);
        QFETCH(bool, added);
        auto start = [&](Shape &s) {
            if (fillBelow) {
                s.graphics().beginFill(0xFFE000, 0.5);
                s.graphics().drawRect(0, 0, 80, 80);
                s.graphics().endFill();
            }
            s.graphics().lineStyle(7, 0x103080, 0.6, Graphics::Caps(caps));
            s.graphics().moveTo(10, 10);
            s.graphics().lineTo(20, 12);
        };
        const QList<QPointF> points{{70, 40}, {30, 70}, {40, 5}, {75, 75}, {5, 60}};
        auto stage = std::make_shared<Stage>();
        auto live = std::make_shared<Shape>();
        start(*live);
        stage->addChild(live);
        QImage shown(90, 90, QImage::Format_ARGB32_Premultiplied);
        auto show = [&](DisplayObject &root, QImage &target) {
            target.fill(Qt::white);
            QPainter p(&target);
            Renderer::render(p, root);
        };
        show(*stage, shown);
        for (const QPointF &at : points) {
            live->graphics().lineTo(at.x(), at.y());
            show(*stage, shown);
        }
        QCOMPARE(live->contentMark() > 0, added);

        auto freshStage = std::make_shared<Stage>();
        auto fresh = std::make_shared<Shape>();
        start(*fresh);
        for (const QPointF &at : points)
            fresh->graphics().lineTo(at.x(), at.y());
        freshStage->addChild(fresh);
        QImage expected(90, 90, QImage::Format_ARGB32_Premultiplied);
        show(*freshStage, expected);

        QCOMPARE(live->graphics().commandStrings(), fresh->graphics().commandStrings());
        QCOMPARE(live->graphics().bounds(), fresh->graphics().bounds());
        for (const QPointF &probe : {QPointF(50, 25), QPointF(35, 38), QPointF(60, 60), QPointF(5, 5)})
            QCOMPARE(live->graphics().hit(probe), fresh->graphics().hit(probe));
        QCOMPARE(ReferenceImages::differingPixels(shown, expected, 3), 0);
    }

    void repaintFlag()
    {
        auto stage = std::make_shared<Stage>();
        int requests = 0;
        stage->setRepaintCallback([&] { ++requests; });
        stage->markPainted();
        QVERIFY(!stage->needsRepaint());

        auto s = box(0, 0, 10, 10, 0);
        stage->addChild(s);
        QVERIFY(stage->needsRepaint());
        s->setX(5);
        s->graphics().lineTo(3, 3);
        QCOMPARE(requests, 1);  // once until painted

        QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&target);
            Renderer::render(p, *stage);
        }
        stage->markPainted();
        QVERIFY(!stage->needsRepaint());

        // Past 1 nothing shows; no repaint.
        s->setAlpha(1.5);
        QVERIFY(!stage->needsRepaint());
        s->setAlpha(0.5);
        QVERIFY(stage->needsRepaint());
        QCOMPARE(requests, 2);

        // Objects off the stage do not ask.
        stage->markPainted();
        auto loose = box(0, 0, 5, 5, 0);
        loose->setX(9);
        QVERIFY(!stage->needsRepaint());
        // A mask kept off the list still repaints what it clips.
        s->setMask(loose);
        stage->markPainted();
        loose->setX(1);
        QVERIFY(stage->needsRepaint());
    }
};

QTEST_MAIN(TestDisplayRender)
#include "tst_displayrender.moc"
