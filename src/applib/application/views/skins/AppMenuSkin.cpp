/*
 * Draws one tab from a state name: draw() sorts the name into plain, selected or unknown, paints
 * the background and the optional bar, then hands the label to the text path or the icon path. The
 * label field and the bitmap are made on first need and kept, so each path hides what it does not
 * use. Styles are read from the parent at every draw, and setting a new name shows nothing until
 * draw() runs.
 */
#include "AppMenuSkin.h"

#include "IAppMenuSkinHost.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"

#include <QVector>

#include <cmath>

namespace kestro {

namespace {
// The pressed state, downSkin, counts as selected too. A name that is neither here nor one of the
// two plain ones draws nothing.
const QStringList &selectedNames()
{
    static const QStringList names{QStringLiteral("downSkin"), QStringLiteral("selectedUpSkin"),
                                   QStringLiteral("selectedDownSkin"), QStringLiteral("selectedOverSkin"),
                                   QStringLiteral("selectedDisabledSkin")};
    return names;
}

QVector<quint32> colours(const Value &list, QVector<quint32> fallback)
{
    if (!list.isList() || list.size() == 0)
        return fallback;
    QVector<quint32> out;
    for (int i = 0; i < list.size(); ++i)
        out << quint32(list.at(i).toNumber());
    return out;
}

// Brings the list to exactly count entries, one for each colour: a lone 0.5 for two colours
// becomes 0.5 and 1, and a surplus entry is cut.
QVector<double> alphas(const Value &list, int count)
{
    QVector<double> out;
    if (list.isList())
        for (int i = 0; i < list.size(); ++i)
            out << list.at(i).toNumber();
    while (out.size() < count)
        out << 1.0;
    out.resize(count);
    return out;
}
} // namespace

void AppMenuSkin::setSkinName(const QString &name)
{
    _skinName = name;
}

void AppMenuSkin::draw()
{
    graphics().clear();
    // Null without a parent that implements the interface; each style read below then yields an
    // empty Value and the defaults apply.
    const auto *button = dynamic_cast<const IAppMenuSkinHost *>(static_cast<const DisplayObject *>(parent()));
    const bool plain = _skinName == QLatin1String("upSkin") || _skinName == QLatin1String("overSkin");
    const bool selected = selectedNames().contains(_skinName);
    _selected = selected;
    _highlightBar = false;
    // The child objects are hidden one by one, since clearing the graphics removes only what was
    // drawn on the skin itself.
    if (!plain && !selected) {
        if (_label)
            _label->setVisible(false);
        if (_icon)
            _icon->setVisible(false);
        return;
    }
    const double w = componentWidth();
    const double h = componentHeight();
    const Value styleColour = button ? button->getStyle(QStringLiteral("highlightColor")) : Value();
    // The style's colour replaces the member's value and stays in force if a later draw finds no
    // style.
    if (!styleColour.isNullish())
        highlightColor = quint32(styleColour.toNumber());

    // Background.
    const QVector<quint32> fills =
        colours(button ? button->getStyle(QStringLiteral("offFillColors")) : Value(), {0x3A3A3A, 0x1A1A1A});
    QVector<int> stops;
    // Spreads the colours evenly over 0 to 255: three give 0, 127 and 255. A single colour gets 0,
    // which avoids dividing by zero.
    for (int i = 0; i < fills.size(); ++i)
        stops << (fills.size() > 1 ? 255 * i / int(fills.size() - 1) : 0);
    Helper::drawGradientBox(*this, -PADDING, 0, w + 2 * PADDING, h + 2, fills,
                            alphas(button ? button->getStyle(QStringLiteral("offFillAlphas")) : Value(), int(fills.size())),
                            stops, M_PI / 2);
    graphics().lineStyle();

    if (button && Helper::toBoolean(button->getStyle(QStringLiteral("highlight")))) {
        _highlightBar = true;
        graphics().lineStyle(1, 0x00EB0F, 1);
        graphics().beginFill(highlightColor, 1);
        // Three quarters of the width, centred, less 1 at each side: a tab 80 wide gets a bar from
        // 11 to 69.
        graphics().drawRect(w / 8 + 1, 0, 3 * w / 4 - 2, h);
        graphics().endFill();
        graphics().lineStyle();
    }

    const QString label = button ? button->label() : QString();
    const auto menuStyle = [button](const QString &name) { return button ? button->menuStyle(name) : Value(); };
    if (Helper::toBoolean(menuStyle(QStringLiteral("asText"))))
        drawText(label, selected, w, h);
    else
        drawIcon(label, selected, Helper::toBoolean(menuStyle(QStringLiteral("showText"))), w, h);
}

void AppMenuSkin::showLabel(const QString &text, TextFormat format, bool selected, double w, double height)
{
    if (!_label) {
        _label = std::make_shared<TextField>();
        _label->setMouseEnabled(false);
        addChild(_label);
    }
    // Font, alignment and colour are overwritten here, so a caller's format matters only for the
    // rest, such as size and weight.
    format.font = QStringLiteral("Trebuchet MS");
    format.align = TextFormat::Align::Center;
    format.color = selected ? highlightColor : 0xFFFFFF;
    _label->setDefaultTextFormat(format);
    _label->setText(text);
    _label->setVisible(true);
    _label->setWidth(w);
    _label->setHeight(height);
}

void AppMenuSkin::drawText(const QString &label, bool selected, double w, double h)
{
    if (_icon)
        _icon->setVisible(false);
    TextFormat format;
    format.size = 35;
    showLabel(label, format, selected, w, 50);
    // Needs the text set by showLabel, as it uses the measured height. With h 100 and text 40
    // high, y is 15, which is 15 above centre.
    _label->setPosition(0, h / 2 - _label->textHeight() / 2 - 15);
    if (selected) {
        graphics().beginFill(highlightColor, 1);
        graphics().drawRect(0, h - 4, w, 4);
        graphics().endFill();
    }
}

void AppMenuSkin::drawIcon(const QString &label, bool selected, bool showText, double w, double h)
{
    const double size = Configuration::Instance().appButtonHeight();
    if (!_icon) {
        _icon = std::make_shared<Bitmap>(QImage(), true);
        _icon->setName(label + QStringLiteral("Image"));
        addChild(_icon);
    }
    // The label doubles as the picture's key: "Home" asks for "HomeSelectedIcon" or "HomeIcon", so
    // changing a tab's wording also changes which picture is looked up.
    const QString key = label + (selected ? QStringLiteral("SelectedIcon") : QStringLiteral("Icon"));
    _icon->setBitmapData(Assets::Instance().image(key, QSize(int(size), int(size))));
    _icon->setVisible(true);
    _icon->setPosition(w / 2 - size / 2, h / 2 - size / 2);
    if (!showText) {
        if (_label)
            _label->setVisible(false);
        return;
    }
    TextFormat format;
    format.size = 14;
    format.bold = true;
    showLabel(label, format, selected, w, 30);
    _label->setPosition(0, h - _label->textHeight() - 10);
}

} // namespace kestro
