/*
 * Draws a touchable spectrum, keeps one chosen colour and lets a drag over the box, or over a
 * picture of the canvas, change it. buildView lays out the box, then the swatch, then the
 * eyedropper button that lies over the swatch. Both gestures go the same way: a press adds
 * follow-up listeners, points are looked up with colourAt, _selectedColor and the swatch are
 * updated, and events tell the owner. The tokens record which listeners are live, so that a
 * gesture can be stopped from several places. dispose takes effect once and leaves buildView
 * without effect afterwards.
 */
#include "ColorPicker.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/lists/ScrollContainer.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/EditorView.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

#include <algorithm>
#include <cmath>

namespace kestro {

// The controller is a plain pointer with a watch beside it; later uses test the watch first and
// treat an expired one as no controller. The mask drops alpha bits: 0xFF336699 is held as
// 0x336699.
ColorPicker::ColorPicker(EditorController *controller, quint32 colour, bool controls)
    : _controller(controller), _controllerWatch(controller ? static_cast<Controller *>(controller)->watch() : Lifetime::Watch()),
      _selectedColor(colour & 0xFFFFFF), _showColorPicker(controls)
{
}

ColorPicker::~ColorPicker()
{
    dispose();
}

double ColorPicker::borderSize()
{
    return 2.0 * Configuration::Instance().appBorderSize();
}

double ColorPicker::controlWidth()
{
    return Configuration::Instance().appButtonHeight();
}

// In a 100 by 50 picture the point (120.4, 7.9) reads pixel (99, 7). The mask removes the alpha
// byte that QImage::pixel returns.
quint32 ColorPicker::colourAt(const QImage &picture, QPointF point)
{
    if (picture.isNull())
        return 0;
    const int x = std::clamp(int(std::floor(point.x())), 0, picture.width() - 1);
    const int y = std::clamp(int(std::floor(point.y())), 0, picture.height() - 1);
    return picture.pixel(x, y) & 0xFFFFFF;
}

void ColorPicker::send(const QString &type)
{
    Event event(type);
    dispatchEvent(event);
}

// ---- build ---------------------------------------------------------------------

void ColorPicker::buildView()
{
    if (_disposed)
        return;
    Helper::clearContent(*this);
    // The token keeps a rebuild from adding a second listener, and the target test keeps another
    // object's removal from disposing the picker.
    if (!_removedToken)
        _removedToken = addEventListener(QLatin1String(DisplayEvent::REMOVED_FROM_STAGE), [this](Event &e) {
            if (e.target() == this)
                dispose();
        });
    drawColorBox();
    if (_showColorPicker) {
        drawSelectedColorBox();
        drawColorPickerButton();
    }
}

void ColorPicker::drawColorBox()
{
    // Whole pixels, so that the raster's last row and column are the box's own.
    const double w = std::max(1.0, std::trunc(componentWidth() - (_showColorPicker ? controlWidth() : 0)));
    const double h = std::max(1.0, std::trunc(componentHeight() - 2 * borderSize()));
    _colorBox = std::make_shared<Sprite>();
    _colorBox->setName(QStringLiteral("colorBox"));
    _colorBox->setPosition(0, borderSize());

    _spectrum = std::make_shared<Shape>();
    _spectrum->setName(QStringLiteral("spectrum"));
    Graphics &hues = _spectrum->graphics();
    // The hues stand 42 apart on the 0 to 255 scale, and the last stretch runs from magenta to
    // black. In a box 510 wide, pure green (84) falls at x 168.
    hues.beginGradientFill({0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0x000000},
                           {1, 1, 1, 1, 1, 1, 1}, {0, 42, 84, 126, 168, 210, 255}, Graphics::createGradientBox(w, h));
    hues.drawRect(0, 0, w, h);
    hues.endFill();
    _colorBox->addChild(_spectrum);

    _shade = std::make_shared<Shape>();
    _shade->setName(QStringLiteral("shade"));
    Graphics &shade = _shade->graphics();
    // White fades out over the upper half and black fades in over the lower, so the pure hues show
    // near the middle. Rounding up starts the lower part on a whole pixel: a height of 101 gives
    // middle 51 and a lower part 50 high.
    const double middle = std::ceil(h / 2);
    shade.beginGradientFill({0xFFFFFF, 0xFFFFFF}, {1, 0}, {0, 255},
                            Graphics::createGradientBox(w, h / 2, M_PI / 2));
    shade.drawRect(0, 0, w, h / 2);
    shade.endFill();
    shade.beginGradientFill({0x000000, 0x000000}, {0, 1}, {0, 255},
                            Graphics::createGradientBox(w, h - middle, M_PI / 2, 0, middle));
    shade.drawRect(0, middle, w, h - middle);
    shade.endFill();
    _colorBox->addChild(_shade);
    addChild(_colorBox);

    _bitmapData = QImage(int(std::ceil(w)), int(std::ceil(h)), QImage::Format_RGB32);
    _bitmapData.fill(Qt::white);
    // A rebuild may come before the earlier raster was taken, so the pending timer is dropped
    // first. The new callback captures this and is therefore tied to _lifetime, which dispose
    // ends.
    Helper::cancel(_rasterTimer);
    _rasterTimer = Helper::sleep(
        RASTER_DELAY_MS,
        [this] {
            _rasterTimer = 0;
            if (_colorBox)
                _bitmapData = Renderer::snapshot(*_colorBox, _bitmapData.size(), QColor(Qt::white))
                                  .convertToFormat(QImage::Format_RGB32);
        },
        _lifetime.watch());

    _boxDownToken = _colorBox->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &e) {
        if (auto *mouse = e.as<MouseEvent>())
            onMouseDown(*mouse);
    });
}

