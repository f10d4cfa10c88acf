/*
 * Shows a picture scaled to the screen, lets the user mark a part of it with a rectangle, circle,
 * polygon or lasso, and cuts that part from the full-size source. Selections and outline points
 * are kept in the units of _container, which alone is scaled and moved by zooming, so they stay on
 * the same part of the picture. Drawing tools and zoom mode share the container's press listener,
 * and selectTool() or handleSelector() decides which has it. Drags are also followed on the stage
 * through a list of tokens that is dropped at each new press, lift, tool change and close.
 * Confirming runs crop(), then buildCropRect() and cropImage(), and reports the result in a select
 * event before closing.
 */
#include "CropForm.h"

#include "CropAspectRatioForm.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Tips.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/bars/CropAppBar.h"
#include "drawinglib/common/ImageMaskType.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchInputMode.h"
#include "platform/tween/DisplayTween.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestro {

namespace {

// Whole numbers far inside int's range: a rectangle mapped through an
// unbounded pan stays a rectangle that is cut to nothing.
int whole(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamped before the cast, since converting a double outside int's range is undefined; 3e12
    // becomes 1000000000.
    return int(std::trunc(std::clamp(value, -1e9, 1e9)));
}

} // namespace

CropForm::CropForm(Controller *controller, const QImage &bitmapData, const QString &title, const QString &maskType)
    : Modal(controller), _bitmapData(bitmapData), _title(title), _maskType(maskType)
{
    setName(title);
}

CropForm::~CropForm()
{
    // The stage can outlive the form, so its listeners and the hold timer are dropped here even
    // when dispose() was not called.
    stopStageGestures();
}

std::shared_ptr<CropForm> CropForm::make(EditorController &editor, const QImage &bitmapData, const QString &title,
                                         const QString &maskType, bool aspect)
{
    if (aspect)
        return std::make_shared<CropAspectRatioForm>(&editor, bitmapData, title, maskType);
    return std::make_shared<CropForm>(&editor, bitmapData, title, maskType);
}

EditorController *CropForm::editor() const
{
    // Null when the controller is of another type or absent, so callers check the result.
    return dynamic_cast<EditorController *>(controller());
}

bool CropForm::zoomMode() const
{
    return _zoomButton && _zoomButton->selected();
}

double CropForm::zoom() const
{
    return _container ? _container->scaleX() : 1;
}

double CropForm::lineWidth() const
{
    // The tools are drawn inside the scaled container, so dividing by the zoom keeps their line
    // from thickening with it: a border size of 6 gives 7 at zoom 1 and 3 at zoom 3. The added 1
    // keeps a line visible at high zoom.
    return double(selectBorderSize) / zoom() + 1;
}

QRectF CropForm::imageBox() const
{
    if (!_imageContainer)
        return {};
    // In the container's own units, so the box stays the same whatever the zoom or pan.
    return QRectF(_imageContainer->x(), _imageContainer->y(), _imageWidth, _imageHeight);
}

bool CropForm::isOutlineTool() const
{
    return _toolType == ImageMaskType::POLYGON || _toolType == ImageMaskType::LASSO;
}

// Building ------------------------------------------------------------------

