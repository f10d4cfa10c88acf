/*
 * Checks when a WindowHandOff ends the process and how it brings its window back. The quit
 * callback only counts, so the test outlives each "end" and can see a second one. Closing or
 * destroying the window must count once, and a refused close or a successful hand-off not at all.
 */
#include "platform/widgets/WindowHandOff.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace kestro;

class TestWindowHandOff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bringForward_data();
    void bringForward();
    void closingTheWindowEndsTheProcess();
    void aRefusedCloseKeepsItRunning();
    void destroyedWindowEndsTheProcess();
};

namespace {
// Ignoring the close event makes QWidget::close leave the window open.
class RefusingWidget : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};
} // namespace

void TestWindowHandOff::bringForward_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("behind another window") << "behind";
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("hidden") << "hidden";
}

void TestWindowHandOff::bringForward()
{
    QFETCH(QString, before);
    int quits = 0;
    QWidget window;
    window.resize(200, 200);
    WindowHandOff handOff(&window, [&] { ++quits; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    // The other window must really be active first, or the check after bringForward could pass
    // without it doing anything. Activation comes from the window system, hence the wait.
    QTRY_VERIFY(other.isActiveWindow());
    QVERIFY(!window.isActiveWindow());
    // The "behind" row needs no further step, as the other window is already active.
    if (before == "minimised")
        window.showMinimized();
    else if (before == "hidden")
        window.hide();

    handOff.bringForward();
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QCOMPARE(quits, 0);
}

void TestWindowHandOff::closingTheWindowEndsTheProcess()
{
    // A parentless message box would keep a plain application alive.
    QMessageBox box(QMessageBox::NoIcon, "Alert", "still open");
    box.show();
    int quits = 0;
    QWidget window;
    WindowHandOff handOff(&window, [&] { ++quits; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    QTRY_COMPARE(quits, 1);
    // A later hand-off finds no window and ends it too, once only.
    handOff.bringForward();
    QCOMPARE(quits, 1);
}

void TestWindowHandOff::aRefusedCloseKeepsItRunning()
{
    int quits = 0;
    RefusingWidget window;
    WindowHandOff handOff(&window, [&] { ++quits; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    // Leaves time for a quit that would arrive through the event loop.
    QTest::qWait(50);
    QCOMPARE(quits, 0);
    QVERIFY(window.isVisible());
}

void TestWindowHandOff::destroyedWindowEndsTheProcess()
{
    int quits = 0;
    auto window = std::make_unique<QWidget>();
    WindowHandOff handOff(window.get(), [&] { ++quits; });
    window->show();
    window.reset();
    // Compared at once, without waiting: the destruction itself has to report the end. The
    // hand-off below then meets a window that no longer exists.
    QCOMPARE(quits, 1);
    handOff.bringForward();
    QCOMPARE(quits, 1);
}

QTEST_MAIN(TestWindowHandOff)
#include "tst_windowhandoff.moc"
