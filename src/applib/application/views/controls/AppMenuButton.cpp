/*
 * Keeps the selected and pressed state of one tab and turns the pair into a skin name. Setters and
 * mouse listeners change a field and then call redraw, which names the skin and draws it at once.
 * The tab's own styles and those handed down by the menu stay in separate tables, and neither
 * lookup falls back on the other.
 */
#include "AppMenuButton.h"

#include "applib/application/views/skins/AppMenuSkin.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/TextField.h"

namespace kestro {

AppMenuButton::AppMenuButton(QHash<QString, Value> menuStyles)
    : _menuStyles(std::move(menuStyles)), _plainLabel(std::make_shared<TextField>()),
      _skin(std::make_shared<AppMenuSkin>())
{
    _plainLabel->setMouseEnabled(false);
    addChild(_plainLabel);
    addChild(_skin);
    // Presses land on the tab itself, not on its skin or label.
    setMouseChildren(false);
    addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &) {
        _down = true;
        redraw();
    });
    for (const char *end : {MouseEvent::MOUSE_UP, MouseEvent::RELEASE_OUTSIDE, MouseEvent::ROLL_OUT})
        addEventListener(QLatin1String(end), [this](Event &) {
            // Leaving the tab without a press also arrives here, and one press can end twice, by
            // rolling out and then releasing outside; only the first end redraws.
            if (!_down)
                return;
            _down = false;
            redraw();
        });
}

void AppMenuButton::setLabel(const QString &label)
{
    _label = label;
    _plainLabel->setText(label);
    redraw();
}

void AppMenuButton::setSelected(bool selected)
{
    // The menu calls this on every tab at each selection, so tabs that keep their state skip the
    // redraw.
    if (_selected == selected)
        return;
    _selected = selected;
    redraw();
}

void AppMenuButton::setStyle(const QString &name, const Value &value)
{
    _styles.insert(name, value);
    redraw();
}

void AppMenuButton::setMenuStyle(const QString &name, const Value &value)
{
    _menuStyles.insert(name, value);
    redraw();
}

void AppMenuButton::setWidth(double width)
{
    UIComponent::setWidth(width);
    _skin->setWidth(width);
    redraw();
}

void AppMenuButton::setHeight(double height)
{
    UIComponent::setHeight(height);
    _skin->setHeight(height);
    redraw();
}

QString AppMenuButton::skinNameNow() const
{
    if (_selected)
        return _down ? QStringLiteral("selectedDownSkin") : QStringLiteral("selectedUpSkin");
    return _down ? QStringLiteral("downSkin") : QStringLiteral("upSkin");
}

void AppMenuButton::redraw()
{
    _skin->setSkinName(skinNameNow());
    _skin->draw();
}

} // namespace kestro
