#include "Image.h"

#include "ImageGroup.h"

#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/common/ImageMaskType.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/graphics/Graphic.h"
#include "drawinglib/graphics/PictureControl.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/managers/Media.h"

#include <cmath>

namespace kestro {

std::shared_ptr<PictureControl> Image::pictureControl() const
{
    if (_component)
        if (const DisplayObjectContainer *shown = _component->asContainer())
            if (shown->numChildren() > 0)
                if (auto control = std::dynamic_pointer_cast<PictureControl>(shown->childAt(0)))
                    return control;
    return _image;
}

bool Image::isWaitingForSource() const
{
    return Helper::isActive(_sourcePoll);
}

void Image::setProperty(const QString &name, const Value &value, bool apply)
{
    // A size set from outside while a stretch change's raise waits to come
    // down is the size from then on: lowering it afterwards would take the
    // nudge off a size that never had it.
    if (!_nudging) {
        if (name == PropertyNames::WIDTH || name == PropertyNames::RAW_WIDTH)
            _nudgedToWidth = -1;
        else if (name == PropertyNames::HEIGHT || name == PropertyNames::RAW_HEIGHT)
            _nudgedToHeight = -1;
    }
    Component::setProperty(name, value, apply);
    if (!apply)
        return;
    const std::shared_ptr<PictureControl> control = pictureControl();
    if (name == PropertyNames::WIDTH || name == PropertyNames::HEIGHT) {
        if (!control)
            return;
        if (name == PropertyNames::WIDTH)
            control->setWidth(value.toNumber());
        else
            control->setHeight(value.toNumber());
        drawMask();
    } else if (name == PropertyNames::STRETCH) {
        if (!control)
            return;
        control->setMaintainAspectRatio(!Helper::toBoolean(value));
        if (!control->hasMask())
            return;
        // Lay the picture out again through a passing size change, which also
        // moves the mask with it. The raise starts from this copy's own size:
        // the control is shared by every frame's copy and may still show
        // another frame's. A raise that has not come down yet is not raised
        // again.
        const double fromWidth = _nudgedToWidth >= 0 ? _nudgedFromWidth : width();
        const double fromHeight = _nudgedToHeight >= 0 ? _nudgedFromHeight : height();
        _nudging = true;
        setProperty(PropertyNames::WIDTH, fromWidth + STRETCH_NUDGE, true);
        setProperty(PropertyNames::HEIGHT, fromHeight + STRETCH_NUDGE, true);
        _nudging = false;
        _nudgedFromWidth = fromWidth;
        _nudgedFromHeight = fromHeight;
        _nudgedToWidth = fromWidth + STRETCH_NUDGE;
        _nudgedToHeight = fromHeight + STRETCH_NUDGE;
        Helper::cancel(_stretchSettle);
        _stretchSettle = Helper::sleep(STRETCH_SETTLE_MS, [this] { onStretchSleep(); }, _lifetime.watch());
    } else if (name == PropertyNames::SOURCE) {
        if (control) {
            const std::shared_ptr<Asset> asset = Media::Instance().getAsset(value.toString());
            if (asset && !asset->data.isNull()) {
                control->setSource(asset->data);
                watchSource(control);
            }
        }
        // The group keeps an entry of its own that follows its picture's.
        if (auto group = std::dynamic_pointer_cast<ImageGroup>(parent()))
            group->setProperty(PropertyNames::SOURCE, value);
    } else if (name == PropertyNames::MASK_TYPE) {
        if (control)
            drawMask();
    }
}

void Image::watchSource(const std::shared_ptr<PictureControl> &control)
{
    Helper::cancel(_sourcePoll);
    const std::weak_ptr<PictureControl> watched = control;
    auto tries = std::make_shared<int>(0);
    // Bounded: a picture that never arrives must not keep a timer for ever.
    _sourcePoll = Helper::delay(
        SOURCE_POLL_MS,
        [watched, tries] {
            const auto shown = watched.lock();
            return !shown || shown->hasContent() || ++*tries >= SOURCE_POLL_LIMIT;
        },
        [this, watched] {
            _sourcePoll = 0;
            const auto shown = watched.lock();
            if (!shown)
                return;
            if (shown->hasContent())
                drawMask();
            else
                Logger::Instance().warn(QStringLiteral("The picture of ") + id() + QStringLiteral(" did not arrive"));
        },
        _lifetime.watch());
}

void Image::onStretchSleep()
{
    _stretchSettle = 0;
    const std::shared_ptr<PictureControl> control = pictureControl();
    // Back to the very size it was raised from (taking the nudge off again
    // need not give the same number), for what nothing has set since. The
    // shared control comes down too only while it still shows this copy's
    // raised size: another frame's copy may have set it since.
    bool shown = false;
    _nudging = true;
    if (_nudgedToWidth >= 0) {
        const bool apply = control && control->controlWidth() == _nudgedToWidth;
        setProperty(PropertyNames::WIDTH, _nudgedFromWidth, apply);
        shown = shown || apply;
    }
    if (_nudgedToHeight >= 0) {
        const bool apply = control && control->controlHeight() == _nudgedToHeight;
        setProperty(PropertyNames::HEIGHT, _nudgedFromHeight, apply);
        shown = shown || apply;
    }
    _nudging = false;
    _nudgedToWidth = -1;
    _nudgedToHeight = -1;
    if (shown)
        drawMask();
}

void Image::draw()
{
    Components &registry = Components::Instance();
    _component = registry.find(id());
    if (_component) {
        // Values reach an existing display object through applied setProperty
        // calls (its group's included), not here.
        _needDraw = false;
        return;
    }
    _isBuilding = true;
    auto graphic = std::make_shared<Graphic>();
    auto control = std::make_shared<PictureControl>();
    control->setSmoothing(true);
    control->setMaintainAspectRatio(!Helper::toBoolean(_properties.get(PropertyNames::STRETCH)));
    control->setWidth(width());
    control->setHeight(height());
    _component = graphic;
    _image = control;
    applyProperties();
    registry.add(graphic);
    _isBuilding = false;
    drawMask();
    if (!_hasLoaded) {
        _hasLoaded = true;
        const std::weak_ptr<Graphic> built = graphic;
        const Lifetime::Watch alive = _lifetime.watch();
        Helper::sleep(FIRST_BUILD_MS, [this, built, control, alive] {
            // The display object may outlive this component (another frame's
            // copy shows it): it still gets its picture control.
            const auto shown = built.lock();
            if (!shown)
                return;
            if (!control->parent())
                shown->addChild(control);
            if (!alive.expired())
                applyProperties();
        });
    } else {
        graphic->addChild(control);
        applyProperties();
    }
    _needDraw = false;
}

void Image::drawMask()
{
    const std::shared_ptr<PictureControl> control = pictureControl();
    if (!control || !control->hasContent())
        return;
    const QRectF shown = PictureControl::shownRect(control->controlWidth(), control->controlHeight(),
        control->contentWidth(), control->contentHeight(), Helper::toBoolean(_properties.get(PropertyNames::STRETCH)));
    Shape &mask = control->maskShape();
    mask.setPosition(shown.x(), shown.y());
    Graphics &g = mask.graphics();
    g.clear();
    // A picture shown at no size has nothing to cut; the empty mask hides it.
    if (shown.isEmpty())
        return;
    const double w = shown.width();
    const double h = shown.height();
    const QString type = _properties.get(PropertyNames::MASK_TYPE).toString();
    if (type == ImageMaskType::RECTANGLE) {
        g.beginFill(0xFFFFFF, 1);
        g.drawRect(0, 0, w, h);
        g.endFill();
    } else if (type == ImageMaskType::CIRCLE) {
        g.beginFill(0xFFFFFF, 1);
        g.drawEllipse(0, 0, w, h);
        g.endFill();
    } else if (type == ImageMaskType::POLYGON || type == ImageMaskType::LASSO) {
        const QVector<QPointF> points = parseMaskPoints(_properties.get(PropertyNames::MASK_POINTS));
        if (points.isEmpty())
            return;
        double minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
        for (const QPointF &p : points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        // The points are in the crop form's units: scale them about the
        // mask's origin so that their box covers the shown picture.
        const double sx = w / (maxX - minX);
        const double sy = h / (maxY - minY);
        g.beginFill(0xFFFFFF, 1);
        g.moveTo(points.front().x() * sx, points.front().y() * sy);
        for (qsizetype i = 1; i < points.size(); ++i)
            g.lineTo(points[i].x() * sx, points[i].y() * sy);
        g.endFill();
    }
    // Any other mask type leaves the mask empty: no part of the picture shows.
}

QVector<QPointF> Image::parseMaskPoints(const Value &points)
{
    const QStringList parts = points.toString().split(QLatin1Char(','));
    // A lone number at the end has no partner; the pairs before it still count.
    const qsizetype count = parts.size() / 2;
    if (count < 3)
        return {};
    QVector<QPointF> result;
    result.reserve(count);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double x = Value(parts[2 * i]).toNumber();
        const double y = Value(parts[2 * i + 1]).toNumber();
        if (!std::isfinite(x) || !std::isfinite(y))
            return {};
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
        } else {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        result.append(QPointF(x, y));
    }
    // No width or no height: there is nothing to scale to the picture.
    if (!(maxX - minX > 0) || !(maxY - minY > 0))
        return {};
    return result;
}

} // namespace kestro
