#pragma once

#include "CropForm.h"

namespace kestro {

// The crop form of the kest's background: no tools, a fixed frame in the
// kest's proportions over the picture, which pinches and moves beneath it.
// "Ok" cuts what the frame holds, limited to the picture (a frame the picture
// covers only in part gives a cut of other proportions, which the editor
// stretches over the page all the same), with empty points.
class CropAspectRatioForm : public CropForm {
public:
    static inline const QString USAGE_TIP_ID = QStringLiteral("crop_selection_tool");
    static inline const QString USAGE_TIP = QStringLiteral("Pinch or scroll the image to\ncrop your background");

    CropAspectRatioForm(Controller *controller, const QImage &bitmapData, const QString &title,
                        const QString &maskType = QString());

    void buildView() override;

    // The frame in the frame layer's units (its place when the form was built).
    const QRectF &frameRect() const { return _cropRect; }
    Sprite *border() const { return _border.get(); }

protected:
    void showUsageTip() override;
    void selectTool() override;
    void crop() override;
    virtual void createSelection();
    // The kest's page size: the edited story's, else the configured one.
    QSizeF storySize() const;

    std::shared_ptr<Sprite> _border;
    QRectF _cropRect;
};

} // namespace kestro
