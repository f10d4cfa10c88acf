#include "Renderer.h"

#include "DisplayObject.h"
#include "DisplayObjectContainer.h"

#include <QPainter>
#include <QPaintDevice>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace kestro {

// The renderer's view of an object's cache and paint count.
struct RenderAccess {
    static DisplayObject::ContentCache &cache(const DisplayObject &o) { return o._cache; }
    static quint64 version(const DisplayObject &o) { return o._contentVersion; }
    static DisplayObject::HeldPicture &held(const DisplayObject &o) { return o._heldPicture; }
    static void counted(const DisplayObject &o) { ++o._contentPaints; }
    static void unionBounds(const DisplayObject &o, QRectF &bounds, bool &any, const QTransform &t)
    {
        o.unionBounds(bounds, any, t);
    }
};

namespace {

constexpr int CACHE_PAD = 2;
// Bands are worth their hand-off only for frames of many pictures and rows.
constexpr int MIN_BAND_OPS = 16;
constexpr int MIN_BAND_ROWS = 48;
// Steps that one painter drew in a layer before are banded only for this
// much to copy: a page of pictures copies faster than bands hand it round.
constexpr double MIN_LAYER_BAND_PIXELS = 4.0 * 1024 * 1024;

std::atomic<int> g_maxThreads{0};

// One step of a frame, recorded in paint order and replayed on the target
// (whole, or band by band).
struct Op {
    enum Kind { Cached, Direct, Layer, Held };
    Kind kind;
    const DisplayObject *object;
    QTransform transform;  // the object's units to the device (Cached, Direct); the held picture's pixels (Held)
    double opacity;
    QImage layer;          // Layer: the composed picture, at `at` in device pixels
    QPoint at;
    QRectF bounds;         // device area the step may touch
    QRect clip;            // when set, the device pixels it is kept to
};

// A picture to draw again before the frame is replayed.
struct Rebuild {
    const DisplayObject *object;
    QRectF local;
    double scale;
    int width;
    int height;
    bool analyse = false;  // a picture of one filled rectangle: find its blank or opaque pixels
};

struct Context {
    QPainter *painter;
    const DisplayObject *root;
    QTransform rootTransform;  // the root's units to the device
    QRectF clip;               // device area that is painted
    bool updateCaches;
    bool smoothing;
    bool shapeOnly;
    // When set, content is recorded here instead of painted, and stale
    // pictures are listed in rebuilds to be drawn (on all cores) first.
    std::vector<Op> *plan = nullptr;
    std::vector<Rebuild> *rebuilds = nullptr;
    // Set when the plan holds steps taken out of a layer (see paintLayered).
    bool *fromLayer = nullptr;
    // Set while a held object's picture is taken: what lies under it is painted as it is.
    bool takingHeld = false;
};

int threadLimit()
{
    const int set = g_maxThreads.load(std::memory_order_relaxed);
    const int pool = QThreadPool::globalInstance()->maxThreadCount();
    return std::max(1, set > 0 ? std::min(set, pool) : pool);
}

// Runs job(0) … job(count - 1) on the global pool and this thread, and returns
// when all are done. The global pool is the one the raster engine parallelises
// its own fills on; from its threads it does not hand work off again. Helpers
// are started only when a pool thread is free, so this never waits on a queue.
// With poolOnly, this thread works only when no helper could start: drawn
// from here, turned pictures would be handed to the pool behind the helpers.
// A helper that gets a core only once every job is taken leaves at once:
// this thread waits for the jobs, not for helpers a busy machine holds back.
void parallelFor(int count, int threads, const std::function<void(int)> &job, bool poolOnly = false)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (count <= 0)
        return;
    if (threads <= 1 || count == 1 || pool->contains(QThread::currentThread())) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    // Shared with the helpers, who may outlive this call: a late one touches
    // only this, and the job only while one is left, before done is reached.
    struct Shared {
        std::atomic<int> next{0};
        int count = 0;
        const std::function<void(int)> *job = nullptr;
        std::mutex mutex;
        std::condition_variable finished;
        int done = 0;
    };
    const auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->job = &job;
    const auto work = [](Shared &state) {
        for (int i = state.next.fetch_add(1); i < state.count; i = state.next.fetch_add(1)) {
            (*state.job)(i);
            std::lock_guard lock(state.mutex);
            if (++state.done == state.count)
                state.finished.notify_all();
        }
    };
    int started = 0;
    for (int k = 0; k < std::min(threads, count) - (poolOnly ? 0 : 1); ++k) {
        if (!pool->tryStart([shared, work] { work(*shared); }))
            break;
        ++started;
    }
    if (!poolOnly || started == 0)
        work(*shared);
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == shared->count; });
}

