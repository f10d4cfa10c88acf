#pragma once

#include "applib/application/views/modals/Modal.h"
#include "platform/Clock.h"
#include "platform/Value.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class AppButton;
class Bitmap;
class CropAppBar;
class EditorController;
class Event;
class Graphics;
class Shape;
class Sprite;

// The modal in which an imported picture is cut before it enters the kest: a
// rectangle or circle dragged out, or a polygon or lasso outline, over the
// picture fitted below the header; the zoom button swaps the tools for pinch
// and pan. "Ok" answers "FormSelect" with the cut picture (source pixels) in
// `selection` and {maskType, points} in `value`, then closes ("FormClosed",
// status true); Close sends only "FormClosed" with status false.
//
// Selections, outlines and points are in picture units: the picture area's
// own coordinates, in which the picture is drawn at its fitted size; zoom
// and pan move and scale the area without changing them.
class CropForm : public Modal {
public:
    static inline const QString EMPTY_SELECTION = QStringLiteral("Empty selection");
    static inline const QString USAGE_TIP_ID = QStringLiteral("crop_tool");
    static inline const QString USAGE_TIP =
        QStringLiteral("Use the zoom tool to position and\nthe shape tools to crop a selection");
    static constexpr int USAGE_TIP_MS = 5000;
    static constexpr int BAR_SLIDE_MS = 250;
    // Holding a finger still this long on the picture clears the outline of
    // the polygon and lasso tools (quick taps place polygon vertices, so a
    // double tap cannot be the clear).
    static constexpr int CLEAR_HOLD_MS = 800;

    CropForm(Controller *controller, const QImage &bitmapData, const QString &title,
             const QString &maskType = QString());
    ~CropForm() override;

    // The editor's crop form factory: the background's form when aspect is
    // set, else this one.
    static std::shared_ptr<CropForm> make(EditorController &editor, const QImage &bitmapData, const QString &title,
                                          const QString &maskType, bool aspect);

    void buildView() override;
    void dispose() override;
    // Drops every handler first: a tap during the slide-out does nothing.
    void close() override;

    // The controller as the editor it is, or null.
    EditorController *editor() const;

    // State, for the owner and for tests.
    const QString &title() const { return _title; }
    const QString &maskType() const { return _maskType; }
    const QString &toolType() const { return _toolType; }
    bool zoomMode() const;
    double zoom() const;
    const QRectF &selection() const { return _selection; }
    const std::vector<double> &points() const { return _points; }
    const std::optional<QPointF> &lastPoint() const { return _lastPoint; }
    unsigned imageWidth() const { return _imageWidth; }
    unsigned imageHeight() const { return _imageHeight; }
    // The picture's box in picture units.
    QRectF imageBox() const;
    UIComponent *pictureArea() const { return _container.get(); }
    Sprite *imageContainer() const { return _imageContainer.get(); }
    // The picture as shown: the source scaled to its display size.
    Bitmap *image() const { return _image.get(); }
    Sprite *toolLayer() const { return _tool.get(); }
    Sprite *outlineLayer() const { return _shape.get(); }
    CropAppBar *cropBar() const { return _cropBar.get(); }
    AppButton *zoomButton() const { return _zoomButton.get(); }
    AppButton *okButton() const { return _okButton.get(); }
    // The line width of the drawings in picture units at the current zoom.
    double lineWidth() const;

