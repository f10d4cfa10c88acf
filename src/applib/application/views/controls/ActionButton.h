#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "platform/EventDispatcher.h"

#include <optional>

namespace kestro {

class Bitmap;
class TextField;

// The text button: a rounded rectangle with a bold label and an optional small
// icon, in a normal and a highlight look. A press released on it sends
// "select"; the normal look returns 500 ms later unless it is selected.
class ActionButton : public UIComponent, public IDisposable {
public:
    static constexpr int HIGHLIGHT_MS = 500;

    // A colour is taken only when given and not 0; the opacities whenever given.
    explicit ActionButton(std::optional<quint32> backgroundColor = {}, std::optional<quint32> borderColor = {},
                          std::optional<quint32> textColor = {}, std::optional<double> backgroundAlpha = {},
                          std::optional<double> borderAlpha = {}, std::optional<quint32> highlightFillColor = {});
    ~ActionButton() override;

    Bitmap *icon() const { return _iconImage.get(); }
    TextField *text() const { return _label.get(); }

    virtual void buildView();
    void select();
    void deselect();
    virtual void drawButton(bool highlight = false);
    void dispose() override;

    // Whether the highlight look is drawn now (for tests and owners).
    bool isHighlighted() const { return _highlighted; }

    bool disabled = false;
    bool selected = false;
    QString iconName;
    QString iconSelectedName;
    QString label;
    bool showShadow = false;
    int fontSize = 25;
    double borderAlpha = 1;
    quint32 backgroundColor = 0xFFFFFF;
    double backgroundAlpha = 1;
    unsigned highlightFillAlpha = 1;
    unsigned radius = 25;
    unsigned borderSize;
    unsigned offsetSize = 3;
    quint32 themeColor;
    quint32 borderColor;
    quint32 textColor;
    quint32 highlightColor;
    quint32 highlightBorderColor;
    quint32 highlightTextColor;
    quint32 highlightFillColor;

private:
    void onPress();
    void onRelease();
    void onLeave();
    void scheduleNormalLook();

    std::shared_ptr<Bitmap> _iconImage;
    std::shared_ptr<TextField> _label;
    bool _built = false;
    bool _highlighted = false;
    EventDispatcher::Token _removeToken = 0;
    EventDispatcher::Token _downToken = 0;
    EventDispatcher::Token _upToken = 0;
    EventDispatcher::Token _outToken = 0;
};

} // namespace kestro