void ColorPicker::drawSelectedColorBox()
{
    _selectedColorBox = std::make_shared<Shape>();
    _selectedColorBox->setName(QStringLiteral("selectedColorBox"));
    _selectedColorBox->setPosition(componentWidth() - controlWidth(), borderSize());
    addChild(_selectedColorBox);
    updateSelectedColor();
}

void ColorPicker::updateSelectedColor()
{
    if (!_selectedColorBox)
        return;
    Graphics &g = _selectedColorBox->graphics();
    g.clear();
    g.beginFill(_selectedColor, 1);
    g.drawRect(0, 0, controlWidth(), std::max(1.0, componentHeight() - 2 * borderSize()));
    g.endFill();
}

void ColorPicker::drawColorPickerButton()
{
    const double w = controlWidth();
    const double h = std::max(1.0, componentHeight() - 2 * borderSize());
    _buttonHolder = std::make_shared<UIComponent>();
    _buttonHolder->setName(QStringLiteral("colorPickerHolder"));
    _buttonHolder->setPosition(componentWidth() - w, borderSize());
    _buttonHolder->setSize(w, h);
    // The button is 20 smaller than the control column and centred in it: in a holder 60 by 100
    // its side is 40, at (10, 30). The swatch stays visible around it.
    const double side = w - 20;
    _colorPickerButton = std::make_shared<AppButton>(_controllerWatch.expired() ? nullptr : _controller);
    _colorPickerButton->setName(QStringLiteral("ColorPicker"));
    _colorPickerButton->setSize(side, side);
    _colorPickerButton->setPosition(w / 2 - side / 2, h / 2 - side / 2);
    _colorPickerButton->selectable = true;
    _colorPickerButton->showTips = false;
    _colorPickerButton->backgroundAlpha = 0.9;
    _colorPickerButton->buildView();
    _buttonToken = _colorPickerButton->addEventListener(QLatin1String(DisplayEvent::SELECT),
                                                        [this](Event &) { startColorDropper(); });
    _buttonHolder->addChild(_colorPickerButton);
    addChild(_buttonHolder);
}

// ---- the box ---------------------------------------------------------------------

void ColorPicker::onMouseDown(MouseEvent &event)
{
    // The eyedropper and a leftover drag are ended first, so that only one gesture drives the
    // colour and the follow listeners are not doubled.
    endColorDropper();
    stopBoxFollow();
    _boxMoveToken = _colorBox->addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) {
        if (auto *mouse = e.as<MouseEvent>())
            onMouseMove(*mouse);
    });
    _boxUpToken = _colorBox->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &) { onMouseUp(); });
    // The finger leaving the box ends the gesture as a release would.
    _boxOutToken = _colorBox->addEventListener(QLatin1String(MouseEvent::MOUSE_OUT), [this](Event &e) {
        auto *mouse = e.as<MouseEvent>();
        if (!mouse || !_colorBox)
            return;
        const QPointF at = _colorBox->globalToLocal(mouse->stagePosition());
        // The event alone does not end the drag; the point must also lie outside the raster, which
        // has the box's size. In a raster 200 wide, x 199.5 continues the drag and x 200 ends it.
        if (at.x() < 0 || at.y() < 0 || at.x() >= _bitmapData.width() || at.y() >= _bitmapData.height())
            onMouseUp();
    });
    _selectedColor = colourAt(_bitmapData, _colorBox->globalToLocal(event.stagePosition()));
    updateSelectedColor();
    // The colour is stored before either event, so an owner reading value in its handler gets the
    // new one. Here change goes out before changeStart.
    send(CHANGE);
    send(CHANGE_START);
}

