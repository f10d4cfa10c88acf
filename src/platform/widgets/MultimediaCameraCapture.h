#pragma once

#include "platform/media/CameraCapture.h"

#include <QDialog>
#include <QPointer>

namespace kestro {

// The desktop camera through Qt Multimedia: a small capture dialog with a live
// preview, shown without blocking the event loop. Offered only while a video
// input exists; without one a launch answers cancelled and shows nothing.
// Every launch answers exactly once: the picture (PNG bytes) on "Capture",
// cancelled on "Cancel", on closing the dialog or when the dialog goes away.
class MultimediaCameraCapture : public CameraCapture {
public:
    MultimediaCameraCapture() = default;
    ~MultimediaCameraCapture() override;

    bool isSupported() const override;
    void launch(Done done, Cancelled cancelled) override;

    // The dialog of the running launch, if any.
    QDialog *dialog() const { return _dialog.data(); }

protected:
    // Shows the dialog whether or not a camera exists; launch() asks first.
    void openDialog(Done done, Cancelled cancelled);

private:
    QPointer<QDialog> _dialog;
};

} // namespace kestro