    // The cut rectangle in source pixels: limited to the picture, converted
    // from picture units, every step truncated to whole numbers.
    QRect buildCropRect(const QRectF &rect) const;

protected:
    virtual void showUsageTip();
    virtual void buildImage();
    virtual void buildCropBar();
    virtual void buildZoomButton();
    virtual void removeListeners();
    virtual void onZoomButtonSelect();
    void slideCropBar(bool away);
    // Arms the armed tool's gestures, or nothing while zoom mode is on.
    virtual void selectTool();
    // Switches on zoom mode's gestures: pinch to zoom, one finger to pan.
    virtual void handleSelector();
    virtual void drawTool();
    virtual void crop();
    virtual void cropShape();
    // Cuts the rectangle (picture units) and answers with the points, or
    // shows "Empty selection" when less than a source pixel remains.
    virtual void cropRect(const QRectF &rect, const Value &points);
    // The source's pixels in the rectangle; a null picture when it is empty.
    QImage cropImage(const QRect &sourceRect) const;
    virtual void onCropBarSelect();
    virtual void onConfirmBarSelect();
    // A segment on the outline layer, continuing its stroke where it can.
    void drawLine(QPointF from, QPointF to);
    // A straight preview on the tool layer (emptied first).
    void drawPreview(QPointF from, QPointF to);
    // No vertices, no end point, both layers emptied, the move, lift and
    // hold handlers dropped (the press handler stays).
    virtual void clearShape();

    virtual void onRectMouseDown(Event &event);
    virtual void onRectMouseMove(Event &event);
    virtual void onRectMouseUp(Event &event);
    virtual void onPolyMouseDown(Event &event);
    virtual void onPolyMouseMove(Event &event);
    virtual void onPolyMouseUp(Event &event);
    virtual void onLassoMouseDown(Event &event);
    virtual void onLassoMouseMove(Event &event);
    virtual void onLassoMouseUp(Event &event);
    void pressOutline(Event &event, bool startIsVertex, void (CropForm::*onMove)(Event &),
                      void (CropForm::*onUp)(Event &));
    void addVertex(QPointF at);
    virtual void onShapeLongPress();
    virtual void onSelectorMouseDown(Event &event);
    virtual void onSelectorMouseMove(Event &event);
    virtual void onSelectorMouseUp(Event &event);
    virtual void onSelectorZoom(Event &event);

    // The selection reset to the picture's box inset by half the border size.
    void resetSelection();
    // The outline forgotten and a fresh outline layer.
    void resetOutline();
    bool isOutlineTool() const;
    void showEmptySelection();
    // Marks the tip seen and shows it once per installation.
    void showTipOnce(const QString &id, const QString &text);
    // Where an event's pointer stands in picture units and in form units.
    QPointF areaPoint(const Event &event) const;
    QPointF formPoint(const Event &event) const;
    // Listens on the stage while a gesture lasts; stopStageGestures drops them all.
    void listenOnStage(const char *type, void (CropForm::*handler)(Event &));
    void stopStageGestures();
    void dropButtonHandlers();
    void stopHold();
    void startHold(const Event &press);
    void watchHold(const Event &move);

    QImage _bitmapData;
    QString _title;
    QString _maskType;
    QString _toolType;
    QString _lastTool;
    unsigned _imageWidth = 0;
    unsigned _imageHeight = 0;
    double _areaWidth = 0;
    double _areaHeight = 0;
    std::shared_ptr<UIComponent> _container;
    std::shared_ptr<Shape> _clip;
    std::shared_ptr<Sprite> _imageContainer;
    std::shared_ptr<Bitmap> _image;
    std::shared_ptr<Sprite> _tool;
    std::shared_ptr<Sprite> _shape;
    QRectF _selection;
    std::vector<double> _points;
    std::optional<QPointF> _lastPoint;
    QPointF _initialPoint;
    QPointF _lastSelect;
    std::shared_ptr<CropAppBar> _cropBar;
    std::shared_ptr<AppButton> _zoomButton;
    std::shared_ptr<AppButton> _okButton;
    double _cropBarY = 0;

private:
    std::optional<QPointF> _shapePen;
    QPointF _holdFrom;
    Clock::TimerId _holdTimer = 0;
    EventDispatcher::Token _pressToken = 0;
    EventDispatcher::Token _areaMoveToken = 0;
    EventDispatcher::Token _areaUpToken = 0;
    EventDispatcher::Token _zoomToken = 0;
    std::vector<EventDispatcher::Token> _stageTokens;
    std::weak_ptr<DisplayObject> _stage;
    EventDispatcher::Token _cropBarToken = 0;
    EventDispatcher::Token _zoomButtonToken = 0;
    EventDispatcher::Token _okToken = 0;
};

} // namespace kestro
