#include "Renderer.h"

#include "DisplayObject.h"
#include "DisplayObjectContainer.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestro {

// The renderer's view of an object's cache and paint count.
struct RenderAccess {
    static DisplayObject::ContentCache &cache(const DisplayObject &o) { return o.m_cache; }
    static quint64 version(const DisplayObject &o) { return o.m_contentVersion; }
    static void counted(const DisplayObject &o) { ++o.m_contentPaints; }
    static void unionBounds(const DisplayObject &o, QRectF &bounds, bool &any, const QTransform &t)
    {
        o.unionBounds(bounds, any, t);
    }
};

namespace {

constexpr int CACHE_PAD = 2;

struct Context {
    QPainter *painter;
    const DisplayObject *root;
    QTransform rootTransform;  // the root's units to the device
    QRectF clip;               // device area that is painted
    bool updateCaches;
    bool smoothing;
    bool shapeOnly;
};

double scaleOf(const QTransform &t)
{
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

// Steps of a quarter octave, so that a gentle zoom does not re-stroke on every frame.
double cacheScaleFor(double s)
{
    return std::exp2(std::ceil(std::log2(s) * 4 - 1e-9) / 4);
}

QRectF deviceBounds(const DisplayObject &o, const QTransform &t);

bool isFinite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

bool under(const DisplayObject *root, const DisplayObject *o)
{
    for (const DisplayObject *p = o; p; p = p->parent())
        if (p == root)
            return true;
    return false;
}

// Box blur of every channel, three passes each way (close to a Gaussian).
void blur(QImage &image, double radius)
{
    const int r = int(std::lround(radius / 2));
    if (r < 1 || image.isNull())
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<quint32> line(size_t(std::max(w, h)));
    auto pass = [&](quint32 *start, int count, int stride) {
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = start[qsizetype(i) * stride];
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int index, int sign) {
            if (index < 0 || index >= count)
                return;
            const quint32 p = line[size_t(index)];
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * int((p >> (8 * c)) & 0xFF);
        };
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        const int n = 2 * r + 1;
        for (int i = 0; i < count; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32(std::min(255, sum[c] / n)) << (8 * c);
            start[qsizetype(i) * stride] = out;
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            pass(reinterpret_cast<quint32 *>(image.scanLine(y)), w, 1);
        const int stride = int(image.bytesPerLine() / 4);
        for (int x = 0; x < w; ++x)
            pass(reinterpret_cast<quint32 *>(image.bits()) + x, h, stride);
    }
}

void paintObject(Context &ctx, const DisplayObject &o, const QTransform &t, const QTransform &parentT, double opacity,
                 bool effects);

void paintContent(Context &ctx, const DisplayObject &o, const QTransform &t, double opacity)
{
    const QRectF local = o.contentBounds();
    if ((local.width() <= 0 && local.height() <= 0) || !isFinite(local))
        return;
    const double margin = CACHE_PAD + 1;
    const QRectF device = t.mapRect(local).adjusted(-margin, -margin, margin, margin);
    // Bounds that are not finite would become integer picture sizes below.
    if (!isFinite(device) || !device.intersects(ctx.clip))
        return;
    QPainter &p = *ctx.painter;
    p.setTransform(t);
    p.setOpacity(opacity);

    const double s = scaleOf(t);
    if (s <= 0 || !std::isfinite(s))
        return;
    auto direct = [&] {
        RenderAccess::counted(o);
        p.save();
        o.paintContent(p, ctx.shapeOnly);
        p.restore();
    };
    if (!o.cachesContent() || ctx.shapeOnly) {
        direct();
        return;
    }
    const double cs = cacheScaleFor(s);
    const double pw = std::ceil(local.width() * cs) + 2 * CACHE_PAD;
    const double ph = std::ceil(local.height() * cs) + 2 * CACHE_PAD;
    if (pw > Renderer::MAX_CACHE_SIDE || ph > Renderer::MAX_CACHE_SIDE || pw * ph > double(Renderer::MAX_CACHE_PIXELS)) {
        // Too large to keep: an absurd zoom or a huge drawing is stroked each time, clipped to the device.
        RenderAccess::cache(o) = {};
        direct();
        return;
    }
    auto &cache = RenderAccess::cache(o);
    const bool valid = !cache.image.isNull() && cache.version == RenderAccess::version(o) && cache.scale == cs;
    if (!valid) {
        if (!ctx.updateCaches) {
            direct();
            return;
        }
        QImage image(int(pw), int(ph), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing, true);
        ip.setRenderHint(QPainter::SmoothPixmapTransform, true);
        ip.translate(CACHE_PAD, CACHE_PAD);
        ip.scale(cs, cs);
        ip.translate(-local.left(), -local.top());
        RenderAccess::counted(o);
        o.paintContent(ip, false);
        ip.end();
        cache.image = std::move(image);
        cache.rect = local;
        cache.scale = cs;
        cache.version = RenderAccess::version(o);
    }
    const QRectF target(cache.rect.left() - CACHE_PAD / cs, cache.rect.top() - CACHE_PAD / cs, cache.image.width() / cs,
                        cache.image.height() / cs);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, cache.image);
}

QTransform maskTransform(const Context &ctx, const DisplayObject &mask, const QTransform &parentT)
{
    if (mask.parent() && under(ctx.root, &mask))
        return mask.matrixTo(ctx.root) * ctx.rootTransform;
    return mask.transformMatrix() * parentT;
}

QRectF deviceBounds(const DisplayObject &o, const QTransform &t)
{
    QRectF bounds;
    bool any = false;
    RenderAccess::unionBounds(o, bounds, any, t);
    return any ? bounds : QRectF();
}

void paintLayered(Context &ctx, const DisplayObject &o, const QTransform &t, const QTransform &parentT, double opacity)
{
    QRectF area = deviceBounds(o, t);
    const auto &shadow = o.dropShadow();
    const double ps = std::sqrt(std::abs(parentT.determinant()));
    QPointF shadowOffset;
    double shadowBlur = 0;
    if (shadow) {
        const double a = shadow->angle * M_PI / 180;
        shadowOffset = QPointF(std::cos(a), std::sin(a)) * shadow->distance * ps;
        shadowBlur = std::max(0.0, shadow->blur * ps);
        const QRectF cast = area.translated(shadowOffset).adjusted(-shadowBlur, -shadowBlur, shadowBlur, shadowBlur);
        area = area.united(cast);
    }
    QTransform maskT;
    if (o.mask()) {
        maskT = maskTransform(ctx, *o.mask(), parentT);
        area = area.intersected(deviceBounds(*o.mask(), maskT));
    }
    // The layer covers what is painted, plus room for the blur to spread in from outside.
    area = area.intersected(ctx.clip.adjusted(-shadowBlur, -shadowBlur, shadowBlur, shadowBlur));
    if (!isFinite(area) || !isFinite(ctx.clip) || !std::isfinite(shadowOffset.x()) || !std::isfinite(shadowOffset.y()))
        return;
    const QRect rect = area.toAlignedRect();
    if (rect.isEmpty())
        return;
    const QTransform shift = QTransform::fromTranslate(-rect.left(), -rect.top());

    QImage layer(rect.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing, true);
        lp.setRenderHint(QPainter::SmoothPixmapTransform, ctx.smoothing);
        Context sub = ctx;
        sub.painter = &lp;
        sub.clip = QRectF(0, 0, rect.width(), rect.height());
        paintObject(sub, o, t * shift, parentT * shift, 1, false);
    }
    if (shadow) {
        QImage cast(rect.size(), QImage::Format_ARGB32_Premultiplied);
        cast.fill(Qt::transparent);
        QPainter sp(&cast);
        sp.drawImage(shadowOffset, layer);
        sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        const quint32 c = shadow->color;
        sp.fillRect(cast.rect(), QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        sp.end();
        blur(cast, shadowBlur);
        QPainter join(&cast);
        // Scale the shadow's alpha, then put the object over it.
        join.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        join.fillRect(cast.rect(), QColor(0, 0, 0, int(std::lround(std::clamp(shadow->alpha, 0.0, 1.0) * 255))));
        join.setCompositionMode(QPainter::CompositionMode_SourceOver);
        join.drawImage(0, 0, layer);
        join.end();
        layer = std::move(cast);
    }
    if (o.mask()) {
        QImage clip(rect.size(), QImage::Format_ARGB32_Premultiplied);
        clip.fill(Qt::transparent);
        {
            QPainter mp(&clip);
            mp.setRenderHint(QPainter::Antialiasing, true);
            Context sub = ctx;
            sub.painter = &mp;
            sub.clip = QRectF(0, 0, rect.width(), rect.height());
            sub.shapeOnly = true;
            // A mask clips by its shape: its own alpha and visibility do not matter.
            const QTransform mt = maskT * shift;
            paintObject(sub, *o.mask(), mt, o.mask()->transformMatrix().inverted() * mt, 1, false);
        }
        QPainter lp(&layer);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.drawImage(0, 0, clip);
    }
    QPainter &p = *ctx.painter;
    p.setTransform(QTransform());
    p.setOpacity(opacity);
    p.drawImage(rect.topLeft(), layer);
}

void paintObject(Context &ctx, const DisplayObject &o, const QTransform &t, const QTransform &parentT, double opacity,
                 bool effects)
{
    if (effects && (o.mask() || o.dropShadow())) {
        paintLayered(ctx, o, t, parentT, opacity);
        return;
    }
    paintContent(ctx, o, t, opacity);
    if (const DisplayObjectContainer *c = o.asContainer()) {
        for (const auto &child : c->children()) {
            if (!child->visible() || child->isMasking())
                continue;
            const double a = ctx.shapeOnly ? 1 : opacity * child->effectiveAlpha();
            if (a <= 0)
                continue;
            paintObject(ctx, *child, child->transformMatrix() * t, t, a, true);
        }
    }
}

} // namespace

void Renderer::render(QPainter &painter, DisplayObject &root)
{
    if (root.visible() && root.effectiveAlpha() > 0 && !root.isMasking()) {
        const QTransform base = painter.worldTransform();
        QRectF clip;
        if (painter.hasClipping())
            clip = base.mapRect(painter.clipBoundingRect());
        else if (QPaintDevice *device = painter.device())
            clip = QRectF(0, 0, device->width(), device->height());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QTransform t = root.transformMatrix() * base;
        Context ctx{&painter, &root, t, clip, true, true, false};
        paintObject(ctx, root, t, base, painter.opacity() * root.effectiveAlpha(), true);
        painter.restore();
    }
    root.clearDirty();
}

void Renderer::draw(QImage &target, DisplayObject &source, const QTransform &matrix, bool smoothing)
{
    if (target.isNull())
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
    Context ctx{&painter, &source, matrix, QRectF(0, 0, target.width(), target.height()), false, smoothing, false};
    // The source's own units are its parent's here.
    paintObject(ctx, source, matrix, matrix, 1, false);
}

QImage Renderer::snapshot(DisplayObject &source, QSize size, QColor background, const QTransform &matrix, bool smoothing)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    draw(image, source, matrix, smoothing);
    return image;
}

} // namespace kestro