void CropForm::buildView()
{
    Configuration &config = Configuration::Instance();
    double parentHeight = viewHeight();
    // The dark backdrop covers the parent's height where the parent is a component, which may
    // differ from the view's own.
    if (auto *p = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(parent())))
        parentHeight = p->componentHeight();
    Helper::clearContent(*this);
    graphics().clear();
    graphics().beginFill(0x000000, 0.9);
    graphics().drawRect(0, 0, viewWidth(), parentHeight);
    graphics().endFill();

    // buildImage() reads this value and the crop bar's height to work out the picture's area, so
    // both are in place before it runs.
    barHeight = int(config.appBarHeight());
    buildHeader(_title);
    buildCloseButton();
    _okButton = buildOkButton();
    _okButton->setX(double(config.nativeAppWidth()) - _okButton->componentWidth() - 15);
    _okToken = _okButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onConfirmBarSelect(); });

    buildCropBar();
    buildZoomButton();
    buildImage();

    // A zoomed or moved picture passes beneath them.
    for (DisplayObject *above : {static_cast<DisplayObject *>(_header.get()), static_cast<DisplayObject *>(_cropBar.get()),
                                 static_cast<DisplayObject *>(_zoomButton.get())})
        setChildIndex(above, numChildren() - 1);

    // A button's name doubles as the tool type compared with ImageMaskType. The type must be set
    // before selectTool(), which chooses the press handler by it.
    if (!_cropBar->buttonGroup().empty()) {
        const auto &first = _cropBar->buttonGroup().front();
        _cropBar->selectButton(first->name());
        _toolType = first->name();
    }
    selectTool();
    drawTool();
    showUsageTip();
}

void CropForm::buildCropBar()
{
    _cropBar = std::make_shared<CropAppBar>(controller(), _maskType);
    _cropBar->setHeight(Configuration::Instance().appBarHeight());
    _cropBar->buildView();
    // Kept as the bar's resting place, from which slideCropBar() works out its targets.
    _cropBarY = viewHeight() - 50 - _cropBar->componentHeight();
    _cropBar->setY(_cropBarY);
    addChild(_cropBar);
    _cropBarToken = _cropBar->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onCropBarSelect(); });
}

void CropForm::buildZoomButton()
{
    const Configuration &config = Configuration::Instance();
    _zoomButton = CropAppBar::buildCropButton(controller(), QStringLiteral("Selector"), QStringLiteral("zoom"));
    _zoomButton->setPosition(viewWidth() / 2 - _zoomButton->componentWidth() / 2, config.appBarHeight() + 60.0);
    addChild(_zoomButton);
    _zoomButtonToken =
        _zoomButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onZoomButtonSelect(); });
}

