#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

namespace kestro {

class AppMenuButton;
class Shape;

// A tab menu: a bar of toggle tabs, one per text of its data list, exactly one
// selected. One tab may be made the highlight tab, which acts instead of
// switching: tapping it leaves the previous tab selected. A tap on a tab sends
// "itemClick" on the menu with the tab's index.
class AppMenu : public UIComponent, public IViewable, public IDisposable {
public:
    static inline const QString ITEM_CLICK = QStringLiteral("itemClick");

    AppMenu();
    ~AppMenu() override;

    const QStringList &dataProvider() const { return _items; }
    void setDataProvider(const QStringList &items);
    int selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(int index);
    const QString &currentSelection() const { return _currentSelection; }

    void buildView() override;
    void setHighlightButton(const QString &label);
    void dispose() override;

    // Styles the tabs' looks read: "asText", "showText"; handed to every tab.
    Value getStyle(const QString &name) const { return _styles.value(name); }
    void setStyle(const QString &name, const Value &value);

    const std::vector<std::shared_ptr<AppMenuButton>> &buttons() const { return _buttons; }
    AppMenuButton *highlightButton() const { return _highlightButton.get(); }
    // The index of the tab that an "itemClick" is about, for its listeners.
    int clickedIndex() const { return _clickedIndex; }

    void setWidth(double width) override;
    void setHeight(double height) override;

private:
    void layoutButtons();
    void onButtonClick(int index);
    void onItemClick();

    QStringList _items;
    std::vector<std::shared_ptr<AppMenuButton>> _buttons;
    std::shared_ptr<AppMenuButton> _highlightButton;
    QString _currentSelection;
    int _selectedIndex = 0;
    int _clickedIndex = -1;
    QHash<QString, Value> _styles;
    std::shared_ptr<Shape> _clip;
    std::shared_ptr<Shape> _shadow;
    EventDispatcher::Token _addedToken = 0;
    EventDispatcher::Token _removedToken = 0;
    EventDispatcher::Token _itemClickToken = 0;
};

} // namespace kestro
