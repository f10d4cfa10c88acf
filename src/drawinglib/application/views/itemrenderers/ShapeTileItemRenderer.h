#pragma once

#include "applib/application/views/itemrenderers/BaseItemRenderer.h"
#include "platform/Clock.h"

#include <QString>

#include <memory>

namespace kestro {

class Bitmap;
class Graphics;
class Shape;
class ShapeComponent;

// One premade shape in the shape picker's grid. Given its row {name}, it
// fetches the shape by name, fits it into the tile, draws it once into a
// picture on a white square and frames it with a border. A press lights the
// border up until a second after the release (or until the finger slides
// off); the picker draws the selected look through the row, which carries
// this tile's drawSelected while the tile shows it.
//
// Lists reuse their holders: a tile handed a new row forgets the old one's
// shape, takes its drawSelected back from the old row, and ignores a shape
// that arrives late for a name it no longer shows. A second answer for the
// row it shows redraws the picture and keeps the look.
class ShapeTileItemRenderer : public BaseItemRenderer {
public:
    static constexpr double SHADOW_SIZE = 3.5;
    static constexpr double BORDER_SIZE = 10;
    static constexpr double PADDING_SIZE = 10;
    static constexpr double FIT = 0.85;
    static constexpr int PRESS_LOOK_MS = 1000;
    static inline const QString DRAW_SELECTED = QStringLiteral("drawSelected");

    ShapeTileItemRenderer();
    ~ShapeTileItemRenderer() override;

    void setData(const Value &row) override;
    const Value &data() const override { return _value; }

    // The normal look and the selected look; nothing before the shape has arrived.
    void clearBorder();
    void drawSelected();

    // A layout pass, run whenever the tile is sized: it asks for the shape
    // while it has a size and no shape, and paints the white square once the
    // shape is there.
    void updateDisplayList();
    void setWidth(double width) override;
    void setHeight(double height) override;

    const QString &shapeName() const { return _shapeName; }
    const std::shared_ptr<ShapeComponent> &shape() const { return _shape; }
    Shape *border() const { return _border.get(); }
    Bitmap *picture() const { return _picture.get(); }
    UIComponent *pictureHolder() const { return _holder.get(); }

private:
    void loadShape();
    void onShape(const QString &name, const std::shared_ptr<ShapeComponent> &shape);
    void forgetShape();
    // The picture and its border go; the look and the press stay.
    void dropPicture();
    void detachFromRow();
    void onPress();
    void onRelease();
    void onSlideOff();
    void stopSlideWatch();
    // The border layer emptied for a new look; none before the shape has arrived.
    Graphics *clearedLook();
    // Whether the list this tile lies in holds its row as the selected one.
    bool listHoldsRow() const;

    Value _value;
    QString _shapeName;
    std::shared_ptr<ShapeComponent> _shape;
    std::shared_ptr<Shape> _border;
    std::shared_ptr<UIComponent> _holder;
    std::shared_ptr<Bitmap> _picture;
    Value _drawSelected;
    // Whether the border shows the selected look (a press or the picker's selection).
    bool _selectedLook = false;
    quint32 _highlightColor;
    quint32 _themeColor;
    Clock::TimerId _pressTimer = 0;
    EventDispatcher::Token _downToken = 0;
    EventDispatcher::Token _upToken = 0;
    EventDispatcher::Token _outToken = 0;
};

} // namespace kestro
