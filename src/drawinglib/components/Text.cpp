/*
 * Lays text out in a temporary TextField, renders it into an image and shows that image as a
 * bitmap child of the component's Graphic. setProperty decides whether an applied change draws
 * immediately; draw finds or registers the Graphic, pushes the property map into it and rebuilds
 * the picture while _needDraw is set. After a text or font size change, draw may set a new height,
 * which enters setProperty and draw a second time. _textChanged and _applyingMap keep that
 * re-entry from repeating itself.
 */
#include "Text.h"

#include "applib/application/views/Fonts.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/graphics/StrokeDecoration.h"
#include "drawinglib/managers/Components.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"
#include "platform/display/TextField.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// Case and outer spaces do not matter, so " Centre " and "center" agree; an empty or unknown name
// falls back to Left.
TextFormat::Align alignOf(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("center") || n == QLatin1String("centre"))
        return TextFormat::Align::Center;
    if (n == QLatin1String("right"))
        return TextFormat::Align::Right;
    if (n == QLatin1String("justify"))
        return TextFormat::Align::Justify;
    return TextFormat::Align::Left;
}

bool drawsAtOnce(const QString &name)
{
    return name == PropertyNames::TEXT || name == PropertyNames::SIZE || name == PropertyNames::COLOR
        || name == PropertyNames::FAMILY || name == PropertyNames::ALIGN || name == PropertyNames::WIDTH
        || name == PropertyNames::HEIGHT;
}
} // namespace

Text::Text() : SHADOW_SIZE(StrokeDecoration::shadowSize()) {}

void Text::setProperty(const QString &name, const Value &value, bool apply)
{
    // Read before the base class call, so that the comparison below is made against the earlier
    // value.
    const Value old = _properties.get(name);
    Component::setProperty(name, value, apply);
    // While draw pushes the map into the display object every value is the
    // entry it came from; one that equals nothing (NaN) must not start a
    // drawing from inside the drawing.
    if (!apply || _applyingMap || !drawsAtOnce(name) || old.looseEquals(value))
        return;
    // Must be set before draw, which consumes the flag to decide on refitting the height.
    if (name == PropertyNames::TEXT || name == PropertyNames::SIZE)
        _textChanged = true;
    draw();
}

QString Text::layoutFamily() const
{
    const QString packaged = Fonts::family();
    const QString wanted = _properties.get(PropertyNames::FAMILY).toString();
    if (wanted == packaged || QFontDatabase::hasFamily(wanted))
        return wanted;
    return packaged;
}

void Text::layOut(TextField &field) const
{
    field.setWordWrap(true);
    // The text entry may give several lines.
    field.setMultiline(true);
    TextFormat format;
    format.font = layoutFamily();
    format.size = _properties.get(PropertyNames::SIZE).toNumber();
    // Keeps the low 24 bits, dropping any alpha byte: 0xFF112233 becomes 0x112233.
    format.color = _properties.get(PropertyNames::COLOR).toUInt() & 0xFFFFFF;
    format.align = alignOf(_properties.get(PropertyNames::ALIGN).toString());
    format.bold = Helper::toBoolean(_properties.get(PropertyNames::BOLD));
    field.setDefaultTextFormat(format);
    const Value text = _properties.get(PropertyNames::TEXT);
    field.setText(text.isNullish() ? QString() : text.toString());
    field.setWidth(width());
    field.setHeight(height());
}