void CropForm::buildImage()
{
    const double formWidth = viewWidth();
    const double formHeight = viewHeight();
    const double header = barHeight;
    const double bar = _cropBar ? _cropBar->componentHeight() : Configuration::Instance().appBarHeight();
    _areaWidth = formWidth;
    // What is left between header and bar after a spare 100 units: a view 1200 high with both bars
    // at 80 leaves 940. At least 1, so a tiny view gives no negative area.
    _areaHeight = std::max(1.0, formHeight - header - bar - 100);

    // Sizes are whole units, each truncated as it is worked out.
    const double w = std::max(1, _bitmapData.width());
    const double h = std::max(1, _bitmapData.height());
    // Anything below 1, negative sizes included, becomes 0 here instead of an undefined conversion
    // to unsigned; the final step raises it to 1.
    auto unit = [](double v) { return v >= 1 ? unsigned(v) : 0u; };
    // A wide picture is sized by its width first: 2000 by 1000 in a form 640 wide shows as 540 by
    // 270. If that is higher than the area, the height is set to the area's and the width worked
    // out again.
    if (w > h) {
        _imageWidth = unit(formWidth - 100);
        _imageHeight = unit(_imageWidth * h / w);
        if (_imageHeight > _areaHeight) {
            _imageHeight = unit(_areaHeight);
            _imageWidth = unit(_imageHeight * w / h);
        }
    } else {
        // Tall and square pictures are sized by height, with three more app bars of room left
        // free: a form 1200 high with bars of 80 gives 700, so 1000 by 2000 shows as 350 by 700. A
        // result too wide for the area is redone from the width.
        _imageHeight = unit(formHeight - header - bar - 3.0 * Configuration::Instance().appBarHeight() - 100);
        _imageWidth = unit(_imageHeight * w / h);
        if (_imageWidth > _areaWidth) {
            _imageWidth = unit(_areaWidth);
            _imageHeight = unit(_imageWidth * h / w);
        }
    }
    // A sliver of a picture still shows (and cuts) as one unit.
    _imageWidth = std::max(1u, _imageWidth);
    _imageHeight = std::max(1u, _imageHeight);

    _container = std::make_shared<UIComponent>();
    _container->setName(QStringLiteral("PictureArea"));
    _container->setSize(_areaWidth, _areaHeight);
    _container->setPosition(0, header);
    // The transparent fill makes the whole area take presses, so a drag can also start beside the
    // picture.
    _container->graphics().beginFill(0x000000, 0);
    _container->graphics().drawRect(0, 0, _areaWidth, _areaHeight);
    _container->graphics().endFill();
    // The clip stays with the form: a zoomed picture shows only in its band.
    _clip = std::make_shared<Shape>();
    _clip->graphics().beginFill(0x000000, 1);
    _clip->graphics().drawRect(0, header, _areaWidth, _areaHeight);
    _clip->graphics().endFill();
    _container->setMask(_clip);
    addChild(_container);

    // The picture's place is truncated to whole units, so that the picture
    // shown and the rectangle cut from it meet on the same unit.
    _imageContainer = std::make_shared<Sprite>();
    _imageContainer->setName(QStringLiteral("ImageContainer"));
    _imageContainer->setPosition(std::trunc((_areaWidth - _imageWidth) / 2), std::trunc((_areaHeight - _imageHeight) / 2));
    // This scaled copy is for showing; the cut is taken from _bitmapData at its full size. A null
    // source gives an empty bitmap.
    QImage shown = _bitmapData.isNull()
                       ? QImage()
                       : _bitmapData.scaled(int(_imageWidth), int(_imageHeight), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
    _image = std::make_shared<Bitmap>(shown, true);
    _imageContainer->addChild(_image);
    _container->addChild(_imageContainer);

    // Two drawing layers that zoom with the picture: _tool holds the rectangle, the circle or the
    // preview line, and its child _shape holds the outline laid down so far.
    _tool = std::make_shared<Sprite>();
    _tool->setName(QStringLiteral("Tool"));
    _container->addChild(_tool);
    _shape = std::make_shared<Sprite>();
    _shape->setName(QStringLiteral("Shape"));
    _tool->addChild(_shape);
}

void CropForm::showUsageTip()
{
    showTipOnce(USAGE_TIP_ID, USAGE_TIP);
}

void CropForm::showTipOnce(const QString &id, const QString &text)
{
    Tips &tips = Tips::Instance();
    if (tips.hasSeen(id))
        return;
    // Marked as seen before the tip is shown, so it comes up once however it is closed.
    tips.seen(id);
    auto tip = std::make_shared<HelperTipForm>(controller(), text, false, USAGE_TIP_MS);
    tip->tapable = true;
    addForm(tip, false);
}

void CropForm::showEmptySelection()
{
    alert(EMPTY_SELECTION, false, 750);
}

// Listeners -----------------------------------------------------------------

void CropForm::listenOnStage(const char *type, void (CropForm::*handler)(Event &))
{
    Stage *s = stage();
    if (!s)
        return;
    // The tokens in the list all belong to the stage in _stage. If the form has moved to another
    // stage, the old listeners go first, since their tokens mean nothing there.
    if (auto held = _stage.lock(); held && held.get() != s)
        stopStageGestures();
    _stage = s->shared_from_this();
    _stageTokens.push_back(s->addEventListener(QLatin1String(type), [this, handler, alive = watch()](Event &event) {
        if (!alive.expired())
            (this->*handler)(event);
    }));
}

void CropForm::stopStageGestures()
{
    // Ends the hold timer as well as the listeners, so a handler that wants a hold has to start it
    // after this call.
    if (auto s = _stage.lock())
        for (EventDispatcher::Token token : _stageTokens)
            s->removeEventListener(token);
    _stageTokens.clear();
    _stage.reset();
    stopHold();
}

void CropForm::removeListeners()
{
    if (_container) {
        _container->removeEventListener(_pressToken);
        _container->removeEventListener(_areaMoveToken);
        _container->removeEventListener(_areaUpToken);
        _container->removeEventListener(_zoomToken);
    }
    // Zeroed so that no old token is used again once a new listener has been added.
    _pressToken = _areaMoveToken = _areaUpToken = _zoomToken = 0;
    stopStageGestures();
}

void CropForm::stopHold()
{
    Helper::cancel(_holdTimer);
    _holdTimer = 0;
}

void CropForm::startHold(const Event &press)
{
    // One timer at a time: a new press replaces the hold of the one before.
    stopHold();
    if (const auto *mouse = press.as<MouseEvent>())
        _holdFrom = mouse->stagePosition();
    _holdTimer = Helper::sleep(CLEAR_HOLD_MS, [this] { onShapeLongPress(); }, watch());
}

void CropForm::watchHold(const Event &move)
{
    const auto *mouse = move.as<MouseEvent>();
    if (!_holdTimer || !mouse)
        return;
    // Measured in stage units, so the tolerance is the same at every zoom. Passing it on either
    // axis ends the hold, and coming back does not restart it.
    const QPointF d = mouse->stagePosition() - _holdFrom;
    if (std::abs(d.x()) > Stage::TAP_SLOP || std::abs(d.y()) > Stage::TAP_SLOP)
        stopHold();
}

QPointF CropForm::areaPoint(const Event &event) const
{
    // In the container's units, with zoom and pan undone, which is what the selection and the
    // outline are stored in.
    if (const auto *mouse = event.as<MouseEvent>())
        return _container->globalToLocal(mouse->stagePosition());
    return {};
}

QPointF CropForm::formPoint(const Event &event) const
{
    // In the form's units, for panning: the container moves during the drag, so a point measured
    // in its own units would shift along with it.
    if (const auto *mouse = event.as<MouseEvent>())
        return globalToLocal(mouse->stagePosition());
    return {};
}

void CropForm::dropButtonHandlers()
{
    if (_okButton)
        _okButton->removeEventListener(_okToken);
    if (_zoomButton)
        _zoomButton->removeEventListener(_zoomButtonToken);
    if (_cropBar)
        _cropBar->removeEventListener(_cropBarToken);
    _okToken = _zoomButtonToken = _cropBarToken = 0;
}

void CropForm::dispose()
{
    // The listeners go before the base disposal, so none of them can run on a form that is already
    // taken down.
    removeListeners();
    dropButtonHandlers();
    Modal::dispose();
}

void CropForm::close()
{
    if (isClosing())
        return;
    // The form stays on screen while it slides away: nothing on it may act.
    removeListeners();
    dropButtonHandlers();
    Modal::close();
}

// Tools ---------------------------------------------------------------------

void CropForm::resetSelection()
{
    const QRectF box = imageBox();
    const double inset = selectBorderSize / 2.0;
    // Half a border in from each edge of the picture: a box of 540 by 270 with a border of 6 gives
    // a selection of 534 by 264, starting 3 units in.
    _selection = QRectF(box.x() + inset, box.y() + inset, box.width() - selectBorderSize, box.height() - selectBorderSize);
}

void CropForm::resetOutline()
{
    // Points, end point and pen position describe the same drawing as _shape, so they are reset
    // together; a pen left over would let drawLine() go on from a line that is gone.
    _points.clear();
    _lastPoint.reset();
    _shapePen.reset();
    if (!_tool)
        return;
    _tool->graphics().clear();
    if (_shape)
        _tool->removeChild(_shape.get());
    _shape = std::make_shared<Sprite>();
    _shape->setName(QStringLiteral("Shape"));
    _tool->addChild(_shape);
}

void CropForm::selectTool()
{
    removeListeners();
    // In zoom mode the drawing listeners stay off, and _lastTool is left alone so that a later
    // call still sees whether the tool changed.
    if (zoomMode() || !_container)
        return;
    // Choosing the same tool again, or coming back to it from zoom mode, keeps its selection or
    // outline; a different tool starts afresh.
    const bool changed = _toolType != _lastTool;
    if (changed)
        resetOutline();
    if (isOutlineTool()) {
        const bool lasso = _toolType == ImageMaskType::LASSO;
        _pressToken = _container->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this, lasso](Event &e) {
            if (lasso)
                onLassoMouseDown(e);
            else
                onPolyMouseDown(e);
        });
    } else {
        if (changed) {
            resetSelection();
            drawTool();
        }
        _pressToken = _container->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN),
                                                   [this](Event &e) { onRectMouseDown(e); });
    }
    _lastTool = _toolType;
}

