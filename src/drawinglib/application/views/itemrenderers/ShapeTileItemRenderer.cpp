/*
 * Shows one named shape as a framed picture in a list tile that is reused for other rows. setData
 * ties the tile to a row and asks for the shape if the tile has a size; if it has none yet, the
 * layout pass run by sizing asks instead. The answer arrives in onShape, which fits the shape,
 * takes its picture and frames it. Presses and the row's own operation then redraw only the
 * border, and _selectedLook remembers which look is up so that a redrawn picture can restore it.
 */
#include "ShapeTileItemRenderer.h"

#include "applib/application/views/lists/MobileList.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/views/ComponentDisplays.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Shapes.h"
#include "platform/display/Bitmap.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"

#include <cmath>
#include <functional>

namespace kestro {

namespace {

const QString NAME = QStringLiteral("name");

// Turns down zero, negative numbers, infinity and NaN, so a size that passes can be divided by.
bool positive(double v)
{
    return std::isfinite(v) && v > 0;
}

} // namespace

ShapeTileItemRenderer::ShapeTileItemRenderer()
    : _highlightColor(colourSetting("HighlightColor")), _themeColor(colourSetting("ThemeColor"))
{
    _downToken = addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &) { onPress(); });
    _upToken = addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &) { onRelease(); });
}

ShapeTileItemRenderer::~ShapeTileItemRenderer()
{
    Helper::cancel(_pressTimer);
    detachFromRow();
}

void ShapeTileItemRenderer::setData(const Value &row)
{
    if (row.isNullish() || (row.isReference() && row.identity() == _value.identity()))
        return;
    // The old row is still in _value here, and detachFromRow needs it to take the operation back,
    // so this comes before the assignment.
    detachFromRow();
    forgetShape();
    _value = row;
    // shared_from_this needs a shared_ptr to own the tile already, so a row cannot be set from the
    // constructor. The row's operation holds the tile weakly: a row that outlives the tile neither
    // keeps it alive nor calls into it.
    const std::weak_ptr<DisplayObject> weak = shared_from_this();
    _drawSelected = Value::callback([weak](const ValueList &) {
        if (const auto tile = weak.lock())
            static_cast<ShapeTileItemRenderer *>(tile.get())->drawSelected();
    });
    if (_value.isRecord())
        _value.set(DRAW_SELECTED, _drawSelected);
    const Value name = _value.get(NAME);
    _shapeName = name.isNullish() ? QString() : name.toString();
    if (positive(componentWidth()) && positive(componentHeight()))
        loadShape();
}

void ShapeTileItemRenderer::detachFromRow()
{
    // Only while the row still carries this tile's operation: another tile may show it now.
    if (_value.isRecord() && !_drawSelected.isNullish()
        && _value.get(DRAW_SELECTED).identity() == _drawSelected.identity())
        _value.remove(DRAW_SELECTED);
    _drawSelected = Value();
}

void ShapeTileItemRenderer::forgetShape()
{
    Helper::cancel(_pressTimer);
    _pressTimer = 0;
    stopSlideWatch();
    dropPicture();
    _selectedLook = false;
}

void ShapeTileItemRenderer::dropPicture()
{
    _shape.reset();
    _border.reset();
    _holder.reset();
    _picture.reset();
    removeChildren();
    graphics().clear();
}

void ShapeTileItemRenderer::setWidth(double width)
{
    BaseItemRenderer::setWidth(width);
    updateDisplayList();
}

void ShapeTileItemRenderer::setHeight(double height)
{
    BaseItemRenderer::setHeight(height);
    updateDisplayList();
}

// Width and height are set one at a time: while the other is still 0 the pass does nothing, and
// the second setter's pass does the work. Each pass before the shape arrives asks again, so
// onShape can get several answers for one row.
void ShapeTileItemRenderer::updateDisplayList()
{
    const double w = componentWidth();
    const double h = componentHeight();
    if (!positive(w) || !positive(h))
        return;
    if (!_shape) {
        if (!_shapeName.isEmpty())
            loadShape();
        return;
    }
    graphics().clear();
    graphics().beginFill(0xFFFFFF, 1);
    graphics().drawRect(PADDING_SIZE, PADDING_SIZE, w - 2 * PADDING_SIZE, h - 2 * PADDING_SIZE);
    graphics().endFill();
}

void ShapeTileItemRenderer::loadShape()
{
    const std::weak_ptr<DisplayObject> weak = shared_from_this();
    const QString name = _shapeName;
    Shapes::Instance().loadShape(name, Shapes::Callback([weak, name](const std::shared_ptr<ShapeComponent> &shape) {
        if (const auto tile = weak.lock())
            static_cast<ShapeTileItemRenderer *>(tile.get())->onShape(name, shape);
    }));
}

