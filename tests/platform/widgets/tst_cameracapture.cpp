/*
 * Drives the camera dialog without a camera and counts what the launch is told. A test hands the
 * callbacks of an Answers to openDialog, ends the dialog by a button, a key, a deletion or a
 * hand-made capture signal, and then compares the counts. Deferred deletions have to be run before
 * the final checks, because a closed dialog may still be waiting for the event loop.
 */
#include "platform/widgets/MultimediaCameraCapture.h"

#include <QApplication>
#include <QCameraDevice>
#include <QDialog>
#include <QImage>
#include <QImageCapture>
#include <QMediaDevices>
#include <QPushButton>
#include <QtTest>

using namespace kestro;

namespace {

// Opens the dialog even where no camera exists, so that its answers can be
// driven by hand.
class OpenedCameraCapture : public MultimediaCameraCapture {
public:
    using MultimediaCameraCapture::openDialog;
};

// Counts instead of flags, so that a second answer to the same launch shows up as 2 and fails the
// comparison.
struct Answers {
    int done = 0;
    int cancelled = 0;
    QByteArray bytes;

    CameraCapture::Done onDone()
    {
        return [this](const QByteArray &b) {
            ++done;
            bytes = b;
        };
    }
    CameraCapture::Cancelled onCancelled()
    {
        return [this] { ++cancelled; };
    }
};

// The search goes through all descendants, so layouts and nested widgets do not matter. The text
// must match exactly; null means no such button.
QPushButton *button(QDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestCameraCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // No camera is opened here, so any backend does; this one stays quiet
    // where the system's GStreamer lacks its base elements.
    void initTestCase()
    {
        // Has to happen before the first use of Qt Multimedia, which picks its backend once for
        // the process. A value already set from outside is kept.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }

    // This machine has no video input: the camera is not offered, and a launch
    // answers cancelled at once without a window.
    void withoutAVideoInputNothingIsOffered()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("a video input exists here");
        MultimediaCameraCapture camera;
        QVERIFY(!camera.isSupported());
        Answers answers;
        camera.launch(answers.onDone(), answers.onCancelled());
        // Compared without running the event loop, so the cancel has to come from within launch
        // itself.
        QCOMPARE(answers.cancelled, 1);
        QCOMPARE(answers.done, 0);
        QVERIFY(!camera.dialog());
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void dialogOffersCaptureAndCancel()
    {
        OpenedCameraCapture camera;
        Answers answers;
        camera.openDialog(answers.onDone(), answers.onCancelled());
        QDialog *dialog = camera.dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(button(dialog, QStringLiteral("Capture")));
        QVERIFY(button(dialog, QStringLiteral("Cancel")));
        QCOMPARE(answers.done + answers.cancelled, 0);
    }

    // However the dialog ends, the launch hears exactly one answer.
    void answersOnce_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("picture");
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("window closed") << "close" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("dialog deleted") << "delete" << false;
        QTest::newRow("camera gone") << "owner" << false;
        QTest::newRow("a later launch") << "relaunch" << false;
        QTest::newRow("picture taken") << "picture" << true;
        QTest::newRow("picture taken twice") << "twice" << true;
    }
    void answersOnce()
    {
        QFETCH(QString, ending);
        QFETCH(bool, picture);
        auto camera = std::make_unique<OpenedCameraCapture>();
        Answers answers;
        Answers later;
        camera->openDialog(answers.onDone(), answers.onCancelled());
        // Turns null by itself when the dialog is destroyed, which the checks further down rely
        // on.
        QPointer<QDialog> dialog = camera->dialog();
        QVERIFY(dialog);
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        // One blue corner in a red picture shows whether the picture comes back mirrored, turned
        // or with its channels swapped.
        image.setPixel(0, 0, qRgb(0, 0, 255));
        QImageCapture *still = dialog->findChild<QImageCapture *>();
        QVERIFY(still);

        if (ending == QLatin1String("cancel")) {
            button(dialog, QStringLiteral("Cancel"))->click();
        } else if (ending == QLatin1String("close")) {
            dialog->close();
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (ending == QLatin1String("delete")) {
            delete dialog.data();
        } else if (ending == QLatin1String("owner")) {
            camera.reset();
        } else if (ending == QLatin1String("relaunch")) {
            camera->openDialog(later.onDone(), later.onCancelled());
            QVERIFY(camera->dialog());
            QVERIFY(camera->dialog() != dialog);
            // The first launch is cancelled by the second, but that cancel must not reach the
            // second launch's callbacks.
            QCOMPARE(later.done + later.cancelled, 0);
        } else {
            // Emitting the signal by hand takes the place of a real capture; the dialog cannot
            // tell the difference.
            Q_EMIT still->imageCaptured(1, image);
            // The first picture may already have destroyed the dialog, and still, its child, along
            // with it, so dialog is tested before still is used again.
            if (ending == QLatin1String("twice") && dialog)
                Q_EMIT still->imageCaptured(2, image);
        }
        // processEvents does not run deferred deletions posted at this level, so they are sent
        // explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();

        // Holds for every ending, the relaunch included: there the older dialog has to go while
        // the newer one stays.
        QVERIFY(!dialog);
        QCOMPARE(answers.done, picture ? 1 : 0);
        QCOMPARE(answers.cancelled, picture ? 0 : 1);
        if (picture) {
            // PNG is lossless, so the pixels are compared exactly: blue at (0, 0), and red at the
            // opposite corner (3, 1) of the 4 by 2 picture.
            const QImage back = QImage::fromData(answers.bytes, "PNG");
            QCOMPARE(back.size(), QSize(4, 2));
            QCOMPARE(back.pixel(0, 0), qRgb(0, 0, 255));
            QCOMPARE(back.pixel(3, 1), qRgb(255, 0, 0));
        }
        if (ending != QLatin1String("relaunch")) {
            // In the "owner" row the camera itself is gone, so the pointer is tested before it is
            // followed.
            QVERIFY(!camera || !camera->dialog());
            return;
        }
        // The later launch is still open, and answers when the camera goes.
        QVERIFY(camera->dialog());
        camera.reset();
        QCOMPARE(later.cancelled, 1);
        QCOMPARE(later.done, 0);
    }
};

QTEST_MAIN(TestCameraCapture)
#include "tst_cameracapture.moc"