void CropForm::drawTool()
{
    if (!_tool)
        return;
    const double width = lineWidth();
    // These two are redrawn whole from _selection, at a line width that follows the current zoom.
    if (_toolType == ImageMaskType::RECTANGLE || _toolType == ImageMaskType::CIRCLE) {
        _tool->graphics().clear();
        if (_toolType == ImageMaskType::RECTANGLE)
            Helper::drawRect(*_tool, _selection, width, highlightColor);
        else
            Helper::drawEllipse(*_tool, _selection, width, highlightColor);
        return;
    }
    if (!_shape)
        return;
    Graphics &g = _shape->graphics();
    g.clear();
    _shapePen.reset();
    // The list is flat, x then y, so four numbers are the two vertices the first line needs. With
    // fewer the layer stays empty and the pen unset.
    if (_points.size() < 4)
        return;
    g.lineStyle(width, highlightColor);
    g.moveTo(_points[0], _points[1]);
    for (size_t i = 2; i + 1 < _points.size(); i += 2)
        g.lineTo(_points[i], _points[i + 1]);
    // During a lasso stroke the newest point is held in _lastPoint and not yet in the list, so the
    // line is carried on to it.
    if (_lastPoint)
        g.lineTo(_lastPoint->x(), _lastPoint->y());
    _shapePen = _lastPoint ? *_lastPoint : QPointF(_points[_points.size() - 2], _points.back());
}

