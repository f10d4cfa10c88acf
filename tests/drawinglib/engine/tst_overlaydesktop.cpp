/*
 * Drives a selection overlay with mouse events sent to a shown StageHost window and checks both
 * what it reports and the component's final angle. The fixture builds the stage, the overlay joins
 * its component's display parent, and the stage then goes to the host, so a press on the host
 * reaches the overlay and comes back as OverlayEvents that a listener records. The window has to
 * be exposed before the first event is sent.
 */
#include "StageKest.h"

#include "drawinglib/components/Overlay.h"
#include "drawinglib/events/OverlayEvent.h"
#include "platform/input/TouchInputMode.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/widgets/StageHost.h"

#include <QtTest>

#include <cmath>

using namespace kestro;

// The selection overlay under the real window: a drag with Shift held turns
// the selected component as a second finger would.
class TestOverlayDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { StageKest::setUpManagers(); }

    void shiftDragTurnsTheSelectedComponent()
    {
        StageKest kest;
        kest.build(2, [](int) {
            auto a = KestFixture::box(QStringLiteral("a"), 100, 100, 100, 80);
            a->setProperty(QStringLiteral("angle"), 10);
            return std::vector<std::shared_ptr<Component>>{a};
        });
        const auto a = kest.find(0, {"a"});
        auto overlay = std::make_shared<Overlay>(a, kest.editor, true);
        overlay->draw();
        auto *holder = a->displayObject()->parent();
        // One past the component's index puts the overlay directly in front of it.
        holder->addChildAt(overlay, holder->getChildIndex(a->displayObject().get()) + 1);
        QStringList reports;
        double newAngle = 0, oldAngle = 0;
        for (const QString &type : {OverlayEvent::MOVE, OverlayEvent::ROTATE})
            overlay->addEventListener(type, [&](Event &event) {
                auto &report = static_cast<OverlayEvent &>(event);
                reports << report.type();
                if (report.type() == OverlayEvent::ROTATE) {
                    newAngle = report.propertyValues().at(0).toNumber();
                    oldAngle = report.oldPropertyValues().at(0).toNumber();
                }
            });
        overlay->select();

        StageHost host;
        host.resize(800, 800);
        host.setStage(std::make_shared<DisplayHostedStage>(kest.stage));
        host.setLogicalSize(800, 800, 1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        const QPointF press = overlay->localToGlobal(QPointF(40, 40));
        const auto send = [&host](QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers) {
            // As in a real drag, a move names no button but reports the left one as held, while a
            // release names the left button and reports none held.
            QMouseEvent event(type, at, host.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(&host, &event);
        };
        send(QEvent::MouseButtonPress, press, Qt::ShiftModifier);
        // The second finger comes down to the right and turns 30 degrees
        // clockwise about the first.
        for (double degrees : {0.0, 10.0, 20.0, 30.0}) {
            const double r = degrees * M_PI / 180;
            // The pointer stays 60 from the press point; at 30 degrees the offset is (51.96, 30),
            // which the release rounds to (52, 30).
            send(QEvent::MouseMove, press + 60 * QPointF(std::cos(r), std::sin(r)), Qt::ShiftModifier);
        }
        send(QEvent::MouseButtonRelease, press + QPointF(52, 30), Qt::ShiftModifier);

        // The whole drag yields one report of each kind, not one for each mouse move.
        QCOMPARE(reports, QStringList({"OverlayMove", "OverlayRotate"}));
        QCOMPARE(oldAngle, 10.0);
        // A start of 10 plus a turn of 30 gives 40; the margin also admits an angle rounded to a
        // whole degree.
        QVERIFY2(std::abs(newAngle - 40) < 0.51, qPrintable(QString::number(newAngle)));
        QVERIFY(std::abs(a->angle() - 40) < 0.51);
        QCOMPARE(TouchInputMode::mode(), TouchInputMode::Mode::TouchPoint);
        host.setStage(nullptr);
    }
};

QTEST_MAIN(TestOverlayDesktop)
#include "tst_overlaydesktop.moc"
