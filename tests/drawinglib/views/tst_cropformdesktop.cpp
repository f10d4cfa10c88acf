/*
 * Sends synthetic Qt mouse and wheel events to a real StageHost window and checks how the crop
 * forms zoom, pan and select. The window is 375 x 657 for a stage of 750 x 1314, so event
 * positions are window pixels while form positions and selections are logical units, twice as
 * large. Events are delivered synchronously, so each check can follow its gesture directly. Every
 * test gets a fresh fixture and window.
 */
#include "CropFormFixture.h"

#include "platform/widgets/StageHost.h"

using namespace kestro;

// The crop forms under the real window, at half scale: the wheel with Ctrl
// is the pinch, a drag with Shift the second finger's turn, a plain drag one
// finger.
class TestCropFormDesktop : public QObject {
    Q_OBJECT
    CropFormFixture c;
    std::unique_ptr<StageHost> host;

    // A move reports no button of its own but the left one as held; a release reports the left
    // button and none held any more, as Qt does for real input.
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, host->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(host.get(), &event);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, modifiers);
        // The moves end exactly on the target, so the release adds no further distance.
        for (int i = 1; i <= 4; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * (i / 4.0), modifiers);
        mouse(QEvent::MouseButtonRelease, to, modifiers);
    }
    // Qt counts 120 units of angle per wheel notch; several notches go out as one event.
    void wheel(QPointF at, int notches)
    {
        QWheelEvent event(at, host->mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(host.get(), &event);
    }
    void click(const DisplayObject &object)
    {
        const QPointF at = c.centreOf(object);
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
    QPointF areaAt() const { return {c.form->pictureArea()->x(), c.form->pictureArea()->y()}; }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        c.setUp();
        host = std::make_unique<StageHost>();
        host->resize(375, 657);
        host->setStage(c.hosted);
        host->setLogicalSize(750, 1314, 0.5);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    void cleanup()
    {
        // The window lets go of the stage while both still exist, and the fixture goes last, the
        // reverse of init().
        host->setStage(nullptr);
        host.reset();
        c.tearDown();
    }

    void theWheelZoomsInZoomModeOnly()
    {
        auto form = c.open(positionPicture(650, 487));
        const QPointF centre = form->pictureArea()->localToGlobal({375, 513});
        // Half of x 375, and half of y 607, as the picture area starts 94 units down.
        QCOMPARE(centre, QPointF(187.5, 303.5));
        wheel(centre, 1);
        QCOMPARE(form->zoom(), 1.0);
        click(*form->zoomButton());
        QVERIFY(form->zoomMode());
        for (int notch = 0; notch < 4; ++notch)
            wheel(centre, 1);
        // Four notches double the zoom, and the point under the pointer stays where it was.
        QVERIFY(std::abs(form->zoom() - 2) < 1e-9);
        QVERIFY(QLineF(form->pictureArea()->localToGlobal({375, 513}), centre).length() < 1e-6);
        // Over the header the wheel reaches the form, not the picture.
        wheel(QPointF(187.5, 20), 1);
        QVERIFY(std::abs(form->zoom() - 2) < 1e-9);
        wheel(centre, -4);
        QVERIFY(std::abs(form->zoom() - 1) < 1e-9);
        // Already at 1, the zoom goes no lower.
        wheel(centre, -4);
        QCOMPARE(form->zoom(), 1.0);

        // The turn: the first finger stays put and nothing moves.
        const QPointF at = areaAt();
        drag(centre, centre + QPointF(60, 40), Qt::ShiftModifier);
        QCOMPARE(areaAt(), at);
        QCOMPARE(form->zoom(), 1.0);
        // One finger pans, in logical units: twice the window's pixels.
        drag(centre, centre + QPointF(30, -10));
        QCOMPARE(areaAt(), at + QPointF(60, -20));
        // Back to the rectangle, which the same drag now draws.
        click(*form->zoomButton());
        QVERIFY(!form->zoomMode());
        const QPointF from = form->pictureArea()->localToGlobal({200, 400});
        drag(from, from + QPointF(50, 25));
        // The 50 x 25 pixel drag draws 100 x 50 units.
        QCOMPARE(form->selection(), QRectF(200, 400, 100, 50));
    }

    void theBackgroundTakesTheWheelAtOnce()
    {
        auto form = c.open<CropAspectRatioForm>(positionPicture(650, 487), QStringLiteral("Rectangle"),
                                                QStringLiteral("Crop Background"));
        const QPointF centre = form->pictureArea()->localToGlobal({375, 513});
        wheel(centre, 4);
        QVERIFY(std::abs(form->zoom() - 2) < 1e-9);
        const QRectF frame = form->frameRect();
        drag(centre, centre + QPointF(-50, 0));
        QCOMPARE(form->frameRect(), frame);
        // Doubling about the middle moves the left edge from 0 to -375, and the 50 pixel drag
        // takes it 100 units further.
        QVERIFY(std::abs(areaAt().x() - (-375 - 100)) < 1e-6);
    }
};

QTEST_MAIN(TestCropFormDesktop)
#include "tst_cropformdesktop.moc"