void CropForm::drawLine(QPointF from, QPointF to)
{
    if (!_shape)
        return;
    Graphics &g = _shape->graphics();
    // When the last line ended at this start the path simply goes on; otherwise style and start
    // are set again, as after a clear.
    if (!_shapePen || *_shapePen != from) {
        g.lineStyle(lineWidth(), highlightColor);
        g.moveTo(from.x(), from.y());
    }
    g.lineTo(to.x(), to.y());
    _shapePen = to;
}

void CropForm::drawPreview(QPointF from, QPointF to)
{
    // Drawn on _tool's own layer, so clearing it at each move leaves the finished outline in
    // _shape untouched.
    Graphics &g = _tool->graphics();
    g.clear();
    g.lineStyle(lineWidth(), highlightColor);
    g.moveTo(from.x(), from.y());
    g.lineTo(to.x(), to.y());
}

void CropForm::clearShape()
{
    stopStageGestures();
    _container->removeEventListener(_areaMoveToken);
    _container->removeEventListener(_areaUpToken);
    _areaMoveToken = _areaUpToken = 0;
    resetOutline();
}

void CropForm::onShapeLongPress()
{
    // The timer has fired, so its token is forgotten before clearShape() reaches stopHold(). With
    // the stage listeners gone too, the lift that follows adds no vertex, and the next press
    // starts a new outline.
    _holdTimer = 0;
    clearShape();
}

// Rectangle and circle: a drag from the press point, growing only right and down.

void CropForm::onRectMouseDown(Event &event)
{
    _initialPoint = areaPoint(event);
    // A press may arrive without the lift of the one before, so the old drag's listeners go first
    // and none is left behind twice.
    _container->removeEventListener(_areaMoveToken);
    _container->removeEventListener(_areaUpToken);
    stopStageGestures();
    _areaMoveToken =
        _container->addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) { onRectMouseMove(e); });
    _areaUpToken =
        _container->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &e) { onRectMouseUp(e); });
    // A lift anywhere, or the pointer leaving the screen, ends the drag too.
    listenOnStage(MouseEvent::MOUSE_UP, &CropForm::onRectMouseUp);
    listenOnStage(MouseEvent::MOUSE_LEAVE, &CropForm::onRectMouseUp);
}

