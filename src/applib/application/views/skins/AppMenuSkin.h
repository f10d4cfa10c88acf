#pragma once

#include "applib/application/views/UIComponent.h"

#include <QString>

#include <memory>

namespace kestro {

class Bitmap;
class TextField;
struct TextFormat;

// The look of one tab of the tab menu, drawn by the state's skin name: a
// gradient background, a highlight bar behind the action tab, and the label
// as text (with an underline when selected) or as the icon found by it.
// It reads its tab's label and styles, and the menu's, through the tab's
// IAppMenuSkinHost.
class AppMenuSkin : public UIComponent {
public:
    static constexpr double PADDING = 3;

    AppMenuSkin() = default;

    // "upSkin", "overSkin", "downSkin", "selectedUpSkin", ...; anything else draws nothing.
    const QString &skinName() const { return _skinName; }
    void setSkinName(const QString &name);
    // Draws for the current name and size.
    void draw();

    quint32 highlightColor = 0x12AF31;
    TextField *textLabel() const { return _label.get(); }
    Bitmap *icon() const { return _icon.get(); }
    // Whether the last drawing was a selected state.
    bool drawnSelected() const { return _selected; }
    bool drawnHighlightBar() const { return _highlightBar; }

private:
    void drawText(const QString &label, bool selected, double w, double h);
    void drawIcon(const QString &label, bool selected, bool showText, double w, double h);
    // Shows the label, made on first use, in the menu's type and the given size and weight,
    // across the skin's width; the caller places it.
    void showLabel(const QString &text, TextFormat format, bool selected, double w, double height);

    QString _skinName;
    std::shared_ptr<TextField> _label;
    std::shared_ptr<Bitmap> _icon;
    bool _selected = false;
    bool _highlightBar = false;
};

} // namespace kestro