// Runs the work on a thread of the global pool and waits for it (here when
// this is one already, or none is free). From any other thread the raster
// engine hands the spans of every picture it samples (scaled, between pixels,
// antialiased) to the pool and waits for them, flush by flush: for a frame of
// many small pictures the hand-offs cost many times the drawing. From a pool
// thread it draws them itself, the very same pixels.
void onPoolThread(const std::function<void()> &work)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr failure;
    };
    const auto shared = std::make_shared<Shared>();
    const bool started = pool->tryStart([shared, &work] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        shared->failure = failure;
        shared->done = true;
        shared->finished.notify_all();
    });
    if (!started) {
        work();
        return;
    }
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done; });
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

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
// Draws the stale pictures a plan lists, on the pool where they may be.
void rebuildAll(const std::vector<Rebuild> &rebuilds);
// Leaves out the steps that would leave no mark: blank pictures, and steps
// that a later picture paints over with opaque pixels.
void prune(std::vector<Op> &plan);
// Replays the plan shifted by whole pixels, in bands where the target allows;
// with exact, only when every step draws in bands the very pixels one painter
// would (a layer was always drawn by one).
void replayAll(QPainter &painter, const std::vector<Op> &plan, QPoint offset, bool exact);

// A frame as render draws it: planned first (layers composed on the way),
// then every stale picture drawn again on all cores, then the plan replayed,
// in bands where the target allows.
void paintPlanned(QPainter &painter, const DisplayObject &root, const QTransform &t, const QTransform &parentT,
                  const QRectF &clip, bool smoothing, double opacity, bool effects, bool takingHeld)
{
    std::vector<Op> plan;
    std::vector<Rebuild> rebuilds;
    bool fromLayer = false;
    Context ctx{&painter, &root, t, clip, true, smoothing, false, &plan, &rebuilds, &fromLayer, takingHeld};
    paintObject(ctx, root, t, parentT, opacity, effects);
    rebuildAll(rebuilds);
    prune(plan);
    replayAll(painter, plan, QPoint(), fromLayer);
}

QTransform cacheTransform(const QRectF &local, double cs)
{
    return QTransform::fromTranslate(-local.left(), -local.top()) * QTransform::fromScale(cs, cs)
        * QTransform::fromTranslate(CACHE_PAD, CACHE_PAD);
}

// Whether no pixel of the picture is drawn, and the pixels that are fully
// opaque when they form one rectangle (taken from what was drawn, not from
// what the rectangle should cover).
void analyse(const QImage &image, bool &blank, QRect &opaque)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    qint64 solid = 0;
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = row[x];
            any = any || p != 0;
            if (p >= 0xFF000000u) {
                ++solid;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    blank = !any;
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    opaque = solid > 0 && solid == qint64(box.width()) * box.height() ? box : QRect();
}