void CropForm::onRectMouseMove(Event &event)
{
    const QPointF at = areaPoint(event);
    const double left = _initialPoint.x();
    const double top = _initialPoint.y();
    // Moving left of or above the press point gives a size of 0 there: from (100, 100) to (80,
    // 150) the selection is 0 wide and 50 high, which cuts to nothing.
    _selection = QRectF(left, top, at.x() > left ? at.x() - left : 0, at.y() > top ? at.y() - top : 0);
    drawTool();
}

void CropForm::onRectMouseUp(Event &)
{
    _container->removeEventListener(_areaMoveToken);
    _container->removeEventListener(_areaUpToken);
    _areaMoveToken = _areaUpToken = 0;
    stopStageGestures();
}

// The press of an outline tool: the first sets the start point, a later one
// shows the straight line on from the end point; the finger is followed
// anywhere on the screen until it lifts, and held still it clears the outline.
void CropForm::pressOutline(Event &event, bool startIsVertex, void (CropForm::*onMove)(Event &),
                            void (CropForm::*onUp)(Event &))
{
    const QPointF at = areaPoint(event);
    if (!_lastPoint) {
        _lastPoint = at;
        // The polygon stores its start at once. The lasso does not, because its move handler
        // stores the point it leaves, and the start would be listed twice.
        if (startIsVertex)
            addVertex(at);
    } else {
        drawPreview(*_lastPoint, at);
    }
    stopStageGestures();
    listenOnStage(MouseEvent::MOUSE_MOVE, onMove);
    listenOnStage(MouseEvent::MOUSE_UP, onUp);
    // Started last, since stopStageGestures() above also cancels the hold.
    startHold(event);
}

void CropForm::addVertex(QPointF at)
{
    _points.push_back(at.x());
    _points.push_back(at.y());
}

// Polygon: the first press is the first vertex, every lift the next one.

void CropForm::onPolyMouseDown(Event &event)
{
    pressOutline(event, true, &CropForm::onPolyMouseMove, &CropForm::onPolyMouseUp);
}

void CropForm::onPolyMouseMove(Event &event)
{
    watchHold(event);
    if (_lastPoint)
        drawPreview(*_lastPoint, areaPoint(event));
}

void CropForm::onPolyMouseUp(Event &event)
{
    stopStageGestures();
    const QPointF at = areaPoint(event);
    // The preview gives way to a lasting line in _shape. A first press at (10, 10) lifted at (60,
    // 10) leaves the list 10, 10, 60, 10.
    _tool->graphics().clear();
    if (_lastPoint)
        drawLine(*_lastPoint, at);
    _lastPoint = at;
    addVertex(at);
}

// Lasso: every point the finger passes, continuing from the last end.

void CropForm::onLassoMouseDown(Event &event)
{
    pressOutline(event, false, &CropForm::onLassoMouseMove, &CropForm::onLassoMouseUp);
}

void CropForm::onLassoMouseMove(Event &event)
{
    watchHold(event);
    const QPointF at = areaPoint(event);
    _tool->graphics().clear();
    if (_lastPoint) {
        drawLine(*_lastPoint, at);
        // The point being left is stored, not the new one, which waits in _lastPoint for the next
        // move or the lift.
        addVertex(*_lastPoint);
    }
    _lastPoint = at;
}

void CropForm::onLassoMouseUp(Event &event)
{
    // The lift counts as a last move, which stores the point before it, and then adds its own:
    // press at A, move to B, lift at C gives A, B, C.
    onLassoMouseMove(event);
    stopStageGestures();
    addVertex(areaPoint(event));
}

// Zoom mode -----------------------------------------------------------------

void CropForm::slideCropBar(bool away)
{
    // To its place or off it, whatever slide was still running.
    const double to = _cropBarY + (away ? 4.0 / 3.0 * Configuration::Instance().appBarHeight() : 0);
    // With an app bar 90 high the bar's target lies 120 units below its resting place; create()
    // may return no tween, and then nothing slides.
    if (auto tween = DisplayTween::create(_cropBar, QStringLiteral("y"), to, BAR_SLIDE_MS))
        tween->start();
}

