/*
 * Builds a row of tabs from a list of texts, keeps one of them selected and reports taps as
 * ITEM_CLICK. _items and _buttons run in parallel, so one index serves both. Being added to a
 * parent triggers buildView, which dresses the tabs present at that moment and draws the shadow at
 * the current width, so data and size are to be set before. A highlight tab works through the
 * menu's own ITEM_CLICK listener, which moves the selection back after the tap.
 */
#include "AppMenu.h"

#include "AppMenuButton.h"
#include "applib/utilities/Helper.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"
#include "platform/display/TextField.h"

#include <cmath>

namespace kestro {

AppMenu::AppMenu() : _clip(std::make_shared<Shape>()), _shadow(std::make_shared<Shape>())
{
    addChild(_shadow);
    addChild(_clip);
    _addedToken = addEventListener(QLatin1String(DisplayEvent::ADDED), [this](Event &event) {
        // The tabs' own added and removed events can reach these listeners too; only the menu's
        // own may build or dispose it.
        if (event.target() == this)
            buildView();
    });
    _removedToken = addEventListener(QLatin1String(DisplayEvent::REMOVED), [this](Event &event) {
        if (event.target() == this)
            dispose();
    });
}

AppMenu::~AppMenu() = default;

void AppMenu::setWidth(double width)
{
    UIComponent::setWidth(width);
    layoutButtons();
}

void AppMenu::setHeight(double height)
{
    UIComponent::setHeight(height);
    layoutButtons();
}

void AppMenu::setStyle(const QString &name, const Value &value)
{
    _styles.insert(name, value);
    for (const auto &button : _buttons)
        button->setMenuStyle(name, value);
}

void AppMenu::setDataProvider(const QStringList &items)
{
    for (const auto &button : _buttons)
        removeChild(button.get());
    _buttons.clear();
    // The highlight belongs to a tab that is now gone, so setHighlightButton has to be called
    // again for new data.
    _highlightButton.reset();
    _items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto button = std::make_shared<AppMenuButton>(_styles);
        // Inserts just below _clip, the last child, so the order stays shadow, tabs in list order,
        // clip.
        addChildAt(button, numChildren() - 1);
        button->setLabel(items[i]);
        button->addEventListener(QLatin1String(MouseEvent::CLICK), [this, i](Event &) { onButtonClick(i); });
        _buttons.push_back(button);
    }
    _selectedIndex = items.isEmpty() ? -1 : 0;
    for (int i = 0; i < int(_buttons.size()); ++i)
        _buttons[size_t(i)]->setSelected(i == _selectedIndex);
    layoutButtons();
}

void AppMenu::layoutButtons()
{
    const double w = componentWidth();
    const double h = componentHeight();
    // Content stays within the menu's bounds.
    _clip->graphics().clear();
    _clip->graphics().beginFill(0xFFFFFF, 1);
    // Starts 6 above the menu so that the mask leaves the shadow visible, and ends at y = h.
    _clip->graphics().drawRect(0, -6, std::max(1.0, w), std::max(1.0, h + 6));
    _clip->graphics().endFill();
    setMask(_buttons.empty() ? nullptr : _clip);
    if (_buttons.empty())
        return;
    const double each = w / double(_buttons.size());
    for (size_t i = 0; i < _buttons.size(); ++i) {
        _buttons[i]->setPosition(std::round(each * double(i)), 0);
        // Widths are differences of rounded edges, so the tabs meet without gaps and fill the
        // menu: 100 over three tabs gives edges 0, 33, 67, 100 and widths 33, 34, 33.
        _buttons[i]->setSize(std::round(each * double(i + 1)) - std::round(each * double(i)), h);
    }
}

// -1 clears the selection; any other index outside the list is ignored. No event is sent.
void AppMenu::setSelectedIndex(int index)
{
    if (index < -1 || index >= int(_buttons.size()))
        return;
    _selectedIndex = index;
    for (int i = 0; i < int(_buttons.size()); ++i)
        _buttons[size_t(i)]->setSelected(i == index);
}

void AppMenu::buildView()
{
    for (const auto &button : _buttons) {
        for (const char *style : {"buttonStyleName", "firstButtonStyleName", "lastButtonStyleName"})
            button->setStyle(QLatin1String(style), QStringLiteral("appMenuMiddleButtonStyle"));
        button->setName(button->label());
        button->plainLabel()->setVisible(false);
    }
    // A shadow above the menu, dark at its edge.
    _shadow->graphics().clear();
    Helper::drawGradientBox(*_shadow, 0, -6, componentWidth(), 6, {0x000000, 0x000000}, {0.0, 1.0}, {0, 255}, M_PI / 2);
}

void AppMenu::setHighlightButton(const QString &label)
{
    // An unknown label changes nothing, and of equal labels the first one counts.
    const int index = int(_items.indexOf(label));
    if (index < 0)
        return;
    _highlightButton = _buttons[size_t(index)];
    _highlightButton->setStyle(QStringLiteral("highlight"), true);
    // A second call must not add a second listener.
    if (!_itemClickToken)
        _itemClickToken = addEventListener(ITEM_CLICK, [this](Event &) { onItemClick(); });
    _currentSelection = _items.first();
}

void AppMenu::onButtonClick(int index)
{
    // A toggle bar: the tapped tab becomes the selected one, then the menu is told.
    setSelectedIndex(index);
    _clickedIndex = index;
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(ITEM_CLICK);
}

// Tapping the highlight tab has already selected it, so this selects _currentSelection again: the
// last other tab tapped, or the first item. _clickedIndex keeps the tapped tab, so listeners can
// still tell which it was.
void AppMenu::onItemClick()
{
    // Another listener may have put in a shorter list during the same dispatch.
    if (_clickedIndex < 0 || _clickedIndex >= int(_buttons.size()))
        return;
    if (_buttons[size_t(_clickedIndex)] == _highlightButton)
        setSelectedIndex(int(_items.indexOf(_currentSelection)));
    else
        _currentSelection = _items[_clickedIndex];
}

void AppMenu::dispose()
{
    removeEventListener(_addedToken);
    removeEventListener(_removedToken);
    removeEventListener(_itemClickToken);
    _addedToken = _removedToken = _itemClickToken = 0;
}

} // namespace kestro