void ShapeTileItemRenderer::onShape(const QString &name, const std::shared_ptr<ShapeComponent> &shape)
{
    // A reused tile may have moved on to another row while this one was on its way.
    if (!shape || name != _shapeName)
        return;
    const double w = componentWidth();
    const double h = componentHeight();
    const double sw = shape->width();
    const double sh = shape->height();
    if (!positive(w) || !positive(h) || !positive(sw) || !positive(sh))
        return;
    // A later answer for the same row (asked at an earlier layout pass)
    // redraws the picture under the look the tile shows: a press or a
    // selection made meanwhile stays, and so does the press's timer.
    dropPicture();
    _shape = shape;

    double width, height;
    // The longer side gets 0.85 of the tile's matching side and the other keeps the proportions: a
    // 100 by 50 shape in a 200 by 200 tile becomes 170 by 85. A square shape takes the second
    // branch.
    if (sw > sh) {
        width = FIT * w;
        height = width * sh / sw;
    } else {
        height = FIT * h;
        width = height * sw / sh;
    }
    _shape->setProperty(PropertyNames::WIDTH, width);
    _shape->setProperty(PropertyNames::HEIGHT, height);
    _shape->draw();
    // Geometry lies on half units: the picture covers the size the shape took.
    width = _shape->width();
    height = _shape->height();
    // Rounding up keeps the last part of a pixel, 84.5 becoming 85, and the minimum of 1 avoids an
    // empty image.
    const QSize pixels(std::max(1, int(std::ceil(width))), std::max(1, int(std::ceil(height))));
    QImage image;
    // The snapshot needs the display object, so it comes before the release below. A shape without
    // one leaves a plain white picture.
    if (const auto display = _shape->getComponent()) {
        image = Renderer::snapshot(*display, pixels, QColor(Qt::white));
    } else {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
    }
    // The tile keeps only the picture.
    ComponentDisplays::release(*_shape);

    _picture = std::make_shared<Bitmap>(image, true);
    _holder = std::make_shared<UIComponent>();
    _holder->setName(QStringLiteral("picture"));
    _holder->setSize(width, height);
    _holder->addChild(_picture);
    _holder->setPosition((w - width) / 2, (h - height) / 2);
    addChild(_holder);

    _border = std::make_shared<Shape>();
    _border->setName(QStringLiteral("border"));
    // The border lies over the picture; with its mouse input off it does not take the presses
    // meant for the tile.
    _border->setMouseEnabled(false);
    addChild(_border);
    if (_selectedLook)
        drawSelected();
    else
        clearBorder();
    // dropPicture also wiped the white square; with _shape set, this pass paints it again and does
    // not load.
    updateDisplayList();
}

// Null tells both looks to stop before they touch _selectedLook, so a press made before the shape
// arrives leaves no mark on the picture that follows.
Graphics *ShapeTileItemRenderer::clearedLook()
{
    if (!_border)
        return nullptr;
    _border->graphics().clear();
    return &_border->graphics();
}

void ShapeTileItemRenderer::clearBorder()
{
    Graphics *g = clearedLook();
    if (!g)
        return;
    _selectedLook = false;
    g->lineStyle(BORDER_SIZE, 0x000000, 1);
    g->drawRoundRect(PADDING_SIZE, PADDING_SIZE, componentWidth() - 2 * PADDING_SIZE,
                     componentHeight() - 2 * PADDING_SIZE, 5, 5);
}

void ShapeTileItemRenderer::drawSelected()
{
    Graphics *g = clearedLook();
    if (!g)
        return;
    _selectedLook = true;
    const double w = componentWidth();
    const double h = componentHeight();
    // The halo runs at 10 - 3.5 = 6.5, outside the border's path at 10; the border is drawn second
    // and so lies over it.
    const double halo = PADDING_SIZE - SHADOW_SIZE;
    g->lineStyle(SHADOW_SIZE, _themeColor, 0.3);
    g->drawRect(halo, halo, w - 2 * halo, h - 2 * halo);
    g->lineStyle(BORDER_SIZE, _highlightColor, 1);
    g->drawRect(PADDING_SIZE, PADDING_SIZE, w - 2 * PADDING_SIZE, h - 2 * PADDING_SIZE);
}

void ShapeTileItemRenderer::onPress()
{
    // The timer of a release less than a second ago would otherwise end this press's look early.
    Helper::cancel(_pressTimer);
    _pressTimer = 0;
    drawSelected();
    if (!_outToken)
        _outToken = addEventListener(QLatin1String(MouseEvent::ROLL_OUT), [this](Event &) { onSlideOff(); });
}

void ShapeTileItemRenderer::onSlideOff()
{
    stopSlideWatch();
    if (!listHoldsRow())
        clearBorder();
}

void ShapeTileItemRenderer::stopSlideWatch()
{
    removeEventListener(_outToken);
    _outToken = 0;
}

void ShapeTileItemRenderer::onRelease()
{
    stopSlideWatch();
    Helper::cancel(_pressTimer);
    _pressTimer = Helper::sleep(PRESS_LOOK_MS, [this] {
        _pressTimer = 0;
        clearBorder();
    }, watch());
}

// The nearest list above the tile decides. Rows that are references match by identity, so two rows
// of equal content stay apart; other values are compared with strictEquals.
bool ShapeTileItemRenderer::listHoldsRow() const
{
    for (const DisplayObject *p = parent(); p; p = p->parent())
        if (const auto *list = dynamic_cast<const MobileList *>(p)) {
            const Value selected = list->selectedItem();
            return _value.isReference() ? selected.identity() == _value.identity() : selected.strictEquals(_value);
        }
    return false;
}

} // namespace kestro