void ColorPicker::onMouseMove(MouseEvent &event)
{
    _selectedColor = colourAt(_bitmapData, _colorBox->globalToLocal(event.stagePosition()));
    updateSelectedColor();
    send(CHANGE);
}

void ColorPicker::onMouseUp()
{
    // The up token doubles as the sign of a drag in progress, so a release after the drag has
    // ended by leaving the box sends no second changeEnd.
    if (!_boxUpToken)
        return;
    stopBoxFollow();
    send(CHANGE_END);
}

void ColorPicker::stopBoxFollow()
{
    if (_colorBox) {
        _colorBox->removeEventListener(_boxMoveToken);
        _colorBox->removeEventListener(_boxUpToken);
        _colorBox->removeEventListener(_boxOutToken);
    }
    _boxMoveToken = _boxUpToken = _boxOutToken = 0;
}

// ---- the eyedropper ----------------------------------------------------------------

void ColorPicker::startColorDropper()
{
    EditorController *controller = _controllerWatch.expired() ? nullptr : _controller;
    auto view = controller ? std::dynamic_pointer_cast<EditorView>(controller->editorView()) : nullptr;
    // The context bar is held weakly: without it there is nowhere to lay the picture.
    std::shared_ptr<AppBar> bar = EditorView::lastContextAppBar();
    // A start that cannot go ahead takes the button's selected look back, since no picture will be
    // there to end.
    if (!view || !bar || !view->playerCanvas()) {
        if (_colorPickerButton)
            _colorPickerButton->select(false);
        return;
    }
    // Drops a picture still up from an earlier start. This must precede hideHistoryButtons,
    // because ending a running eyedropper shows those buttons again.
    endColorDropper();
    Configuration &config = Configuration::Instance();
    view->hideHistoryButtons();
    const double high = double(config.nativeAppHeight()) - double(config.appBarHeight());
    std::shared_ptr<UIComponent> picture =
        view->createSnapshot(view->playerCanvas(), QRectF(0, 0, std::max(1.0, componentWidth()), std::max(1.0, high)));
    picture->setName(SNAPSHOT_NAME);
    double parentHigh = config.nativeAppHeight();
    if (auto *holder = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(bar->parent())))
        parentHigh = holder->componentHeight();
    const double barBottom = parentHigh - bar->y() - bar->componentHeight();
    // The offsets cancel the bar's own place, so that the picture starts at the screen's top left
    // when the parent fills the screen. With both 1000 high and a bar 100 high at y 850, barBottom
    // is 50 and the picture's y is 100 + 50 - 1000 = -850.
    picture->setPosition(-bar->x(), bar->componentHeight() + barBottom - double(config.nativeAppHeight()));
    // Keeps the bitmap's pixels, which snapshotColourAt reads by the picture's local coordinates.
    for (const auto &child : picture->children())
        if (auto *bitmap = dynamic_cast<Bitmap *>(child.get()))
            _snapshotPicture = bitmap->bitmapData();
    // Index 0 puts the picture behind the bar's other children, so the buttons stay in front of
    // it.
    bar->addChildAt(picture, 0);
    _snapshot = picture;
    _snapshotDownToken = picture->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &e) {
        if (auto *mouse = e.as<MouseEvent>())
            onSnapshotMouseDown(*mouse);
    });
    _watchedBar = bar;
    _barDownToken = bar->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN),
                                          [this](Event &e) { onAppBarDuringColorDropperMouseDown(e); });
    if (_colorPickerButton && !_colorPickerButton->selected())
        _colorPickerButton->select(true);
}

quint32 ColorPicker::snapshotColourAt(const MouseEvent &event) const
{
    if (!_snapshot)
        return _selectedColor;
    return colourAt(_snapshotPicture, _snapshot->globalToLocal(event.stagePosition()));
}

