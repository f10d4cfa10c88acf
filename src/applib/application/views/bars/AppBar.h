#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QPointF>

#include <memory>
#include <vector>

namespace kestro {

class AppButton;
class Bitmap;
class Controller;
class Event;
class Shape;

// A horizontal bar of app buttons in equal slots, five to the app's width. A
// tap makes the tapped toggle the only selected button (or clears the
// selection) and hides the sub-bars. A bar of more than five buttons that is
// wider than its parent slides under the finger and snaps to a slot.
class AppBar : public UIComponent, public IViewable, public IDisposable {
public:
    static unsigned appBarHeight;
    static unsigned subBarHeight;
    static unsigned appWidth;
    static unsigned appBarPadding;
    static int SLIDE_MENU_DELTA;

    explicit AppBar(Controller *controller);
    ~AppBar() override;

    const std::vector<std::shared_ptr<AppButton>> &buttonGroup() const { return _buttonGroup; }
    bool isSubBar() const { return _subBar; }
    void setIsSubBar(bool sub) { _subBar = sub; }
    void setDelayTips(bool delay) { _delayTips = delay; }
    void setShowTips(bool show) { _showTips = show; }
    // The sub-bars clearBars hides.
    std::vector<std::shared_ptr<AppBar>> &barGroup() { return _barGroup; }

    void buildView() override;
    void dispose() override;
    virtual std::shared_ptr<AppButton> buildButton(const QString &name, const QString &helpLabel = QString());
    virtual void selectButton(const QString &name);
    virtual void drawBackground();
    virtual void drawEllipses();
    virtual void updateButtons(AppButton *button = nullptr);
    virtual AppButton *findButtonByName(const QString &name) const;
    virtual void clearSelection(AppButton *button = nullptr);
    virtual void clearBars();

    // Whether a press would start the slide machinery now.
    bool isArmed() const { return _downToken != 0; }
    Shape *leftEllipses() const { return _leftEllipses.get(); }
    Shape *rightEllipses() const { return _rightEllipses.get(); }

    quint32 highlightColor;
    quint32 themeColor;
    quint32 themeColorHighlight;
    quint32 darkBorderColor;
    double selectAlpha;
    double defaultTextSize;

protected:
    virtual void updateEllipses();
    virtual void hideEllipses();
    virtual void renderAsImage();
    virtual void renderAsComponents();
    virtual void disposeButtons();
    virtual std::shared_ptr<Shape> addDivider();
    virtual void applyEllipses();
    virtual void applyShadows();
    virtual void onButtonSelect(Event &event);
    virtual void onMenuMouseDown(Event &event);
    virtual void onMenuMouseUpStart(Event &event);
    virtual void onMenuMouseMoveStart(Event &event);
    virtual void onMenuMouseMove(Event &event);
    virtual void onMenuMouseUp(Event &event);
    virtual void onAddedToStage(Event &event);

    // Connects a button the bar laid out itself as buildButton does.
    void watchButton(const std::shared_ptr<AppButton> &button);
    double parentWidth() const;

    Controller *_controller;
    std::vector<std::shared_ptr<AppButton>> _buttonGroup;
    std::vector<std::shared_ptr<AppBar>> _barGroup;
    bool _subBar = false;
    QPointF _lastPoint;
    std::shared_ptr<Shape> _leftEllipses;
    std::shared_ptr<Shape> _rightEllipses;
    QPointF _initialPoint;
    std::shared_ptr<Bitmap> _bitmap;
    std::vector<std::weak_ptr<DisplayObject>> _displayList;
    bool _delayTips = false;
    bool _showTips = true;

private:
    void onRemove(Event &event);
    void armPress();
    void disarmPress();
    void stopStartWatches();
    void stopStageWatches();

    std::vector<std::pair<std::weak_ptr<AppButton>, EventDispatcher::Token>> _selectTokens;
    EventDispatcher::Token _removeToken = 0;
    EventDispatcher::Token _downToken = 0;
    EventDispatcher::Token _upStartToken = 0;
    EventDispatcher::Token _moveStartToken = 0;
    EventDispatcher::Token _stageMoveToken = 0;
    EventDispatcher::Token _stageUpToken = 0;
    EventDispatcher::Token _addedToStageToken = 0;
    std::weak_ptr<DisplayObject> _stage;
    bool _neverSlides = false;
};

} // namespace kestro
