#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/application/views/skins/IAppMenuSkinHost.h"
#include "platform/Value.h"

#include <QHash>
#include <QString>

#include <memory>

namespace kestro {

class AppMenuSkin;
class TextField;

// One toggle tab of the tab menu. Its first child is the plain label, which
// the menu hides because the skin draws the label itself.
class AppMenuButton : public UIComponent, public IAppMenuSkinHost {
public:
    // A tab starts with its menu's styles; the menu hands it later changes.
    explicit AppMenuButton(QHash<QString, Value> menuStyles = {});

    const QString &label() const override { return _label; }
    void setLabel(const QString &label);
    bool selected() const { return _selected; }
    void setSelected(bool selected);

    Value getStyle(const QString &name) const override { return _styles.value(name); }
    void setStyle(const QString &name, const Value &value);
    // The menu's styles that its tabs' looks read ("asText", "showText").
    Value menuStyle(const QString &name) const override { return _menuStyles.value(name); }
    void setMenuStyle(const QString &name, const Value &value);

    AppMenuSkin *skin() const { return _skin.get(); }
    TextField *plainLabel() const { return _plainLabel.get(); }

    void setWidth(double width) override;
    void setHeight(double height) override;
    // Draws the skin for the current state again.
    void redraw();

private:
    QString skinNameNow() const;

    QString _label;
    bool _selected = false;
    bool _down = false;
    QHash<QString, Value> _styles;
    QHash<QString, Value> _menuStyles;
    std::shared_ptr<TextField> _plainLabel;
    std::shared_ptr<AppMenuSkin> _skin;
};

} // namespace kestro
