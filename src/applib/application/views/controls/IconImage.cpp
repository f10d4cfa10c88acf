#include "IconImage.h"

#include "applib/managers/Assets.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/Shape.h"

#include <QHash>

namespace kestro {

IconImage::IconImage() : _bitmap(std::make_shared<Bitmap>(QImage(), true))
{
    addChild(_bitmap);
}

void IconImage::setSource(const Value &source)
{
    if (source.strictEquals(_source))
        return;
    _source = source;
    draw();
    std::weak_ptr<DisplayObject> weak = weak_from_this();
    Helper::sleep(
        0,
        [weak] {
            if (auto self = weak.lock())
                self->dispatchEvent(QLatin1String(DisplayEvent::COMPLETE));
        },
        watch());
}

void IconImage::setSize(double width, double height)
{
    UIComponent::setSize(width, height);
    draw();
}

namespace {
// Buttons swap between a few pictures at a few sizes on every press and
// select: vector pictures are drawn once per source and size.
QImage rendered(const Value &source, QSize size)
{
    static QHash<QString, QImage> cache;
    if (!source.isString())
        return Assets::render(source, size);
    const QString key = source.toString() + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    if (cache.size() > 512)
        cache.clear();
    const QImage picture = Assets::render(source, size);
    cache.insert(key, picture);
    return picture;
}
} // namespace

void IconImage::draw()
{
    const QSize size{int(componentWidth()), int(componentHeight())};
    _bitmap->setBitmapData(size.isEmpty() ? QImage() : rendered(_source, size));
    // The box takes presses even where the picture is transparent.
    graphics().clear();
    graphics().beginFill(0, 0);
    graphics().drawRect(0, 0, componentWidth(), componentHeight());
    graphics().endFill();
}

} // namespace kestro
