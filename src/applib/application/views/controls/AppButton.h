#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QPointF>
#include <QString>

namespace kestro {

class AppBar;
class Controller;
class Event;
class IconImage;
class TextField;

// The icon button: a pill whose name picks its normal and selected pictures
// (a registered picture, else a packaged file images/<Name>Icon.png, else the
// blank icon), with an optional tip label. A push button, or a toggle when
// selectable; either sends "select" on itself once per tap.
class AppButton : public UIComponent, public IDisposable, public IViewable {
public:
    static inline const QString DEFAULT_ICON = QStringLiteral("BlankIcon");
    static inline const QString DEFAULT_SELECTED_ICON = QStringLiteral("BlankSelectedIcon");
    static constexpr int RELEASE_REDRAW_MS = 250;

    explicit AppButton(Controller *controller);
    ~AppButton() override;

    // Sets the display name and resolves both picture keys.
    void setName(const QString &name);
    const QString &iconAssetID() const { return _iconAssetID; }
    void setIconAssetID(const QString &key);
    const QString &iconSelectedAssetID() const { return _iconSelectedAssetID; }
    void setIconSelectedAssetID(const QString &key);
    bool disabled() const { return _disabled; }
    void setDisabled(bool disabled) { _disabled = disabled; }
    IconImage *image() const { return _image.get(); }
    TextField *tipLabel() const { return _tipLabel.get(); }
    bool selected() const { return _selected; }
    AppBar *appBar() const;
    Controller *controller() const { return _controllerWatch.expired() ? nullptr : _controller; }

    void buildView() override;
    void hideTips();
    void addHelperLabel();
    void dispose() override;
    void select(bool flag);

    // Where packaged pictures are looked for ("images/<Name>Icon.png" under it);
    // the app's resources unless a test points it elsewhere.
    static void setPackagedRoot(const QString &root);

    QString helpLabel;
    bool delayTips = false;
    bool showTips = false;
    bool selectable = false;
    double borderWidth = 2;
    quint32 borderColor = 0x000000;
    double borderAlpha = 0;
    double backgroundAlpha = 0;
    quint32 backgroundColor = 0x000000;
    quint32 textColor = 0xFFFFFF;
    quint32 highlightColor;
    quint32 themeColor;
    quint32 lightBorderColor;
    quint32 mediumBorderColor;
    quint32 darkBorderColor;
    const int SELECT_VISUAL_DELAY;
    quint32 borderSelectedColor;
    double borderSelectedAlpha;
    quint32 backgroundSelectedColor;
    quint32 textSelectedColor;

protected:
    virtual void updateButtonRotation();
    virtual void showSelectedState(bool pressed = false);
    virtual void onOrientationChange(Event &event);
    virtual void onMouseDown(Event &event);
    virtual void onComplete(Event &event);
    virtual void onSelectMouseMove(Event &event);
    virtual void onMouseOver(Event &event);
    virtual void onMouseOut(Event &event);
    virtual void onMouseUp(Event &event);
    virtual void onSelect(Event &event);
    virtual void handleSelect();

    void drawPill(quint32 lineColour, double lineAlpha, quint32 fillColour);

    Controller *_controller;
    QString _iconAssetID = DEFAULT_ICON;
    QString _iconSelectedAssetID = DEFAULT_SELECTED_ICON;
    std::shared_ptr<IconImage> _image;
    bool _selected = false;
    QPointF _initialPoint;
    std::shared_ptr<TextField> _tipLabel;
    bool _disabled = false;

private:
    void onRemove(Event &event);
    // One tap reaches handleSelect once, whichever of the click, toggle-release
    // and picture-release routes gets there first.
    void selectOncePerPress();
    void stopStageWatch();
    void stopHoverWatches();
    void cancelPress();
    static QString resolveKey(const QString &name, const QString &suffix, const QString &fallback);

    struct Pill {
        quint32 line = 0;
        double lineAlpha = -1;
        quint32 fill = 0;
        double fillAlpha = -1;
        double thickness = -1;
        double width = -1;
        double height = -1;
        bool operator==(const Pill &) const = default;
    };

    Lifetime::Watch _controllerWatch;
    Pill _drawnPill;
    size_t _drawnCommands = 0;
    bool _pressSelected = false;
    bool _pressActive = false;
    EventDispatcher::Token _removeToken = 0;
    EventDispatcher::Token _downToken = 0;
    EventDispatcher::Token _moveToken = 0;
    EventDispatcher::Token _clickToken = 0;
    EventDispatcher::Token _overToken = 0;
    EventDispatcher::Token _outToken = 0;
    EventDispatcher::Token _imageCompleteToken = 0;
    EventDispatcher::Token _imageReleaseToken = 0;
    EventDispatcher::Token _stageUpToken = 0;
    std::weak_ptr<DisplayObject> _stage;
};

} // namespace kestro
