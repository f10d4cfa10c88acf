/*
 * Takes one picture in a dialog with a live preview and gives it to the caller as PNG bytes.
 * launch() reports cancelled when there is no camera; otherwise openDialog() joins camera, preview
 * and still capture in a session. The dialog's signals share one Answer, so a picture and a
 * cancellation are not both reported, however the dialog goes away.
 */
#include "MultimediaCameraCapture.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <memory>

namespace kestro {

namespace {
// The launch's two callbacks, of which only the first answer is given.
struct Answer {
    CameraCapture::Done done;
    CameraCapture::Cancelled cancelled;

    void picture(const QByteArray &bytes)
    {
        // Dropped before the picture is delivered: closing the dialog afterwards calls cancel(),
        // which then finds no callback to run.
        cancelled = {};
        if (CameraCapture::Done take = std::move(done))
            take(bytes);
    }
    void cancel()
    {
        done = {};
        if (CameraCapture::Cancelled take = std::move(cancelled))
            take();
    }
};

QByteArray encoded(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

MultimediaCameraCapture::~MultimediaCameraCapture()
{
    // The dialog answers cancelled as it goes; after the application has
    // ended no widget may be touched.
    if (QCoreApplication::instance())
        delete _dialog.data();
}

bool MultimediaCameraCapture::isSupported() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void MultimediaCameraCapture::launch(Done done, Cancelled cancelled)
{
    if (!isSupported()) {
        // This answer comes before launch() returns, while a dialog answers later from its
        // signals.
        if (cancelled)
            cancelled();
        return;
    }
    openDialog(std::move(done), std::move(cancelled));
}

void MultimediaCameraCapture::openDialog(Done done, Cancelled cancelled)
{
    // One capture at a time: an earlier dialog answers cancelled.
    delete _dialog.data();

    // Shared by the handlers below, which keep it alive as long as their connections last.
    auto answer = std::make_shared<Answer>(Answer{std::move(done), std::move(cancelled)});
    auto *dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Camera"));

    auto *preview = new QVideoWidget(dialog);
    preview->setMinimumSize(320, 240);
    auto *capture = new QPushButton(QStringLiteral("Capture"), dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    capture->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(capture);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(preview, 1);
    layout->addLayout(buttons);

    // Camera, still capture and session are children of the dialog, so deleting it ends them too.
    auto *camera = new QCamera(QMediaDevices::defaultVideoInput(), dialog);
    auto *still = new QImageCapture(dialog);
    auto *session = new QMediaCaptureSession(dialog);
    session->setCamera(camera);
    session->setImageCapture(still);
    session->setVideoOutput(preview);

    // The signal reports changes alone, so the button's first state is read here.
    capture->setEnabled(still->isReadyForCapture());
    QObject::connect(still, &QImageCapture::readyForCaptureChanged, capture, &QPushButton::setEnabled);
    QObject::connect(capture, &QPushButton::clicked, still, [still, capture] {
        // One picture per press; the button comes back if it fails.
        capture->setEnabled(false);
        still->capture();
    });
    QObject::connect(still, &QImageCapture::imageCaptured, dialog, [answer, dialog](int, const QImage &image) {
        if (image.isNull())
            return;
        // Must come before close(): that emits finished, whose cancel() would otherwise clear the
        // picture callback and report a cancellation.
        answer->picture(encoded(image));
        dialog->close();
    });
    QObject::connect(still, &QImageCapture::errorOccurred, capture,
                     [capture, still](int, QImageCapture::Error, const QString &message) {
                         qWarning().noquote() << QStringLiteral("Camera capture failed: ") + message;
                         // Reads the readiness instead of enabling outright, since the camera may
                         // not be able to take another picture yet.
                         capture->setEnabled(still->isReadyForCapture());
                     });
    QObject::connect(camera, &QCamera::errorOccurred, dialog, [capture](QCamera::Error, const QString &message) {
        qWarning().noquote() << QStringLiteral("Camera failed: ") + message;
        // The dialog stays open after a camera error, so the caller gets its answer when the
        // dialog is closed or deleted.
        capture->setEnabled(false);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Cancel, the window's close button and Escape all finish the dialog; a
    // dialog deleted from outside answers too.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer] { answer->cancel(); });
    // Deleting a dialog does not emit finished, so this covers that path. The widget part is
    // already gone by then, and the handler touches nothing but the shared answer.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->cancel(); });

    // Kept for the destructor and the next openDialog(), which delete a dialog that is still open.
    _dialog = dialog;
    dialog->show();
    camera->start();
}

} // namespace kestro
