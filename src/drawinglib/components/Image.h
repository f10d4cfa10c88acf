#pragma once

#include "Component.h"

#include "platform/Clock.h"
#include "platform/Lifetime.h"

#include <QPointF>
#include <QVector>

#include <memory>

namespace kestro {

class PictureControl;

// One of the kest's pictures, shown in the box (stretched, or fitted keeping
// its proportions) and cut to its mask. The display object is a Graphic whose
// first child is the picture control; values reach an existing display object
// only through applied setProperty calls, never through draw.
class Image : public Component {
public:
    // A new source is watched this many times (every SOURCE_POLL_MS) for its
    // picture before the watch gives up.
    static constexpr int SOURCE_POLL_MS = 10;
    static constexpr int SOURCE_POLL_LIMIT = 300;
    static constexpr int STRETCH_SETTLE_MS = 10;
    static constexpr int FIRST_BUILD_MS = 1;
    // How far a stretch change nudges the size so that the picture is laid out again.
    static constexpr double STRETCH_NUDGE = 0.01;

    Image() = default;
    QString classDisplayName() const override { return QStringLiteral("Image"); }

    void setProperty(const QString &name, const Value &value, bool apply = false) override;
    void draw() override;

    // Recomputes the shown picture's rectangle and redraws the mask in it.
    void drawMask();
    // The second half of the re-layout after a `stretch` change.
    void onStretchSleep();

    // The display object's first child when there is one, else the control
    // this object made; null when neither exists.
    std::shared_ptr<PictureControl> pictureControl() const;
    bool hasLoaded() const { return _hasLoaded; }
    // Whether a new source is still being watched for its picture.
    bool isWaitingForSource() const;

    // The closed polygon of a mask's points text ("x,y,x,y,…"); empty when it
    // is not a polygon (fewer than three points, a coordinate that is not a
    // number, or no width or no height).
    static QVector<QPointF> parseMaskPoints(const Value &points);

private:
    void watchSource(const std::shared_ptr<PictureControl> &control);

    std::shared_ptr<PictureControl> _image;
    bool _hasLoaded = false;
    Clock::TimerId _sourcePoll = 0;
    // The sizes a stretch change raised from and to, to land exactly where it
    // started; a "to" of -1 when no raise of that size waits to come down.
    double _nudgedFromWidth = 0;
    double _nudgedFromHeight = 0;
    double _nudgedToWidth = -1;
    double _nudgedToHeight = -1;
    // While the raise or its lowering sets the size itself.
    bool _nudging = false;
    Clock::TimerId _stretchSettle = 0;
    // Timers hold a watch of this: a frame removed or an editor closed
    // destroys the component before its timers come due.
    Lifetime _lifetime;
};

} // namespace kestro
