#pragma once

#include "Component.h"

#include <QImage>
#include <QSize>

namespace kestro {

class TextField;

// Words laid out with word wrap at the width of the box, in one font, size,
// colour, alignment and weight, and shown as a picture inside the display
// object, with an optional drop shadow. An applied change of the text or the
// font size refits the box's height to the laid-out text.
class Text : public Component {
public:
    // Offset of the picture from the box origin, in x and in y, and the last
    // addend of a refitted height.
    static constexpr int TEXT_PADDING = 5;
    // The picture is allocated at the box's size; stored sizes come from
    // outside, so its sides and its pixel count are limited. A box beyond the
    // pixel limit is drawn at a lower resolution and shown scaled up.
    static constexpr int MAX_PICTURE_SIDE = 8192;
    static constexpr qint64 MAX_PICTURE_PIXELS = qint64(4096) * 4096;

    Text();
    QString classDisplayName() const override { return QStringLiteral("Text"); }

    // An applied change of the text, its format or the box draws at once; a
    // change of the text or the size also refits the height. `bold` and
    // `shadow` wait for the next draw.
    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override;

    // The shadow's distance, the "ShadowSize" setting read when the object was made.
    double shadowSize() const { return SHADOW_SIZE; }
    // The family the text is laid out in: its `family` when the font database
    // has it, the packaged family otherwise, so that a text whose font this
    // machine lacks still measures the same everywhere.
    QString layoutFamily() const;

protected:
    // A transparent picture of that size; null when it cannot be allocated.
    virtual QImage allocatePicture(QSize size) const;

private:
    void layOut(TextField &field) const;
    void drawPicture(TextField &field);

    bool _textChanged = false;
    // Set while draw pushes the map into the display object.
    bool _applyingMap = false;
    const double SHADOW_SIZE;
};

} // namespace kestro