void CropForm::onZoomButtonSelect()
{
    if (!_cropBar)
        return;
    // Turning zoom on removes the drawing listeners before the pinch and pan ones go on; turning
    // it off lets selectTool() swap them back. The picture keeps the zoom and place it was given.
    if (zoomMode()) {
        removeListeners();
        handleSelector();
    } else {
        selectTool();
        drawTool();
    }
    slideCropBar(zoomMode());
}

void CropForm::handleSelector()
{
    if (!_container)
        return;
    // The pinch comes as a gesture: the editor may have left touch points on.
    TouchInputMode::setMode(TouchInputMode::Mode::Gesture);
    // _pressToken is shared with the drawing tools, so the old press listener is removed before
    // the token is overwritten; otherwise it could no longer be taken off.
    _container->removeEventListener(_zoomToken);
    _container->removeEventListener(_pressToken);
    _zoomToken = _container->addEventListener(QLatin1String(GestureEvent::GESTURE_ZOOM),
                                              [this](Event &e) { onSelectorZoom(e); });
    _pressToken = _container->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN),
                                               [this](Event &e) { onSelectorMouseDown(e); });
}

void CropForm::onSelectorZoom(Event &event)
{
    const auto *gesture = event.as<GestureEvent>();
    // A scale that is zero, negative or not finite would spoil the container's transform, so such
    // a gesture is ignored.
    if (!gesture || !std::isfinite(gesture->scaleX) || gesture->scaleX <= 0)
        return;
    const double before = zoom();
    // The gesture's factor multiplies the current zoom, which does not fall below 1: 1.5 times 0.5
    // gives 1.
    const double after = std::max(1.0, before * gesture->scaleX);
    _container->setScale(after);
    // Scaling works from the top left corner, so the container is moved back by half of the growth
    // to keep the area's middle in place: 600 wide, going from 1 to 2, it shifts 300 to the left.
    _container->setPosition(_container->x() - (after - before) * _areaWidth / 2,
                            _container->y() - (after - before) * _areaHeight / 2);
    // The line width depends on the zoom, so the tool is drawn again.
    drawTool();
}

void CropForm::onSelectorMouseDown(Event &event)
{
    _lastSelect = formPoint(event);
    stopStageGestures();
    listenOnStage(MouseEvent::MOUSE_MOVE, &CropForm::onSelectorMouseMove);
    listenOnStage(MouseEvent::MOUSE_UP, &CropForm::onSelectorMouseUp);
}

void CropForm::onSelectorMouseMove(Event &event)
{
    const QPointF at = formPoint(event);
    const QPointF d = at - _lastSelect;
    // Moved by the step since the last event, not since the press, so _lastSelect has to be
    // updated each time.
    _container->setPosition(_container->x() + d.x(), _container->y() + d.y());
    _lastSelect = at;
}

void CropForm::onSelectorMouseUp(Event &)
{
    stopStageGestures();
}

// Choices -------------------------------------------------------------------

void CropForm::onCropBarSelect()
{
    if (!_cropBar)
        return;
    _toolType = _cropBar->name();
    if (zoomMode()) {
        // Picking a tool ends zoom mode. The button is switched off before selectTool(), which
        // would otherwise return early and attach no press handler.
        _zoomButton->select(false);
        slideCropBar(false);
    }
    selectTool();
    drawTool();
}

void CropForm::onConfirmBarSelect()
{
    crop();
}

// The cut -------------------------------------------------------------------

void CropForm::crop()
{
    if (isClosing())
        return;
    if (isOutlineTool())
        cropShape();
    else
        cropRect(_selection, Value::list());
}

