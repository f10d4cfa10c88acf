#pragma once

#include "applib/application/views/UIComponent.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QHash>
#include <QPointF>

#include <memory>

namespace kestro {

class AppHSliderSkin;
class AppHSliderTrackSkin;
class Stage;

// The horizontal slider: a real-valued value between a minimum and a maximum
// in whole steps, with a segment over the track from its left end to the
// thumb that shows the part of the range below the value in the accent colour.
// Dragging the thumb or pressing the track (or the segment) moves it and sends
// "changeStart", "change" on every move and "changeEnd"; setting the value in
// code sends nothing.
class AppHSlider : public UIComponent {
public:
    static inline const QString CHANGE = QStringLiteral("change");
    static inline const QString CHANGE_START = QStringLiteral("changeStart");
    static inline const QString CHANGE_END = QStringLiteral("changeEnd");

    AppHSlider();
    ~AppHSlider() override;

    double minimum() const { return _minimum; }
    void setMinimum(double minimum);
    double maximum() const { return _maximum; }
    void setMaximum(double maximum);
    double stepSize() const { return _stepSize; }
    void setStepSize(double step);
    double value() const { return _value; }
    void setValue(double value);
    // What the thumb shows: the value, or where a drag has it now.
    double pendingValue() const { return _pendingValue; }
    // The value brought into range and onto a whole step.
    double nearestValidValue(double value) const;

    quint32 accentColor() const { return _accentColor; }
    void setAccentColor(quint32 colour);
    bool showTrackHighlight() const { return _showTrackHighlight; }
    void setShowTrackHighlight(bool show);
    bool showDataTip = true;
    bool enabled() const { return _enabled; }
    void setEnabled(bool on);

    // Styles: "themeColor", "accentColor", "showTrackHighlight"; null name = all at once.
    Value getStyle(const QString &name) const { return _styles.value(name); }
    void setStyle(const QString &name, const Value &value);
    void styleChanged(const QString &name);

    AppHSliderSkin *skin() const { return _skin.get(); }
    AppHSliderTrackSkin *trackHighLight() const;
    bool isDragging() const { return _dragging; }

    void setWidth(double width) override;
    void setHeight(double height) override;

private:
    void commitProperties();
    void updateSkin();
    double valueAtTrackX(double x) const;
    void onThumbDown(Event &event);
    void onTrackDown(Event &event);
    void onStageMove(Event &event);
    void onStageUp(Event &event);
    void stopListeningToStage();
    void setPendingFromUser(double value);

    std::shared_ptr<AppHSliderSkin> _skin;
    double _minimum = 0;
    double _maximum = 10;
    double _stepSize = 1;
    double _value = 0;
    double _pendingValue = 0;
    quint32 _accentColor = 0;
    bool _accentColorGiven = false;
    bool accentColorChanged = false;
    bool _showTrackHighlight = true;
    bool showTrackHighlightChanged = false;
    bool _enabled = true;
    QHash<QString, Value> _styles;

    bool _dragging = false;
    int _pointer = -1;
    double _grabOffset = 0;
    std::weak_ptr<DisplayObject> _stage;
    EventDispatcher::Token _thumbDownToken = 0;
    EventDispatcher::Token _trackDownToken = 0;
    EventDispatcher::Token _segmentDownToken = 0;
    EventDispatcher::Token _moveToken = 0;
    EventDispatcher::Token _upToken = 0;
};

} // namespace kestro
