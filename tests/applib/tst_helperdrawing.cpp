#include "applib/utilities/Helper.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

#include <QtTest>

using namespace kestro;

class TestHelperDrawing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordedCommands()
    {
        Sprite s;
        Helper::drawRect(s, QRectF(1, 2, 30, 40), 2, 0xFF0000);
        const QStringList rect = s.graphics().commandStrings();
        QVERIFY(rect.size() >= 4);
        QVERIFY(rect.first().startsWith(QStringLiteral("lineStyle(2")));
        QVERIFY(rect.at(1).startsWith(QStringLiteral("beginFill(")));
        QVERIFY(rect.at(2).startsWith(QStringLiteral("drawRect(1,2,30,40")));
        QVERIFY(rect.last().startsWith(QStringLiteral("endFill")));

        // Drawing helpers add; drawArrow starts over and turns the object.
        Helper::drawEllipse(s, QRectF(0, 0, 10, 20), 1, 0);
        QVERIFY(s.graphics().commandStrings().size() > rect.size());
        Helper::drawArrow(s, 5, 5, 0x00FF00, 1, 8, 45);
        const QStringList arrow = s.graphics().commandStrings();
        QVERIFY(arrow.contains(QStringLiteral("moveTo(0,0)")));
        QVERIFY(arrow.contains(QStringLiteral("lineTo(-8,8)")));
        QVERIFY(arrow.contains(QStringLiteral("lineTo(8,8)")));
        QVERIFY(!arrow.join(QLatin1Char(' ')).contains(QStringLiteral("drawRect")));
        QCOMPARE(s.rotation(), 45.0);
        QCOMPARE(s.x(), 0.0);

        Sprite dots;
        Helper::drawHorizontalDottedLine(dots, 3, 4, 1, 0xFFFFFF);
        const QStringList d = dots.graphics().commandStrings().filter(QStringLiteral("drawCircle"));
        QCOMPARE(d.size(), 3);
        QVERIFY(d.at(2).startsWith(QStringLiteral("drawCircle(16,0,1")));
    }

    void rotateComponentKeepsThePivot()
    {
        auto parent = std::make_shared<Sprite>();
        auto box = std::make_shared<Sprite>();
        box->graphics().beginFill(0, 1);
        box->graphics().drawRect(0, 0, 100, 50);
        box->graphics().endFill();
        box->setPosition(10, 20);
        parent->addChild(box);
        const QPointF pivotBefore = box->transformMatrix().map(QPointF(50, 25));
        Helper::rotateComponent(*box, 90);
        QCOMPARE(box->rotation(), 90.0);
        const QPointF pivotAfter = box->transformMatrix().map(QPointF(50, 25));
        QVERIFY(QLineF(pivotBefore, pivotAfter).length() < 1e-9);
        // Back to 0 about the same pivot: the first place again.
        Helper::rotateComponent(*box, 0, QPointF(50, 25));
        QVERIFY(std::abs(box->x() - 10) < 1e-9 && std::abs(box->y() - 20) < 1e-9);
        QVERIFY(std::abs(box->rotation()) < 1e-9);
    }

    void cropImage_data()
    {
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QPointF>("same");
        QTest::newRow("negative x counts as 0") << QPointF(-10, 5) << QPointF(0, 5);
        QTest::newRow("negative both") << QPointF(-3, -7) << QPointF(0, 0);
    }
    void cropImage()
    {
        QFETCH(QPointF, origin);
        QFETCH(QPointF, same);
        QImage source(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                source.setPixel(x, y, qRgb(x * 2, y * 2, 50));
        const QImage a = Helper::cropImage(source, origin, 100, 80);
        QCOMPARE(a.size(), QSize(100, 80));
        QCOMPARE(a, Helper::cropImage(source, same, 100, 80));
        QCOMPARE(a.pixel(3, 4), source.pixel(int(same.x()) + 3, int(same.y()) + 4));
    }
    void cropImageEdges()
    {
        QImage source(50, 50, QImage::Format_RGB32);
        source.fill(Qt::black);
        // Beyond the source stays white.
        const QImage c = Helper::cropImage(source, QPointF(40, 40), 20, 20);
        QCOMPARE(c.pixel(5, 5), qRgb(0, 0, 0));
        QCOMPARE(c.pixel(15, 15), qRgb(255, 255, 255));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Helper::cropImage(source, QPointF(0, 0), 0.5, 10));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Helper::cropImage(source, QPointF(0, 0), 10, 0));
    }

    void renderComponentAsBitmap()
    {
        Sprite s;
        s.graphics().beginFill(0xFF0000, 1);
        s.graphics().drawRect(0, 0, 200, 100);
        s.graphics().endFill();
        s.setPosition(30, 40);
        s.setRotation(30);
        s.setScale(2);
        // Drawn in its own units: its place, turn and scale do not apply.
        const QImage picture = Helper::renderComponentAsBitmap(s);
        QCOMPARE(picture.size(), QSize(int(s.width()), int(s.height()) + 1));
        s.setRotation(0);
        s.setScale(1);
        const QImage upright = Helper::renderComponentAsBitmap(s);
        QCOMPARE(upright.size(), QSize(200, 101));
        QCOMPARE(QColor(upright.pixel(100, 50)).rgb(), qRgb(255, 0, 0));
        QCOMPARE(QColor(upright.pixel(100, 100)).rgb(), qRgb(255, 255, 255));
        Sprite empty;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Helper::renderComponentAsBitmap(empty));
    }

    void rotateAndScaleBitmaps()
    {
        QImage source(40, 20, QImage::Format_RGB32);
        source.fill(Qt::red);
        QCOMPARE(Helper::rotateBitmapData(source, 90).size(), QSize(20, 40));
        QCOMPARE(Helper::rotateBitmapData(source, 270).size(), QSize(20, 40));
        QCOMPARE(Helper::rotateBitmapData(source, 180).size(), QSize(40, 20));
        const QImage scaled = Helper::scaleBitmap(source, 80, 10);
        QCOMPARE(scaled.size(), QSize(80, 10));
        QCOMPARE(QColor(scaled.pixel(40, 5)).rgb(), qRgb(255, 0, 0));
        QCOMPARE(Helper::scaleToFit(QRectF(5, 6, 100, 100), QRectF(0, 0, 50, 25)), QRectF(5, 6, 100, 50));
        QCOMPARE(Helper::scaleToFit(QRectF(0, 0, 100, 100), QRectF(0, 0, 25, 50)), QRectF(0, 0, 50, 100));
    }

    void containersAndText()
    {
        Sprite container;
        for (int i = 0; i < 3; ++i)
            container.addChild(std::make_shared<Sprite>());
        auto alert = std::make_shared<Sprite>();
        alert->setName(QStringLiteral("Alert"));
        container.addChild(alert);
        Helper::removeAllPopups(container);
        QCOMPARE(container.numChildren(), 3);
        Helper::clearContent(container);
        QCOMPARE(container.numChildren(), 0);

        TextField label;
        label.setWidth(300);
        label.setText(QStringLiteral("<b>Tap</b> here & Tap again"));
        Helper::bolden(label, QStringLiteral("Tap"), true, 0x12AF31);
        // The text is left as typed: no markup is read from it or added to it.
        QCOMPARE(label.text(), QStringLiteral("<b>Tap</b> here & Tap again"));
        TextField empty;
        Helper::bolden(empty, QStringLiteral("x"), true, 0);
        QCOMPARE(empty.text(), QString());

        TextField wrapped;
        wrapped.setWidth(120);
        wrapped.setMultiline(true);
        wrapped.setWordWrap(true);
        wrapped.setText(QStringLiteral("one two three four five six seven eight"));
        const int h = Helper::getTextHeight(wrapped, container);
        QVERIFY(h > 0);
        QCOMPARE(container.numChildren(), 0);
    }
};

QTEST_MAIN(TestHelperDrawing)
#include "tst_helperdrawing.moc"