void CropForm::cropShape()
{
    // Without a single vertex there is nothing to close, and reading the first one below would run
    // past the list.
    if (_points.size() < 2) {
        showEmptySelection();
        return;
    }
    // The outline closed by its first vertex, truncated; the box's corner is
    // the truncated smallest x and y, while the points keep their fractions.
    std::vector<double> outline = _points;
    outline.push_back(std::trunc(_points[0]));
    outline.push_back(std::trunc(_points[1]));
    // For the vertices (10.6, 20.2), (60.9, 20.2) and (60.9, 80.7) the box runs from 10, 20 to 60,
    // 80, so it is 50 by 60.
    double minX = std::trunc(outline[0]), maxX = minX;
    double minY = std::trunc(outline[1]), maxY = minY;
    for (size_t i = 0; i + 1 < outline.size(); i += 2) {
        minX = std::min(minX, std::trunc(outline[i]));
        maxX = std::max(maxX, std::trunc(outline[i]));
        minY = std::min(minY, std::trunc(outline[i + 1]));
        maxY = std::max(maxY, std::trunc(outline[i + 1]));
    }
    Value points = Value::list();
    // Even entries are x and odd ones y, each made relative to the box's corner: 10.6 becomes 0.6
    // and the closing vertex becomes 0, 0. The points stay in the units of the picture as shown;
    // just the rectangle is converted to source pixels.
    for (size_t i = 0; i < outline.size(); ++i)
        points.push(outline[i] - (i % 2 == 0 ? minX : minY));
    cropRect(QRectF(minX, minY, maxX - minX, maxY - minY), points);
}

QRect CropForm::buildCropRect(const QRectF &rect) const
{
    const QRectF box = imageBox();
    // Made relative to the picture, then cut at its edges. A selection from x 40, 100 wide, over a
    // picture starting at 50 has left at -10, which becomes 0 with a width of 90.
    double left = std::trunc(rect.x()) - box.x();
    double width = rect.width();
    if (left < 0) {
        width += left;
        left = 0;
    }
    double top = std::trunc(rect.y()) - box.y();
    double height = rect.height();
    if (top < 0) {
        height += top;
        top = 0;
    }
    width = std::trunc(width);
    // A selection wholly to the right of the picture ends up with a negative width, which
    // cropImage() turns into an empty cut.
    if (left + width > _imageWidth)
        width = _imageWidth - left;
    height = std::trunc(height);
    if (top + height > _imageHeight)
        height = _imageHeight - top;
    // Multiplied before dividing: whole numbers stay exact, so that the
    // whole picture shown is the whole source, not one row short.
    const double w = _bitmapData.width();
    const double h = _bitmapData.height();
    return QRect(whole(left * w / _imageWidth), whole(top * h / _imageHeight), whole(width * w / _imageWidth),
                 whole(height * h / _imageHeight));
}

QImage CropForm::cropImage(const QRect &sourceRect) const
{
    // A null image is the one sign of failure, for a rectangle under one pixel, a missing source
    // or an exception from the cut alike, so cropRect() has a single case to test.
    if (sourceRect.width() < 1 || sourceRect.height() < 1 || _bitmapData.isNull())
        return {};
    try {
        return Helper::cropImage(_bitmapData, sourceRect.topLeft(), sourceRect.width(), sourceRect.height());
    } catch (const std::exception &) {
        return {};
    }
}

void CropForm::cropRect(const QRectF &rect, const Value &points)
{
    const QImage cut = cropImage(buildCropRect(rect));
    // The form stays open after an empty cut, so the user can mark another part.
    if (cut.isNull()) {
        showEmptySelection();
        return;
    }
    // A handler of the event may drop the form's last owner, and close() still has to run on it
    // afterwards.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    FormEvent selected(FormEvent::SELECT);
    selected.selection = Value(cut);
    // The mask type reported is the tool in use, not the _maskType the crop bar was built with.
    // The points are an empty list for rectangle and circle.
    selected.value = Value::record({{QStringLiteral("maskType"), _toolType}, {QStringLiteral("points"), points}});
    dispatchEvent(selected);
    close();
}

} // namespace kestro
