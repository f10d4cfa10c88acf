/*
 * Crops with a frame that stands still while the picture is pinched and dragged beneath it. The
 * base form lays everything out and calls selectTool(), which here builds the border layer and
 * frame instead of a drawing tool; the base's zoom listeners are then switched on for good. On
 * confirmation crop() maps the frame back into the picture area's units and hands it to the base's
 * cropRect().
 */
#include "CropAspectRatioForm.h"

#include "applib/application/views/controls/AppButton.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/bars/CropAppBar.h"

#include <cmath>

namespace kestro {

CropAspectRatioForm::CropAspectRatioForm(Controller *controller, const QImage &bitmapData, const QString &title,
                                         const QString &maskType)
    : CropForm(controller, bitmapData, title, maskType)
{
}

void CropAspectRatioForm::buildView()
{
    // The base build already runs selectTool(), which removes the listeners, so handleSelector()
    // has to come after it.
    CropForm::buildView();
    _cropBar->setVisible(false);
    _zoomButton->setVisible(false);
    // Zoom mode for good: there is no tool to go back to.
    handleSelector();
}

void CropAspectRatioForm::showUsageTip()
{
    showTipOnce(USAGE_TIP_ID, USAGE_TIP);
}

void CropAspectRatioForm::selectTool()
{
    if (_tool)
        _tool->graphics().clear();
    if (_border) {
        removeChild(_border.get());
        _border.reset();
    }
    removeListeners();
    if (!_container)
        return;
    _border = std::make_shared<Sprite>();
    _border->setName(QStringLiteral("Border"));
    _border->setMouseEnabled(false);
    _border->setMouseChildren(false);
    // The border is a child of the form, not of the container, so zooming and dragging leave it in
    // place. Taking the container's y makes its units match those of the unzoomed area.
    _border->setPosition(0, _container->y());
    addChild(_border);
    _tool->setVisible(false);
    resetSelection();
    createSelection();
    _lastTool = _toolType;
}

QSizeF CropAspectRatioForm::storySize() const
{
    if (EditorController *editor = this->editor())
        if (const auto &story = editor->story(); story && story->width() > 0 && story->height() > 0)
            return QSizeF(story->width(), story->height());
    Configuration &config = Configuration::Instance();
    const double w = config.getProperty(QStringLiteral("StoryWidth")).toNumber();
    const double h = config.getProperty(QStringLiteral("StoryHeight")).toNumber();
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)
        return QSizeF(w, h);
    return QSizeF(600, 600);
}

void CropAspectRatioForm::createSelection()
{
    const double w = lineWidth();
    const QSizeF page = storySize();
    // The selection was just reset to the picture's box. Just the fitted size is used, since the
    // frame is centred in the area below.
    const QRectF fitted = Helper::scaleToFit(_selection, QRectF(QPointF(0, 0), page));
    QRectF frame((_areaWidth - fitted.width()) / 2, (_areaHeight - fitted.height()) / 2, fitted.width(),
                 fitted.height());
    // Widened by half a line on each side, so the line's inner edge meets the fitted size: 400 by
    // 300 with a line of 4 becomes 404 by 304.
    frame.adjust(-w / 2, -w / 2, w / 2, w / 2);
    _cropRect = frame;
    _selection = frame;
    _border->graphics().clear();
    Helper::drawRect(*_border, _cropRect, w, highlightColor);
}

void CropAspectRatioForm::crop()
{
    if (isClosing() || !_border)
        return;
    // Both corners go through global units because the container may be scaled and moved while the
    // border is not: at zoom 2 a frame 400 wide covers 200 units of the picture area.
    const QPointF topLeft = _container->globalToLocal(_border->localToGlobal(_cropRect.topLeft()));
    const QPointF bottomRight = _container->globalToLocal(_border->localToGlobal(_cropRect.bottomRight()));
    _selection = QRectF(topLeft, bottomRight);
    cropRect(_selection, Value::list());
}

} // namespace kestro