void ColorPicker::onSnapshotMouseDown(MouseEvent &event)
{
    stopSnapshotFollow();
    if (!_snapshot)
        return;
    _snapshotMoveToken = _snapshot->addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) {
        if (auto *mouse = e.as<MouseEvent>())
            onSnapshotMouseMove(*mouse);
    });
    // The release is watched on the stage, since the finger may be lifted outside the picture. The
    // stage is remembered weakly so that stopSnapshotFollow removes the listeners from the same
    // object that got them.
    if (Stage *s = stage()) {
        _stage = s->shared_from_this();
        _stageUpToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &) { onSnapshotMouseUp(); });
        _stageLeaveToken =
            s->addEventListener(QLatin1String(MouseEvent::MOUSE_LEAVE), [this](Event &) { onSnapshotMouseUp(); });
    }
    // The press changes value and the swatch but sends no event; the owner hears of it at the next
    // move or at changeEnd.
    _selectedColor = snapshotColourAt(event);
    updateSelectedColor();
}

void ColorPicker::onSnapshotMouseMove(MouseEvent &event)
{
    event.stopImmediatePropagation();
    _selectedColor = snapshotColourAt(event);
    updateSelectedColor();
    send(CHANGE);
}

void ColorPicker::onSnapshotMouseUp()
{
    stopSnapshotFollow();
    // The eyedropper is closed before changeEnd goes out, so the owner's handler already finds
    // isDropperRunning false.
    endColorDropper();
    send(CHANGE_END);
}

void ColorPicker::stopSnapshotFollow()
{
    if (_snapshot)
        _snapshot->removeEventListener(_snapshotMoveToken);
    _snapshotMoveToken = 0;
    if (auto s = _stage.lock()) {
        s->removeEventListener(_stageUpToken);
        s->removeEventListener(_stageLeaveToken);
    }
    _stageUpToken = _stageLeaveToken = 0;
    _stage.reset();
}

void ColorPicker::onAppBarDuringColorDropperMouseDown(Event &event)
{
    // The press may land on a part inside a button, so the parents are searched too. A press with
    // no AppButton on the way up leaves the eyedropper running.
    for (DisplayObject *at = dynamic_cast<DisplayObject *>(event.target()); at; at = at->parent())
        if (dynamic_cast<AppButton *>(at)) {
            // The eyedropper's own button keeps its tap: its release starts it again.
            endColorDropper(at == _colorPickerButton.get());
            return;
        }
}

void ColorPicker::stopBarWatch()
{
    if (auto bar = _watchedBar.lock())
        bar->removeEventListener(_barDownToken);
    _barDownToken = 0;
    _watchedBar.reset();
}

void ColorPicker::endColorDropper(bool keepButton)
{
    // Moving the member out first marks the eyedropper as stopped, so a call that comes back here
    // during the steps below does not end it twice.
    if (std::shared_ptr<DisplayObject> picture = std::move(_snapshot)) {
        picture->removeEventListener(_snapshotDownToken);
        picture->removeEventListener(_snapshotMoveToken);
        _snapshotDownToken = _snapshotMoveToken = 0;
        _snapshotPicture = QImage();
        EditorController *controller = _controllerWatch.expired() ? nullptr : _controller;
        if (auto view = controller ? std::dynamic_pointer_cast<EditorView>(controller->editorView()) : nullptr)
            view->showHistoryButtons();
        if (DisplayObjectContainer *holder = picture->parent())
            holder->removeChild(picture.get());
        if (_colorPickerButton && !keepButton)
            _colorPickerButton->select(false);
    }
    stopBarWatch();
    if (DisplayObjectContainer *holder = parent())
        holder->setVisible(true);
}

void ColorPicker::dispose()
{
    if (_disposed)
        return;
    // Set before the teardown, so that a later call, such as the destructor's, returns at once.
    _disposed = true;
    _lifetime.end();
    Helper::cancel(_rasterTimer);
    _rasterTimer = 0;
    stopBoxFollow();
    if (_colorBox)
        _colorBox->removeEventListener(_boxDownToken);
    _boxDownToken = 0;
    if (_colorPickerButton)
        _colorPickerButton->removeEventListener(_buttonToken);
    _buttonToken = 0;
    // Must come before _snapshot is emptied below, since the move listener is removed through it.
    stopSnapshotFollow();
    if (_snapshot) {
        // Only the picture and the watch: the parent is going away.
        std::shared_ptr<DisplayObject> picture = std::move(_snapshot);
        picture->removeEventListener(_snapshotDownToken);
        EditorController *controller = _controllerWatch.expired() ? nullptr : _controller;
        if (auto view = controller ? std::dynamic_pointer_cast<EditorView>(controller->editorView()) : nullptr)
            view->showHistoryButtons();
        if (DisplayObjectContainer *holder = picture->parent())
            holder->removeChild(picture.get());
    }
    stopBarWatch();
    removeEventListener(_removedToken);
    _removedToken = 0;
}

} // namespace kestro
