#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <memory>

namespace kestro {

class AppBar;
class AppButton;
class EditorController;
class MouseEvent;
class Shape;
class Sprite;

// The colour control of the context bar's colour properties: a spectrum box
// to touch or drag over (hues left to right, white above, black below, ending
// in black), a swatch of the chosen colour and an eyedropper button that
// freezes a picture of the canvas into the context bar so that a colour can be
// taken from the drawing. It holds one colour and reports the gestures as
// "change", "changeStart" and "changeEnd" on itself; its owner reads value.
//
// Colours are read from a raster of the box drawn once, 100 ms after the
// build (white until then), and from the picture the eyedropper took when it
// started; points outside them read their nearest edge.
class ColorPicker : public UIComponent, public IViewable, public IDisposable {
public:
    static inline const QString CHANGE = QStringLiteral("change");
    static inline const QString CHANGE_START = QStringLiteral("changeStart");
    static inline const QString CHANGE_END = QStringLiteral("changeEnd");
    static inline const QString SNAPSHOT_NAME = QStringLiteral("ColorPickerSnapshot");
    static constexpr int RASTER_DELAY_MS = 100;

    ColorPicker(EditorController *controller, quint32 colour, bool controls = true);
    ~ColorPicker() override;

    quint32 value() const { return _selectedColor; }
    void buildView() override;
    void dispose() override;

    static double borderSize();
    static double controlWidth();
    // The colour of the picture at the point, clamped into it; black for no picture.
    static quint32 colourAt(const QImage &picture, QPointF point);

    Sprite *colorBox() const { return _colorBox.get(); }
    const QImage &bitmapData() const { return _bitmapData; }
    Shape *selectedColorBox() const { return _selectedColorBox.get(); }
    AppButton *colorPickerButton() const { return _colorPickerButton.get(); }
    DisplayObject *snapshot() const { return _snapshot.get(); }
    bool isDropperRunning() const { return _snapshot != nullptr; }

protected:
    void drawColorBox();
    void drawSelectedColorBox();
    void drawColorPickerButton();
    void updateSelectedColor();
    void onMouseDown(MouseEvent &event);
    void onMouseMove(MouseEvent &event);
    void onMouseUp();
    void startColorDropper();
    void onSnapshotMouseDown(MouseEvent &event);
    void onSnapshotMouseMove(MouseEvent &event);
    void onSnapshotMouseUp();
    void onAppBarDuringColorDropperMouseDown(Event &event);
    // keepButton leaves the eyedropper button's look and its tap in progress alone.
    void endColorDropper(bool keepButton = false);

private:
    void send(const QString &type);
    void stopBoxFollow();
    void stopSnapshotFollow();
    void stopBarWatch();
    quint32 snapshotColourAt(const MouseEvent &event) const;

    EditorController *_controller;
    Lifetime::Watch _controllerWatch;
    Lifetime _lifetime;
    quint32 _selectedColor = 0;
    bool _showColorPicker = true;
    bool _disposed = false;
    std::shared_ptr<Sprite> _colorBox;
    std::shared_ptr<Shape> _spectrum;
    std::shared_ptr<Shape> _shade;
    QImage _bitmapData;
    Clock::TimerId _rasterTimer = 0;
    std::shared_ptr<Shape> _selectedColorBox;
    std::shared_ptr<UIComponent> _buttonHolder;
    std::shared_ptr<AppButton> _colorPickerButton;
    std::shared_ptr<DisplayObject> _snapshot;
    QImage _snapshotPicture;
    std::weak_ptr<AppBar> _watchedBar;
    std::weak_ptr<DisplayObject> _stage;

    EventDispatcher::Token _removedToken = 0;
    EventDispatcher::Token _boxDownToken = 0;
    EventDispatcher::Token _boxMoveToken = 0;
    EventDispatcher::Token _boxUpToken = 0;
    EventDispatcher::Token _boxOutToken = 0;
    EventDispatcher::Token _buttonToken = 0;
    EventDispatcher::Token _snapshotDownToken = 0;
    EventDispatcher::Token _snapshotMoveToken = 0;
    EventDispatcher::Token _stageUpToken = 0;
    EventDispatcher::Token _stageLeaveToken = 0;
    EventDispatcher::Token _barDownToken = 0;
};

} // namespace kestro