void Text::draw()
{
    Components &registry = Components::Instance();
    // Looked up by id on every draw, so a component whose id is already registered draws into that
    // existing object instead of making a second one.
    _component = registry.find(id());
    if (!_component) {
        _component = std::make_shared<Graphic>();
        _applyingMap = true;
        applyProperties();
        _applyingMap = false;
        registry.add(_component);
        // A new surface has no picture yet, so it must be drawn whatever the flag said before.
        _needDraw = true;
    } else {
        _applyingMap = true;
        applyProperties();
        _applyingMap = false;
    }
    auto graphic = std::dynamic_pointer_cast<Graphic>(_component);
    if (graphic && _needDraw) {
        graphic->removeChildren();
        TextField field;
        layOut(field);
        bool drawn = false;
        if (_textChanged) {
            // Cleared before the height is set below; otherwise the nested draw would find it
            // still set and refit again.
            _textChanged = false;
            // A text height of 40 on 2 lines gives 40 + 10 + 5 = 55.
            const double fitted = field.textHeight() + 5.0 * field.numLines() + TEXT_PADDING;
            if (!Value(fitted).looseEquals(_properties.get(PropertyNames::HEIGHT))) {
                // Draws the picture again at the new height, through this same path.
                setProperty(PropertyNames::HEIGHT, fitted, true);
                drawn = true;
            }
        }
        // After a refit the nested draw has already dealt with the picture. Drawing here too would
        // add a second bitmap, from a field laid out at the old height.
        if (!drawn)
            drawPicture(field);
    }
    _needDraw = false;
}

QImage Text::allocatePicture(QSize size) const
{
    // QImage leaves new pixels uninitialised, so they are cleared before anything is rendered over
    // them. A failed allocation is returned as a null image for the caller to report.
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    if (!picture.isNull())
        picture.fill(Qt::transparent);
    return picture;
}

void Text::drawPicture(TextField &field)
{
    auto graphic = std::dynamic_pointer_cast<Graphic>(_component);
    const double w = width();
    const double h = height();
    // Written as a negated test so that a NaN size, which fails every comparison, also returns
    // here.
    if (!graphic || !(w > 1 && h > 1))
        return;
    // Whole numbers of the box, then one scale that brings the picture within
    // the limits; the bitmap is shown at its inverse, so it still covers the box.
    const double wholeW = std::trunc(std::min(w, 1e12));
    const double wholeH = std::trunc(std::min(h, 1e12));
    // A box of 16384 by 1000 is held by its side: 8192 / 16384 = 0.5, giving 8192 by 500 pixels.
    // One of 8192 by 8192 passes both side limits but has four times the allowed pixels, so the
    // square root gives 0.5 and 4096 by 4096.
    const double scale = std::min({1.0, MAX_PICTURE_SIDE / wholeW, MAX_PICTURE_SIDE / wholeH,
                                   std::sqrt(double(MAX_PICTURE_PIXELS) / (wholeW * wholeH))});
    // The cast rounds down, so a very flat box could reach zero: 1000000 by 2 has scale 0.008192
    // and a height of about 0.016, which is raised to 1.
    const QSize size(std::max(1, int(wholeW * scale)), std::max(1, int(wholeH * scale)));
    if (scale < 1)
        Logger::Instance().warn(QStringLiteral("Text ") + id() + QStringLiteral(" of ") + Value::numberToString(wholeW) +
                                QStringLiteral(" by ") + Value::numberToString(wholeH) +
                                QStringLiteral(" is drawn at a reduced resolution"));
    QImage picture = allocatePicture(size);
    if (picture.isNull()) {
        Logger::Instance().warn(QStringLiteral("No picture could be made for text ") + id() + QStringLiteral(" of ") +
                                QString::number(size.width()) + QStringLiteral(" by ") +
                                QString::number(size.height()) + QStringLiteral(" pixels; not drawn"));
        return;
    }
    Renderer::draw(picture, field, QTransform::fromScale(scale, scale), true);
    auto bitmap = std::make_shared<Bitmap>(std::move(picture), true);
    bitmap->setPosition(TEXT_PADDING, TEXT_PADDING);
    if (scale < 1)
        bitmap->setScale(1 / scale);
    graphic->addChild(bitmap);
    // Called for both states of `shadow`, so a picture drawn after it is switched off passes false
    // here.
    StrokeDecoration::applyShadow(*graphic, Helper::toBoolean(_properties.get(PropertyNames::SHADOW)), SHADOW_SIZE);
}

} // namespace kestro
