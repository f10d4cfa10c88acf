/*
 * Turns one row object into a view and swaps that view for a bitmap on request. setData stores the
 * row and calls buildView, which gets the view from RowViewRegistry; display then attaches it
 * unless attachment is deferred. cacheView hides the attached view behind the picture and
 * unCacheView brings it back, so the view's visibility tells the other methods which of the two is
 * showing.
 */
#include "BaseItemRenderer.h"

#include "RowViewRegistry.h"
#include "applib/common/ICacheable.h"
#include "applib/common/IViewable.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"

namespace kestro {

namespace {
double heightOf(const DisplayObject &object)
{
    if (auto *component = dynamic_cast<const UIComponent *>(&object))
        if (component->componentHeight() > 0)
            return component->componentHeight();
    return object.height();
}

bool sameRow(const Value &a, const Value &b)
{
    // References match by identity, so a different object with equal fields still rebuilds the
    // view.
    if (a.isReference() || b.isReference())
        return a.identity() == b.identity();
    return a.strictEquals(b);
}
} // namespace

BaseItemRenderer::BaseItemRenderer() = default;

BaseItemRenderer::~BaseItemRenderer()
{
    // The view is shared through view() and may outlive this holder, while its listener captures
    // this.
    if (_view)
        _view->removeEventListener(_completeToken);
}

void BaseItemRenderer::setData(const Value &row)
{
    if (row.isNullish() || sameRow(row, _value))
        return;
    _value = row;
    buildView();
}

bool BaseItemRenderer::isAttached() const
{
    return _view && _view->parent() == this;
}

double BaseItemRenderer::rowHeight() const
{
    return _view ? heightOf(*_view) : componentHeight();
}

void BaseItemRenderer::buildView()
{
    if (_view)
        _view->removeEventListener(_completeToken);
    _completeToken = 0;
    removeChildren();
    _cached.reset();
    _cachedBitmap.reset();
    _view.reset();
    if (auto *p = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(parent())))
        setWidth(p->componentWidth());
    const QString className = _value.get(QStringLiteral("view")).toString();
    _view = RowViewRegistry::create(className, _value);
    if (!_view) {
        // A row naming a view nobody registered stays empty rather than taking the list down.
        Logger::Instance().log(QStringLiteral("BaseItemRenderer: no row view is known as \"") + className
                                   + QStringLiteral("\""),
                               Logger::ERROR);
        return;
    }
    ++_viewsMade;
    _view->setWidth(componentWidth());
    // Centres a narrower view: 300 wide here and 200 there gives x = 50.
    _view->setX((componentWidth() - _view->componentWidth()) / 2);
    if (dynamic_cast<ICacheable *>(_view.get()))
        _completeToken = _view->addEventListener(QLatin1String(DisplayEvent::COMPLETE), [this](Event &) { onComplete(); });
    display();
}

void BaseItemRenderer::display()
{
    if (!_deferAttach)
        attachView();
}

void BaseItemRenderer::attachView()
{
    if (!_view || isAttached())
        return;
    if (auto *viewable = dynamic_cast<IViewable *>(_view.get()))
        viewable->buildView();
    // Index 0 keeps the view under the cache holder and the loading strip, and lets MobileList
    // find it with getChildAt(0).
    addChildAt(_view, 0);
    setHeight(heightOf(*_view));
}

void BaseItemRenderer::cacheView()
{
    if (!isAttached() || !_canCache)
        return;
    if (!_cached) {
        _cached = std::make_shared<UIComponent>();
        _cached->setName(QStringLiteral("cache"));
        addChild(_cached);
    }
    if (componentHeight() <= 0)
        return;
    auto *cacheable = dynamic_cast<ICacheable *>(_view.get());
    if (!cacheable || !cacheable->canCache())
        return;
    // The old picture must go first, since drawCache renders this whole holder; for the same
    // reason the view is hidden only afterwards.
    _cached->removeChildren();
    if (!_cachedBitmap || _forceRefresh || cacheable->refreshCache()) {
        drawCache();
        cacheable->refreshedCache();
    }
    _cached->addChildAt(_cachedBitmap, 0);
    _view->setVisible(false);
}

void BaseItemRenderer::drawCache()
{
    _cachedBitmap = std::make_shared<Bitmap>(Helper::renderComponentAsBitmap(*this));
    _forceRefresh = false;
}

void BaseItemRenderer::unCacheView()
{
    if (_view)
        _view->setVisible(true);
    if (_cached)
        _cached->removeChildren();
}

void BaseItemRenderer::stopCaching()
{
    if (_view && !_view->visible())
        unCacheView();
    _canCache = false;
}

void BaseItemRenderer::startCaching()
{
    _canCache = true;
}

void BaseItemRenderer::onComplete()
{
    if (!_view)
        return;
    if (_view->visible()) {
        // The live view is showing, so the picture is only marked stale and redrawn at the next
        // cacheView.
        _forceRefresh = true;
        return;
    }
    // The picture is showing: the view has to be visible again to be drawn.
    unCacheView();
    drawCache();
    cacheView();
}

void BaseItemRenderer::showing()
{
    // A null view casts to null, so an empty holder ignores the call.
    if (auto *cacheable = dynamic_cast<ICacheable *>(_view.get()))
        cacheable->showing();
}

void BaseItemRenderer::hiding()
{
    if (auto *cacheable = dynamic_cast<ICacheable *>(_view.get()))
        cacheable->hiding();
}

} // namespace kestro