void rebuildCache(const Rebuild &r)
{
    const DisplayObject &o = *r.object;
    QImage image(r.width, r.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter ip(&image);
    ip.setRenderHint(QPainter::Antialiasing, true);
    ip.setRenderHint(QPainter::SmoothPixmapTransform, true);
    ip.setTransform(cacheTransform(r.local, r.scale));
    RenderAccess::counted(o);
    o.paintContent(ip, false);
    ip.end();
    auto &cache = RenderAccess::cache(o);
    cache.blank = false;
    cache.opaque = QRect();
    if (r.analyse)
        analyse(image, cache.blank, cache.opaque);
    cache.image = std::move(image);
    cache.rect = r.local;
    cache.scale = r.scale;
    cache.version = RenderAccess::version(o);
    cache.mark = o.contentMark();
}

void drawCached(QPainter &p, const DisplayObject &o)
{
    const auto &cache = RenderAccess::cache(o);
    const double cs = cache.scale;
    const QRectF target(cache.rect.left() - CACHE_PAD / cs, cache.rect.top() - CACHE_PAD / cs, cache.image.width() / cs,
                        cache.image.height() / cs);
    // A picture shown pixel for pixel on whole device pixels is copied: the
    // smoothed path would sample the very same pixels, through the raster
    // engine's slow transformed path and its thread hand-off.
    const QTransform &t = p.worldTransform();
    if (cs == 1 && t.type() <= QTransform::TxTranslate) {
        const QPointF at = t.map(target.topLeft());
        if (at.x() == std::round(at.x()) && at.y() == std::round(at.y())) {
            p.resetTransform();
            p.drawImage(QPoint(int(at.x()), int(at.y())), cache.image);
            p.setTransform(t);
            return;
        }
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, cache.image);
}

std::optional<QPoint> copiedAt(const Op &op);

// Replays steps onto a painter, shifted by whole pixels. Pictures copied
// pixel for pixel are drawn as drawCached draws them, with no transform,
// which is then set once for a run of them instead of for each.
struct Replay {
    Replay(QPainter &painter, QPoint offset) : _p(painter), _offset(offset) {}

    void operator()(const Op &op)
    {
        if (!op.clip.isNull()) {
            _p.save();
            _p.resetTransform();
            _p.setClipRect(op.clip.translated(_offset), Qt::IntersectClip);
            step(op);
            _p.restore();
            _untransformed = false;
            return;
        }
        step(op);
    }

private:
    void step(const Op &op)
    {
        const QTransform shift = QTransform::fromTranslate(_offset.x(), _offset.y());
        switch (op.kind) {
        case Op::Cached:
            if (fillsFromOpaque(op, shift))
                return;
            if (const std::optional<QPoint> at = copiedAt(op)) {
                if (!_untransformed)
                    _p.resetTransform();
                _untransformed = true;
                _p.setOpacity(op.opacity);
                _p.drawImage(*at + _offset, RenderAccess::cache(*op.object).image);
                return;
            }
            _p.setTransform(op.transform * shift);
            _p.setOpacity(op.opacity);
            drawCached(_p, *op.object);
            break;
        case Op::Direct:
            _p.setTransform(op.transform * shift);
            _p.setOpacity(op.opacity);
            _p.save();
            op.object->paintContent(_p, false);
            _p.restore();
            break;
        case Op::Layer:
            _p.setTransform(shift);
            _p.setOpacity(op.opacity);
            _p.drawImage(op.at, op.layer);
            break;
        case Op::Held: {
            const QImage &picture = RenderAccess::held(*op.object).image;
            _p.setOpacity(op.opacity);
            if (const std::optional<QPoint> at = copiedAt(op)) {
                _p.resetTransform();
                _p.drawImage(*at + _offset, picture);
                break;
            }
            _p.setTransform(op.transform * shift);
            _p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            _p.drawImage(QPointF(0, 0), picture);
            break;
        }
        }
        _untransformed = false;
    }

    // A picture of one filled rectangle sampled where every pixel the step
    // may touch here samples only its opaque pixels, all of one colour,
    // paints that colour there: it is filled instead of sampled, the very
    // same pixels (a page or a backdrop reaching past the screen).
    bool fillsFromOpaque(const Op &op, const QTransform &shift)
    {
        const auto &cache = RenderAccess::cache(*op.object);
        const QTransform t = op.transform * shift;
        if (op.opacity != 1 || cache.opaque.isEmpty() || t.type() > QTransform::TxScale || t.m11() <= 0
            || t.m22() <= 0 || copiedAt(op))
            return false;
        // A picture pixel's corner in the device.
        const double cs = cache.scale;
        const auto device = [&](double px, double py) {
            return t.map(QPointF(cache.rect.left() + (px - CACHE_PAD) / cs, cache.rect.top() + (py - CACHE_PAD) / cs));
        };
        // The device pixels whose samples (the four picture pixels round
        // their centres) lie half a picture pixel or more inside the opaque ones.
        const QRect &o = cache.opaque;
        const QPointF from = device(o.left() + 1, o.top() + 1);
        const QPointF to = device(o.right(), o.bottom());
        const QRect inside(QPoint(int(std::ceil(from.x())), int(std::ceil(from.y()))),
                           QPoint(int(std::floor(to.x())) - 1, int(std::floor(to.y())) - 1));
        _p.save();
        _p.resetTransform();
        QPaintDevice *target = _p.device();
        QRect reach = op.bounds.translated(_offset).toAlignedRect();
        reach &= _p.hasClipping() ? _p.clipBoundingRect().toAlignedRect() : QRect(0, 0, target->width(), target->height());
        const bool fills = !reach.isEmpty() && inside.contains(reach);
        if (fills) {
            _p.setOpacity(1);
            _p.fillRect(reach, QColor::fromRgba(cache.image.pixel(o.center())));
        }
        _p.restore();
        _untransformed = false;
        return fills;
    }

    QPainter &_p;
    QPoint _offset;
    bool _untransformed = false;
};

// A picture of one unturned filled rectangle pays only when most of it is
// shown: filling the part on the device costs no more than copying it, and
// a rectangle reaching far off the device (a mask's strips, drawn anew at
// each zoom step) would be drawn into a picture many times its shown size.
bool fillsMostlyOffDevice(const Context &ctx, const DisplayObject &o, const QTransform &t)
{
    if (t.type() > QTransform::TxScale)
        return false;
    const std::optional<QRectF> filled = o.filledRect();
    if (!filled)
        return false;
    const QRectF whole = t.mapRect(*filled);
    const QRectF shown = whole.intersected(ctx.clip);
    return 2 * shown.width() * shown.height() < whole.width() * whole.height();
}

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
    if (!ctx.plan) {
        p.setTransform(t);
        p.setOpacity(opacity);
    }

    const double s = scaleOf(t);
    if (s <= 0 || !std::isfinite(s))
        return;
    auto direct = [&] {
        RenderAccess::counted(o);
        if (ctx.plan) {
            ctx.plan->push_back({Op::Direct, &o, t, opacity, {}, {}, device, {}});
            return;
        }
        p.save();
        o.paintContent(p, ctx.shapeOnly);
        p.restore();
    };
    if (!o.cachesContent() || ctx.shapeOnly || fillsMostlyOffDevice(ctx, o, t)) {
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
    const quint64 version = RenderAccess::version(o);
    bool valid = !cache.image.isNull() && cache.scale == cs;
    if (valid && cache.version != version) {
        // Content drawn anew just as it was (a component repainting a box
        // that only moved) still shows in the kept picture.
        valid = cache.state && cache.rect == local && o.contentStillIs(*cache.state);
        if (valid && ctx.updateCaches) {
            cache.version = version;
            cache.mark = o.contentMark();
            cache.state = o.contentState();
        }
    }
    if (valid && cache.mark != o.contentMark()) {
        // Content that only grew is added onto the kept picture, which then
        // holds what a full drawing would.
        valid = ctx.updateCaches && cache.rect == local
            && o.paintAddedContent(cache.image, cacheTransform(local, cs), cache.mark);
        if (valid) {
            RenderAccess::counted(o);
            cache.mark = o.contentMark();
            cache.state = o.contentState();
            cache.blank = false;
            cache.opaque = QRect();
        } else if (ctx.updateCaches) {
            cache.version = 0;
            cache.state.reset();
        }
    }
    if (!valid) {
        if (!ctx.updateCaches) {
            direct();
            return;
        }
        const Rebuild rebuild{&o, local, cs, int(pw), int(ph), o.filledRect().has_value()};
        // Taken here, on this thread: the picture is drawn from the content as it is now.
        cache.state = o.contentState();
        if (ctx.rebuilds) {
            ctx.rebuilds->push_back(rebuild);
            // Listed once, even if a layer paints it again below.
            cache.version = version;
            cache.scale = cs;
            cache.rect = local;
        } else {
            rebuildCache(rebuild);
        }
    }
    if (ctx.plan) {
        ctx.plan->push_back({Op::Cached, &o, t, opacity, {}, {}, device, {}});
        return;
    }
    if (!cache.blank)
        drawCached(p, o);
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

// Whether the mask's shape is one rectangle that lands on whole device
// pixels. The layer then lies inside it (it is cut to the mask's bounds and
// widened only to whole pixels), where a drawn mask would be fully opaque: clipping
// by it would keep every pixel as it is.
bool clipsToWholePixels(const DisplayObject &mask, const QTransform &maskT)
{
    // Children would add to its shape.
    const DisplayObjectContainer *holder = mask.asContainer();
    if (maskT.type() > QTransform::TxScale || (holder && holder->numChildren() > 0))
        return false;
    const std::optional<QRectF> shape = mask.filledRect();
    if (!shape)
        return false;
    const QRectF device = maskT.mapRect(*shape);
    const auto whole = [](double v) { return std::isfinite(v) && v == std::round(v); };
    return whole(device.left()) && whole(device.top()) && whole(device.right()) && whole(device.bottom());
}

// The parts of a layer (in its pixels) that a mask can change. The layer
// lies within the mask's bounds, so a mask of one unturned rectangle leaves
// all but the rows and columns its edges cross as they are: those bands,
// apart from each other, are all it cuts (an antialiased edge touches only
// the pixels it crosses, whatever whole pixels the drawing is shifted by).
// Any other mask may change the whole layer.
std::vector<QRect> rectangleMaskEdges(const DisplayObject &mask, const QTransform &maskT, const QRect &layer)
{
    const DisplayObjectContainer *holder = mask.asContainer();
    const std::optional<QRectF> shape = maskT.type() <= QTransform::TxScale && !(holder && holder->numChildren() > 0)
        ? mask.filledRect()
        : std::nullopt;
    if (!shape)
        return {layer};
    const QRectF r = maskT.mapRect(*shape);
    const auto from = [](double edge) { return int(std::floor(edge)) - 1; };
    const auto to = [](double edge) { return int(std::ceil(edge)) + 1; };
    const int top = std::max(layer.top(), to(r.top()));
    const int bottom = std::min(layer.bottom() + 1, from(r.bottom()));
    const int left = std::max(layer.left(), to(r.left()));
    const int right = std::min(layer.right() + 1, from(r.right()));
    if (top >= bottom || left >= right)
        return {layer};
    std::vector<QRect> edges;
    const auto add = [&edges](const QRect &part) {
        if (!part.isEmpty())
            edges.push_back(part);
    };
    add(QRect(QPoint(layer.left(), layer.top()), QPoint(layer.right(), top - 1)));
    add(QRect(QPoint(layer.left(), bottom), QPoint(layer.right(), layer.bottom())));
    add(QRect(QPoint(layer.left(), top), QPoint(left - 1, bottom - 1)));
    add(QRect(QPoint(right, top), QPoint(layer.right(), bottom - 1)));
    return edges;
}

// Where a step's picture lands when drawCached copies it pixel for pixel
// (shifts by whole pixels keep it so).
std::optional<QPoint> copiedAt(const Op &op)
{
    if (op.kind == Op::Held) {
        // A held picture moved by whole pixels only (a pan at the scale it was taken at).
        const QTransform &t = op.transform;
        if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
            return std::nullopt;
        return QPoint(int(t.dx()), int(t.dy()));
    }
    if (op.kind != Op::Cached)
        return std::nullopt;
    const auto &cache = RenderAccess::cache(*op.object);
    if (cache.scale != 1 || op.transform.type() > QTransform::TxTranslate)
        return std::nullopt;
    const QPointF at = op.transform.map(QPointF(cache.rect.left() - CACHE_PAD, cache.rect.top() - CACHE_PAD));
    if (at.x() != std::round(at.x()) || at.y() != std::round(at.y()))
        return std::nullopt;
    return QPoint(int(at.x()), int(at.y()));
}

// The device pixels that a step leaves fully opaque whatever lay beneath:
// those of a picture copied at full opacity that are opaque in the picture.
QRect opaqueArea(const Op &op)
{
    const std::optional<QPoint> at = copiedAt(op);
    if (!at || op.opacity != 1)
        return {};
    const QRect area = RenderAccess::cache(*op.object).opaque.translated(*at);
    return op.clip.isNull() ? area : area.intersected(op.clip);
}

// Copies of whole pixels come out the same whichever rows a band clips
// them to; a picture sampled at a scale or between pixels need not.
bool drawsExactlyInBands(const Op &op)
{
    return op.kind == Op::Layer || copiedAt(op).has_value();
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
    const bool clipsByPixels = !o.mask() || clipsToWholePixels(*o.mask(), maskT);

    // Within a planned frame the layer's content is planned as well, in
    // device units: its stale pictures are drawn on all cores, and it is
    // composed in bands.
    std::vector<Op> plan;
    if (ctx.plan && ctx.rebuilds) {
        std::vector<Rebuild> rebuilds;
        Context sub = ctx;
        sub.clip = QRectF(rect);
        sub.plan = &plan;
        sub.rebuilds = &rebuilds;
        sub.fromLayer = nullptr;
        paintObject(sub, o, t, parentT, 1, false);
        rebuildAll(rebuilds);
        prune(plan);
        // A layer whose first step covers all of it with opaque pixels holds
        // just what those steps paint straight onto the target, kept to the
        // layer's pixels: composed at full opacity, with nothing to cast or
        // cut away, it is drawn so.
        if (!shadow && opacity == 1 && clipsByPixels && !plan.empty() && opaqueArea(plan.front()).contains(rect)) {
            if (ctx.fromLayer)
                *ctx.fromLayer = true;
            for (Op &op : plan) {
                if (!QRectF(rect).contains(op.bounds))
                    op.clip = op.clip.isNull() ? rect : op.clip.intersected(rect);
                ctx.plan->push_back(std::move(op));
            }
            return;
        }
    }

    QImage layer(rect.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing, true);
        lp.setRenderHint(QPainter::SmoothPixmapTransform, ctx.smoothing);
        if (ctx.plan && ctx.rebuilds) {
            replayAll(lp, plan, -rect.topLeft(), true);
        } else {
            Context sub = ctx;
            sub.painter = &lp;
            sub.clip = QRectF(0, 0, rect.width(), rect.height());
            // Masks inside are placed from the root, in the layer's pixels too.
            sub.rootTransform = ctx.rootTransform * shift;
            paintObject(sub, o, t * shift, parentT * shift, 1, false);
        }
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
    if (!clipsByPixels) {
        // The mask's shape drawn over part of the layer keeps of it what
        // lies within the shape.
        const auto cutTo = [&](const QRect &part) {
            QImage clip(part.size(), QImage::Format_ARGB32_Premultiplied);
            clip.fill(Qt::transparent);
            const QTransform toPart = shift * QTransform::fromTranslate(-part.left(), -part.top());
            {
                QPainter mp(&clip);
                mp.setRenderHint(QPainter::Antialiasing, true);
                Context sub = ctx;
                sub.painter = &mp;
                sub.clip = QRectF(0, 0, part.width(), part.height());
                sub.plan = nullptr;
                sub.rebuilds = nullptr;
                sub.rootTransform = ctx.rootTransform * toPart;
                sub.shapeOnly = true;
                // A mask clips by its shape: its own alpha and visibility do not matter.
                const QTransform mt = maskT * toPart;
                paintObject(sub, *o.mask(), mt, o.mask()->transformMatrix().inverted() * mt, 1, false);
            }
            QPainter lp(&layer);
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.drawImage(part.topLeft(), clip);
        };
        for (const QRect &part : rectangleMaskEdges(*o.mask(), maskT * shift, QRect(QPoint(0, 0), rect.size())))
            cutTo(part);
    }
    if (ctx.plan) {
        ctx.plan->push_back({Op::Layer, &o, {}, opacity, std::move(layer), rect.topLeft(), QRectF(rect), {}});
        return;
    }
    QPainter &p = *ctx.painter;
    p.setTransform(QTransform());
    p.setOpacity(opacity);
    p.drawImage(rect.topLeft(), layer);
}

// What a held picture shows: the own content's version and every child with its revision.
bool heldStillShows(const DisplayObject &o)
{
    const auto &held = RenderAccess::held(o);
    if (held.image.isNull() || held.version != RenderAccess::version(o))
        return false;
    const DisplayObjectContainer *c = o.asContainer();
    const size_t count = c ? c->children().size() : 0;
    if (held.children.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const DisplayObject *child = c->children()[i].get();
        if (held.children[i].first != child || held.children[i].second != child->revision())
            return false;
    }
    return true;
}

// Takes the held object's picture: all of it, in its own units, at the
// device scale it is shown at now (less where that would be huge), drawn as
// the frame would draw it there, through the kept pictures under it.
void takeHeldPicture(const Context &ctx, const DisplayObject &o, double deviceScale)
{
    auto &held = RenderAccess::held(o);
    held = {};
    const QRectF local = deviceBounds(o, QTransform());
    if (!isFinite(local) || local.width() <= 0 || local.height() <= 0)
        return;
    const double side = std::max(local.width(), local.height());
    const double limit = std::min((Renderer::MAX_CACHE_SIDE - 2 * CACHE_PAD) / side,
                                  std::sqrt(double(Renderer::MAX_CACHE_PIXELS) / (local.width() * local.height())));
    const double scale = std::min(deviceScale, limit);
    const QTransform toPicture = cacheTransform(local, scale);
    QImage picture(int(std::ceil(local.width() * scale)) + 2 * CACHE_PAD,
                   int(std::ceil(local.height() * scale)) + 2 * CACHE_PAD, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter pp(&picture);
        pp.setRenderHint(QPainter::Antialiasing, true);
        pp.setRenderHint(QPainter::SmoothPixmapTransform, ctx.smoothing);
        paintPlanned(pp, o, toPicture, toPicture, QRectF(picture.rect()), ctx.smoothing, 1, false, true);
    }
    held.image = std::move(picture);
    held.rect = local;
    held.scale = scale;
    held.version = RenderAccess::version(o);
    if (const DisplayObjectContainer *c = o.asContainer())
        for (const auto &child : c->children())
            held.children.emplace_back(child.get(), child->revision());
}

// A held object in a planned frame: its one picture, placed by the object's transform.
void paintHeld(Context &ctx, const DisplayObject &o, const QTransform &t, double opacity)
{
    const double s = scaleOf(t);
    if (s <= 0 || !std::isfinite(s))
        return;
    if (!heldStillShows(o))
        takeHeldPicture(ctx, o, s);
    const auto &held = RenderAccess::held(o);
    if (held.image.isNull())
        return;
    QTransform toDevice = cacheTransform(held.rect, held.scale).inverted() * t;
    // At the scale it was taken at and unturned, it is only moved: by whole
    // pixels it is copied as it is.
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
    if (near(toDevice.m11(), 1) && near(toDevice.m22(), 1) && near(toDevice.m12(), 0) && near(toDevice.m21(), 0)
        && toDevice.type() <= QTransform::TxScale)
        toDevice = QTransform::fromTranslate(whole(toDevice.dx()), whole(toDevice.dy()));
    const QRectF device = t.mapRect(held.rect).adjusted(-CACHE_PAD - 1, -CACHE_PAD - 1, CACHE_PAD + 1, CACHE_PAD + 1);
    if (!device.intersects(ctx.clip))
        return;
    ctx.plan->push_back({Op::Held, &o, toDevice, opacity, {}, {}, device, {}});
}

void paintObject(Context &ctx, const DisplayObject &o, const QTransform &t, const QTransform &parentT, double opacity,
                 bool effects)
{
    if (effects && (o.mask() || o.dropShadow())) {
        paintLayered(ctx, o, t, parentT, opacity);
        return;
    }
    if (o.isHeldAsPicture() && ctx.plan && ctx.rebuilds && ctx.updateCaches && !ctx.shapeOnly && !ctx.takingHeld) {
        paintHeld(ctx, o, t, opacity);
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

namespace {

// The image a painter draws straight into, when a band of it may be painted
// by another painter on the same rows: plain source-over drawing, no clip or
// view transform, one device pixel per unit.
QImage *bandableTarget(QPainter &painter)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    if (image->devicePixelRatio() != 1 || painter.hasClipping() || painter.viewTransformEnabled()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    return image;
}

// Replays the frame in horizontal bands, each with its own painter on its
// rows of the target, on the pool's threads. Every band draws every step
// clipped to its rows, so the frame is what one painter would have drawn.
// Pictures copied pixel for pixel hand nothing to the pool: this thread then
// paints bands too.
bool replayInBands(QPainter &painter, const std::vector<Op> &plan, int threads, QPoint offset, bool copiesOnly)
{
    QImage *target = bandableTarget(painter);
    if (!target || threads <= 1 || int(plan.size()) < MIN_BAND_OPS)
        return false;
    for (const Op &op : plan)
        if (op.kind == Op::Direct && !op.object->paintsConcurrently())
            return false;
    for (const Op &op : plan)
        if (op.kind == Op::Direct)
            op.object->readyForConcurrentPaint();
    const int rows = target->height();
    // Twice as many bands as threads evens out bands of unequal work.
    const int bands = std::min(threads * 2, rows / MIN_BAND_ROWS);
    if (bands <= 1)
        return false;
    // The painter's own rows are written by the bands' painters from here on.
    uchar *bits = const_cast<uchar *>(target->constBits());
    const qsizetype stride = target->bytesPerLine();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    parallelFor(bands, bands, [&](int band) {
        const int top = rows * band / bands;
        const int bottom = rows * (band + 1) / bands;
        // The whole target, clipped to the band's rows: every step is drawn
        // with the very transform one painter would use, pixel for pixel.
        QImage whole(bits, target->width(), rows, stride, target->format());
        QPainter bp(&whole);
        bp.setClipRect(QRect(0, top, target->width(), bottom - top));
        bp.setRenderHint(QPainter::Antialiasing, true);
        bp.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // The rows in the plan's own units.
        const QRectF rowsArea = QRectF(0, top, target->width(), bottom - top).translated(-offset);
        Replay replay(bp, offset);
        for (const Op &op : plan)
            if (op.bounds.intersects(rowsArea))
                replay(op);
    }, !copiesOnly);
    return true;
}

void rebuildAll(const std::vector<Rebuild> &rebuilds)
{
    std::vector<Rebuild> pooled;
    pooled.reserve(rebuilds.size());
    for (const Rebuild &r : rebuilds) {
        if (r.object->paintsConcurrently())
            pooled.push_back(r);
        else
            rebuildCache(r);
    }
    parallelFor(int(pooled.size()), threadLimit(), [&](int i) { rebuildCache(pooled[size_t(i)]); });
}

void prune(std::vector<Op> &plan)
{
    // From the top down, against the largest opaque areas met so far (a
    // frame has few: its page and the backgrounds of its groups).
    constexpr size_t KEPT_COVERS = 4;
    std::vector<QRect> covers;
    std::vector<bool> hidden(plan.size(), false);
    bool any = false;
    for (size_t i = plan.size(); i-- > 0;) {
        const Op &op = plan[i];
        if (op.kind == Op::Cached && RenderAccess::cache(*op.object).blank) {
            hidden[i] = any = true;
            continue;
        }
        const QRectF reach = op.clip.isNull() ? op.bounds : op.bounds.intersected(QRectF(op.clip));
        const bool covered = std::any_of(covers.begin(), covers.end(),
                                         [&](const QRect &c) { return QRectF(c).contains(reach); });
        if (covered || reach.isEmpty()) {
            hidden[i] = any = true;
            continue;
        }
        const QRect opaque = opaqueArea(op);
        if (opaque.isEmpty())
            continue;
        covers.push_back(opaque);
        std::sort(covers.begin(), covers.end(), [](const QRect &a, const QRect &b) {
            return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
        });
        if (covers.size() > KEPT_COVERS)
            covers.pop_back();
    }
    if (!any)
        return;
    size_t kept = 0;
    for (size_t i = 0; i < plan.size(); ++i)
        if (!hidden[i])
            plan[kept++] = std::move(plan[i]);
    plan.erase(plan.begin() + std::ptrdiff_t(kept), plan.end());
}

void replayAll(QPainter &painter, const std::vector<Op> &plan, QPoint offset, bool exact)
{
    const bool copiesOnly = std::all_of(plan.begin(), plan.end(), drawsExactlyInBands);
    double pixels = 0;
    if (exact && copiesOnly)
        for (const Op &op : plan)
            pixels += op.bounds.width() * op.bounds.height();
    const bool bandable = !exact || (copiesOnly && pixels >= MIN_LAYER_BAND_PIXELS);
    if (bandable && replayInBands(painter, plan, threadLimit(), offset, copiesOnly))
        return;
    const auto sequential = [&] {
        Replay replay(painter, offset);
        for (const Op &op : plan)
            replay(op);
    };
    // One painter still draws every step: off this thread where its device
    // and every step may be painted there, and enough of them are sampled to
    // repay waiting for a pool thread (a few large ones gain from the raster
    // engine's own hand-off instead).
    QPaintDevice *device = painter.device();
    const auto sampled = std::count_if(plan.begin(), plan.end(), [](const Op &op) { return !drawsExactlyInBands(op); });
    const bool movable = device && device->devType() == QInternal::Image && sampled >= MIN_BAND_OPS
        && std::all_of(plan.begin(), plan.end(),
                       [](const Op &op) { return op.kind != Op::Direct || op.object->paintsConcurrently(); });
    if (!movable) {
        sequential();
        return;
    }
    for (const Op &op : plan)
        if (op.kind == Op::Direct)
            op.object->readyForConcurrentPaint();
    onPoolThread(sequential);
}

} // namespace

void Renderer::setMaxThreads(int threads)
{
    g_maxThreads.store(std::max(0, threads), std::memory_order_relaxed);
}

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
        paintPlanned(painter, root, t, base, clip, true, painter.opacity() * root.effectiveAlpha(), true, false);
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

void Renderer::capture(QImage &target, DisplayObject &source, const QTransform &matrix)
{
    if (target.isNull())
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    paintPlanned(painter, source, matrix, matrix, QRectF(target.rect()), true, 1, false, true);
}

QImage Renderer::snapshot(DisplayObject &source, QSize size, QColor background, const QTransform &matrix, bool smoothing)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    draw(image, source, matrix, smoothing);
    return image;
}

} // namespace kestro
