/*
 * Stacks a track, a second track laid over its left part, and a thumb, then places them from a
 * value and its limits. Child order is drawing order, so the thumb covers the highlight's right
 * end. The thumb and track must get their widths before the thumb is placed, because its travel is
 * read back from them.
 */
#include "AppHSliderSkin.h"

#include "AppHSliderSkinInnerClass0.h"
#include "AppHSliderThumbSkin.h"
#include "AppHSliderTrackSkin.h"

#include <algorithm>
#include <cmath>

namespace kestro {

AppHSliderSkin::AppHSliderSkin()
    : _track(std::make_shared<AppHSliderTrackSkin>()), _trackHighLight(std::make_shared<AppHSliderTrackSkin>()),
      _thumb(std::make_shared<AppHSliderThumbSkin>())
{
    _track->setName(QStringLiteral("track"));
    _trackHighLight->setName(QStringLiteral("trackHighLight"));
    _thumb->setName(QStringLiteral("thumb"));
    addChild(_track);
    addChild(_trackHighLight);
    addChild(_thumb);
}

AppHSliderSkinInnerClass0 *AppHSliderSkin::dataTip(bool make)
{
    if (!_dataTip && make) {
        _dataTip = std::make_shared<AppHSliderSkinInnerClass0>();
        _dataTip->setVisible(false);
        addChild(_dataTip);
    }
    return _dataTip.get();
}

void AppHSliderSkin::setThemeColor(quint32 colour)
{
    _trackHighLight->setFillColor(colour);
    _thumb->setLineColor(colour);
}

void AppHSliderSkin::setEnabledLook(bool enabled)
{
    setAlpha(enabled ? 1 : 0.5);
}

double AppHSliderSkin::thumbRange() const
{
    return std::max(0.0, _track->componentWidth() - _thumb->componentWidth());
}

void AppHSliderSkin::layout(double width, double height, double pendingValue, double minimum, double maximum)
{
    height = std::max(height, MIN_HEIGHT);
    setSize(width, height);
    const double thumbSize = height;
    _thumb->setSize(thumbSize, thumbSize);
    // A third of the height but at least 4: height 20 gives 7.
    const double trackHeight = std::max(4.0, std::round(height / 3));
    _track->setSize(width, trackHeight);
    _track->setPosition(0, (height - trackHeight) / 2);

    const double range = thumbRange();
    const double span = maximum - minimum;
    // At 200 by 20 the thumb is 20 wide and the range 180, so 25 within 0 to 100 lands at 45 and
    // the highlight ends at 55. An empty span gives 0 instead of a division by zero.
    const double position = span > 0 ? (pendingValue - minimum) / span * range : 0;
    _thumb->setPosition(position, 0);

    // The track's point (position, 0) in the thumb's parent (this skin): the thumb's centre.
    const QPointF atThumb = _track->transformMatrix().map(QPointF(position, 0));
    const double centre = atThumb.x() + _thumb->componentWidth() / 2;
    _trackHighLight->setSize(std::round(centre), trackHeight);
    _trackHighLight->setPosition(_track->x(), _track->y());
    // A tip made after this call is not centred until the next layout.
    if (_dataTip)
        _dataTip->setX(position + thumbSize / 2 - _dataTip->componentWidth() / 2);
}

} // namespace kestro
