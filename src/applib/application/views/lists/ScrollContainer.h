#pragma once

#include "applib/application/views/UIComponent.h"
#include "platform/EventDispatcher.h"

#include <QPointF>

#include <deque>
#include <memory>

namespace kestro {

class InitialFadeScrollerSkin;
class Shape;
class Tween;

// A viewport onto a content sprite that scrolls by touch and by code. The
// positions are real numbers and may leave [0, maximum]: a drag past an end
// pulls the content elastically (the pull to refresh reads that), and the
// release springs it back. A drag that ends moving glides on, slowing down.
// Every change of a position sends "verticalScrollPositionChange" or
// "horizontalScrollPositionChange" on the container; a drag sends
// "touchInteractionStart" when it starts and "touchInteractionEnd" at its end.
class ScrollContainer : public UIComponent {
public:
    static inline const QString VERTICAL_SCROLL = QStringLiteral("verticalScrollPositionChange");
    static inline const QString HORIZONTAL_SCROLL = QStringLiteral("horizontalScrollPositionChange");
    static inline const QString TOUCH_START = QStringLiteral("touchInteractionStart");
    static inline const QString TOUCH_END = QStringLiteral("touchInteractionEnd");
    static constexpr int SPRING_BACK_MS = 300;
    // How far a glide carries per unit of release speed (units per ms).
    static constexpr double GLIDE_MS = 325;

    ScrollContainer();
    ~ScrollContainer() override;

    // What scrolls.
    Sprite *content() const { return _content.get(); }

    double verticalScrollPosition() const { return _vertical; }
    void setVerticalScrollPosition(double position);
    double horizontalScrollPosition() const { return _horizontal; }
    void setHorizontalScrollPosition(double position);

    // Measured content size: the given one, or else the content's drawn extent.
    virtual double contentWidth() const;
    virtual double contentHeight() const;
    // Negative values go back to measuring.
    void setContentSize(double width, double height);
    double maxVerticalScrollPosition() const;
    double maxHorizontalScrollPosition() const;

    // Which directions the user may drag; code may scroll either way always.
    bool verticalScrollEnabled() const { return _verticalEnabled; }
    void setVerticalScrollEnabled(bool on) { _verticalEnabled = on; }
    bool horizontalScrollEnabled() const { return _horizontalEnabled; }
    void setHorizontalScrollEnabled(bool on) { _horizontalEnabled = on; }
    // Whether dragging scrolls at all (a canvas scrolled by code turns it off).
    bool dragEnabled() const { return _dragEnabled; }
    void setDragEnabled(bool on);
    bool isDragging() const { return _dragging; }
    bool isGliding() const;
    // Ends a glide or spring where it is.
    void stopGlide();

    // Content outside the viewport is clipped; on by default.
    virtual bool clipContent() const { return _clip; }
    virtual void setClipContent(bool on);

    InitialFadeScrollerSkin *skin() const { return _skin.get(); }
    void setSkin(std::shared_ptr<InitialFadeScrollerSkin> skin);

    void setWidth(double width) override;
    void setHeight(double height) override;
    bool contentHit(QPointF local) const override;

protected:
    // After a position changed and its event went out.
    virtual void scrollPositionChanged(bool vertical) { Q_UNUSED(vertical); }
    void layoutChrome();
    void updateScrollBar();

private:
    void onDown(Event &event);
    void onMove(Event &event);
    void onUp(Event &event);
    void endDrag();
    void startGlide(double velocityX, double velocityY);
    void springBack();
    void setPositions(double horizontal, double vertical);
    double elastic(double wanted, double maximum) const;

    std::shared_ptr<Sprite> _content;
    std::shared_ptr<Shape> _clipShape;
    std::shared_ptr<InitialFadeScrollerSkin> _skin;
    double _vertical = 0;
    double _horizontal = 0;
    double _contentWidth = -1;
    double _contentHeight = -1;
    bool _verticalEnabled = true;
    bool _horizontalEnabled = false;
    bool _dragEnabled = true;
    bool _clip = true;

    struct Sample {
        qint64 time;
        QPointF point;
    };
    bool _pressed = false;
    bool _dragging = false;
    int _pointer = -1;
    QPointF _pressPoint;
    double _pressVertical = 0;
    double _pressHorizontal = 0;
    std::deque<Sample> _samples;
    std::shared_ptr<Tween> _glideX;
    std::shared_ptr<Tween> _glideY;
    EventDispatcher::Token _downToken = 0;
    EventDispatcher::Token _stageMoveToken = 0;
    EventDispatcher::Token _stageUpToken = 0;
    std::weak_ptr<DisplayObject> _listeningStage;
};

} // namespace kestro
