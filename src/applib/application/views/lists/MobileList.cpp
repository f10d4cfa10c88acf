/*
 * Lays out one holder per row in a scrolling content area and pages, refreshes, culls and indexes
 * those rows. Rows enter through beginAppendData, called by setDataProvider and appendData, which
 * keeps _rows and _holders parallel so that one index serves both. Vertical scroll events drive
 * much of the rest: onVerticalScroll reports index changes, asks loadNext for pages ahead of need,
 * attaches pending rows and starts a refresh. A page requested through loadMethod is completed by
 * appendData or loadFailed. _isRefresh spans the time from refresh to that answer and changes how
 * loadNext, showLoading and appendData behave.
 */
#include "MobileList.h"

#include "applib/application/views/controls/LoadingTip.h"
#include "applib/application/views/itemrenderers/BaseItemRenderer.h"
#include "applib/common/IDisposable.h"
#include "applib/events/MobileListEvent.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/application/views/skins/InitialFadeScrollerSkin.h"
#include "applib/utilities/Helper.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestro {

MobileList::MobileList() : loadingColor(colourSetting("LoadingColor")), _rows(Value::list())
{
    _addedToken = addEventListener(QLatin1String(DisplayEvent::ADDED), [this](Event &event) {
        // Only the list's own addition counts, not that of a child; the flag keeps a second one
        // from setting the list up again.
        if (event.target() == this && !_creationComplete)
            onCreationComplete();
    });
    _removedToken = addEventListener(QLatin1String(DisplayEvent::REMOVED), [this](Event &event) {
        if (event.target() == this)
            dispose();
    });
    _panStartToken = addEventListener(TOUCH_START, [this](Event &) {
        if (_caching)
            cacheRenderers();
    });
    _panEndToken = addEventListener(TOUCH_END, [this](Event &) {
        if (_caching)
            uncacheRenderers();
    });
    _rowTapToken = content()->addEventListener(QLatin1String(MouseEvent::CLICK), [this](Event &e) { onRowTap(e); });
    setVerticalScrollEnabled(true);
    ScrollContainer::setClipContent(false);
    // The rows stay hidden until the list is created.
    content()->setVisible(false);
}

MobileList::~MobileList()
{
    // Both the timer and the tween call back into this list.
    Clock::instance().cancel(_scrollToEndTimer);
    if (_scrollAnimation)
        _scrollAnimation->stop();
}

void MobileList::onCreationComplete()
{
    setSkin(std::make_shared<InitialFadeScrollerSkin>());
    subscribeScroll();
    _creationComplete = true;
    Helper::sleep(SHOW_SCROLLER_MS, [this] { content()->setVisible(true); }, watch());
}

void MobileList::subscribeScroll()
{
    if (!_scrollToken)
        _scrollToken = addEventListener(VERTICAL_SCROLL, [this](Event &) { onVerticalScroll(); });
}

void MobileList::unsubscribeScroll()
{
    removeEventListener(_scrollToken);
    _scrollToken = 0;
}

void MobileList::dispose()
{
    removeEventListener(_addedToken);
    removeEventListener(_removedToken);
    removeEventListener(_panStartToken);
    removeEventListener(_panEndToken);
    unsubscribeScroll();
    content()->removeEventListener(_rowTapToken);
    _addedToken = _removedToken = _panStartToken = _panEndToken = _rowTapToken = 0;
    // The strip is shared and its listener captures this, so it is detached along with the others.
    if (_loadingTip)
        _loadingTip->removeEventListener(_stripRemovedToken);
    _stripRemovedToken = 0;
    Clock::instance().cancel(_scrollToEndTimer);
    stopScrolling();
    disposeRenderers();
}

void MobileList::disposeRenderers()
{
    // Only views that implement IDisposable are told; a holder without a view casts to null and is
    // skipped.
    for (const auto &holder : _holders)
        if (auto *disposable = dynamic_cast<IDisposable *>(holder->view().get()))
            disposable->dispose();
}

// Sizes and layout -------------------------------------------------------------

void MobileList::setWidth(double width)
{
    ScrollContainer::setWidth(width);
    layoutRows();
}

void MobileList::setHeight(double height)
{
    ScrollContainer::setHeight(height);
    // Row positions do not depend on the list's height, only which rows are in reach does.
    cullRows();
}

void MobileList::setLayout(Layout layout)
{
    _layout = layout;
    setHorizontalScrollEnabled(layout == Layout::Horizontal);
    setVerticalScrollEnabled(layout != Layout::Horizontal);
    layoutRows();
}

void MobileList::setGap(double gap)
{
    _gap = gap;
    layoutRows();
}

void MobileList::setInset(double left, double top)
{
    // NaN and infinity become 0, as does a negative inset, since they would spoil the positions
    // worked out in layoutRows.
    _insetLeft = std::isfinite(left) ? std::max(0.0, left) : 0;
    _insetTop = std::isfinite(top) ? std::max(0.0, top) : 0;
    layoutRows();
}

int MobileList::columns() const
{
    if (_layout != Layout::Tiled || itemWidth <= 0)
        return 1;
    // The added gap makes up for the one the last column does not need: width 320, inset 10, gap
    // 10 and itemWidth 100 give floor(320 / 110) = 2. The minimum of 1 matters to the index
    // searches, which use the result as their loop step.
    return std::max(1, int(std::floor((componentWidth() - _insetLeft + _gap) / (itemWidth + _gap))));
}

// Places the holders in order and sets the content size; it has to run after a change to widths,
// gaps, holder heights or the set of rows. Three vertical rows of 50 with gap 10 and no inset land
// at 0, 60 and 120, and the content is 180 - 10 = 170 high.
void MobileList::layoutRows()
{
    const double holderWidth = itemWidth > 0 ? itemWidth : componentWidth();
    double x = _insetLeft, y = _insetTop, rowHeight = 0;
    const int cols = columns();
    int column = 0;
    for (const auto &holder : _holders) {
        holder->setWidth(holderWidth);
        switch (_layout) {
        case Layout::Vertical:
            holder->setPosition(_insetLeft, y);
            y += holder->componentHeight() + _gap;
            break;
        case Layout::Horizontal:
            holder->setPosition(x, _insetTop);
            x += holderWidth + _gap;
            rowHeight = std::max(rowHeight, holder->componentHeight());
            break;
        case Layout::Tiled:
            holder->setPosition(_insetLeft + column * (holderWidth + _gap), y);
            rowHeight = std::max(rowHeight, holder->componentHeight());
            // A line of tiles is as high as its tallest holder, so y moves only when the line is
            // full.
            if (++column == cols) {
                column = 0;
                y += rowHeight + _gap;
                rowHeight = 0;
            }
            break;
        }
    }
    const bool any = !_holders.empty();
    switch (_layout) {
    case Layout::Vertical:
        setContentSize(componentWidth(), any ? y - _gap : 0);
        break;
    case Layout::Horizontal:
        setContentSize(any ? x - _gap : 0, any ? _insetTop + rowHeight : 0);
        break;
    case Layout::Tiled:
        // A non-zero column means an unfinished last line whose height is not yet in y; otherwise
        // y already holds a trailing gap to take off.
        setContentSize(componentWidth(), column ? y + rowHeight : (any ? y - _gap : 0));
        break;
    }
    cullRows();
}

void MobileList::setClipContent(bool on)
{
    _clipRows = on;
    clipRows();
}

void MobileList::cullRows()
{
    // Rows far outside the viewport are skipped by the painter; autoHide
    // keeps its own window of shown rows.
    if (!autoHide) {
        const bool horizontal = _layout == Layout::Horizontal;
        const double position = horizontal ? horizontalScrollPosition() : verticalScrollPosition();
        const double extent = horizontal ? componentWidth() : componentHeight();
        for (const auto &holder : _holders) {
            const double start = horizontal ? holder->x() : holder->y();
            const double size = horizontal ? holder->componentWidth() : holder->componentHeight();
            // Keeps one viewport of margin on both sides: at position 1000 in a list 800 high,
            // rows touching 200 to 2600 stay visible.
            holder->setVisible(start + size >= position - extent && start <= position + 2 * extent);
        }
    }
    clipRows();
}

void MobileList::clipRows()
{
    const double left = horizontalScrollPosition();
    const double top = verticalScrollPosition();
    const double right = left + componentWidth();
    const double bottom = top + componentHeight();
    // Clips are pooled: used counts those handed out in this pass, and a new one is made only when
    // the pool runs out.
    size_t used = 0;
    for (const auto &holder : _holders) {
        const bool shown = holder->visible() && holder->x() < right && holder->x() + holder->componentWidth() > left
                           && holder->y() < bottom && holder->y() + holder->componentHeight() > top;
        const bool crossing = holder->x() < left || holder->x() + holder->componentWidth() > right || holder->y() < top
                              || holder->y() + holder->componentHeight() > bottom;
        // Only a shown row that crosses an edge needs a mask; the rest give theirs back, so a row
        // scrolled fully inside is drawn without one.
        if (!_clipRows || !shown || !crossing) {
            if (holder->mask())
                holder->setMask(nullptr);
            continue;
        }
        if (used == _rowClips.size()) {
            auto clip = std::make_shared<Shape>();
            // A mask clips whatever its own visibility; hidden, it is never painted when idle.
            clip->setVisible(false);
            addChild(clip);
            _rowClips.push_back(clip);
        }
        const std::shared_ptr<Shape> &clip = _rowClips[used++];
        // At least 1 by 1, and redrawn only when the list has changed size.
        const QRectF viewport(0, 0, std::max(1.0, componentWidth()), std::max(1.0, componentHeight()));
        if (clip->graphics().bounds() != viewport) {
            clip->graphics().clear();
            clip->graphics().beginFill(0xFFFFFF, 1);
            clip->graphics().drawRect(viewport.x(), viewport.y(), viewport.width(), viewport.height());
            clip->graphics().endFill();
        }
        if (holder->mask() != clip)
            holder->setMask(clip);
    }
}

double MobileList::rowHeightAt(int index) const
{
    const BaseItemRenderer *holder = getItemRendererAt(index);
    return holder ? holder->rowHeight() : 0;
}

std::shared_ptr<BaseItemRenderer> MobileList::makeHolder() const
{
    // A factory that returns null falls back to the plain holder, so the caller never gets null.
    if (_holderFactory)
        if (auto holder = _holderFactory())
            return holder;
    return std::make_shared<BaseItemRenderer>();
}

// Rows -------------------------------------------------------------------------

void MobileList::setDataProvider(const Value &rows)
{
    removeAllRows();
    _rows = Value::list();
    // With this at 0, beginAppendData attaches the rows at once, even in an infinite list.
    _lastLoadLength = 0;
    beginAppendData(rows);
    // Rows set directly are not a page.
    --loadCount;
}

void MobileList::removeAllRows()
{
    // Must come first: hideLoading returns early once _rows is empty, and it finds the strip
    // through its holder.
    hideLoading();
    for (const auto &holder : _holders)
        content()->removeChild(holder.get());
    _holders.clear();
    _pending.clear();
    if (ValueList *list = _rows.listData())
        list->clear();
    _selectedIndex = -1;
    // Forces getHorizontalIndex to measure the next rows afresh.
    _itemWidth = 0;
    layoutRows();
}

void MobileList::setSelectedIndex(int index)
{
    _selectedIndex = index >= 0 && index < int(_holders.size()) ? index : -1;
}

Value MobileList::selectedItem() const
{
    return _selectedIndex >= 0 && _selectedIndex < _rows.size() ? _rows.at(_selectedIndex) : Value();
}

QString MobileList::itemToLabel(const Value &row) const
{
    if (labelFunction)
        return labelFunction(row);
    if (row.isRecord() && row.has(QStringLiteral("label")))
        return row.get(QStringLiteral("label")).toString();
    return row.isNullish() ? QString() : row.toString();
}

void MobileList::onRowTap(Event &event)
{
    auto *mouse = dynamic_cast<MouseEvent *>(&event);
    if (!mouse)
        return;
    // The holder is the tapped object's ancestor right under the content; the
    // loading strip lies in a holder without being its row.
    const DisplayObject *holder = nullptr;
    // A tap on content() itself ends the walk at once and leaves holder null.
    for (const DisplayObject *o = mouse->targetObject(); o && o != content(); o = o->parent()) {
        if (_loadingTip && o == _loadingTip.get())
            return;
        holder = o;
    }
    const auto found = std::find_if(_holders.begin(), _holders.end(),
                                    [holder](const std::shared_ptr<BaseItemRenderer> &h) { return h.get() == holder; });
    if (!holder || found == _holders.end())
        return;
    // A second tap on the selected row is reported too, with oldIndex equal to newIndex.
    MobileListEvent change(INDEX_CHANGE);
    change.oldIndex = _selectedIndex;
    change.newIndex = int(found - _holders.begin());
    _selectedIndex = change.newIndex;
    // Keeps the list alive if a listener drops its last owner during the dispatch.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    dispatchEvent(change);
}

BaseItemRenderer *MobileList::getItemRendererAt(int index) const
{
    if (index < 0 || index >= int(_holders.size()))
        return nullptr;
    return _holders[size_t(index)].get();
}

BaseItemRenderer *MobileList::getItemRenderer(const Value &row) const
{
    const int n = _rows.size();
    for (int i = 0; i < n; ++i) {
        const Value r = _rows.at(i);
        // References are compared by identity; among equal plain values the first match wins.
        if (row.isReference() ? r.identity() == row.identity() : r.strictEquals(row))
            return getItemRendererAt(i);
    }
    return nullptr;
}

void MobileList::appendData(const Value &rows)
{
    // While refreshing, the old rows stay until the new page is here and only then give way. The
    // delayed append holds its own Value for the page, and caching returns to the setting that
    // refresh saved.
    if (_isRefresh) {
        disposeRenderers();
        removeAllRows();
        _isRefresh = false;
        _caching = _wasCaching;
        const Value page = rows;
        Helper::sleep(REFRESH_APPEND_MS, [this, page] { beginAppendData(page); }, watch());
        return;
    }
    beginAppendData(rows);
}

void MobileList::beginAppendData(const Value &rows)
{
    // Anything but a list counts as an empty page: no rows are added, but the loading state is
    // still closed.
    const int n = rows.isList() ? rows.size() : 0;
    for (int i = 0; i < n; ++i) {
        const Value row = rows.at(i);
        _rows.push(row);
        auto holder = makeHolder();
        holder->setWidth(itemWidth > 0 ? itemWidth : componentWidth());
        // Later pages of an endless list wait until the user comes near them.
        const bool defer = _isInfinite && _lastLoadLength != 0;
        // Has to precede setData, which may attach the view straight away through display.
        holder->setDeferAttach(defer);
        _holders.push_back(holder);
        // Added before setData so that the holder's buildView can read its parent's width.
        content()->addChild(holder);
        holder->setData(row);
        if (defer)
            _pending.push_back(holder);
        else
            holder->attachView();
    }
    layoutRows();
    // The user is already waiting at the end, so the deferred rows are attached now: with
    // _showingLoading set, showPending calls addPending without delay.
    if (_isInfinite && _showingLoading && !_showingPending)
        showPending();
    ++loadCount;
    _preloading = false;
    hideLoading();
}

void MobileList::clearCache()
{
    const int n = _rows.size();
    for (int i = 0; i < n; ++i)
        Cache::Instance().removeItem(refreshCacheName, _rows.at(i).get(refreshContentName).toString());
}

// Paging -----------------------------------------------------------------------

void MobileList::loadNext(bool force, bool background)
{
    if (!background)
        hideLoading();
    const unsigned rows = unsigned(_rows.size());
    // If 40 rows were there at the last request and 40 are there now, no further page is
    // requested. An empty list that was never loaded also matches, at 0; a refresh gets past the
    // test.
    if (rows == _lastLoadLength && !_isRefresh) {
        // The last page added nothing: the data has ended.
        if (background)
            _preloading = false;
        return;
    }
    // Kept for loadFailed, which puts it back so that a retry is not taken for the end of the
    // data.
    _previousLoadLength = _lastLoadLength;
    // During a refresh this stays at the 0 that refresh gave it, which lets the new first page
    // attach without deferral.
    if (!_isRefresh)
        _lastLoadLength = rows;
    if (!background || _isRefresh) {
        // Showing the strip changes the layout and the scroll position, so scroll handling pauses
        // until RESUBSCRIBE_MS has passed.
        unsubscribeScroll();
        if (displayLoading && rows > 0 && !background)
            showLoading();
    }
    // Only the call with the argument: calling again without it would ask the
    // owner for the same page twice.
    if (loadMethod) {
        // A throwing loader is logged and handled as a failed page, so that the strip and the
        // _preloading flag do not linger.
        try {
            loadMethod(force);
        } catch (const std::exception &e) {
            Logger::Instance().log(QStringLiteral("MobileList: the page loader failed: ") + QString::fromUtf8(e.what()),
                                   Logger::ERROR);
            loadFailed();
        }
    }
    Helper::sleep(RESUBSCRIBE_MS, [this] { subscribeScroll(); }, watch());
}

void MobileList::loadFailed()
{
    if (_isRefresh) {
        _isRefresh = false;
        _caching = _wasCaching;
    }
    _preloading = false;
    _showingLoading = false;
    _lastLoadLength = _previousLoadLength;
    hideLoading();
}

// Starts over from the first page while the old rows stay on screen. _isRefresh has to be set
// before loadNext, and the cached entries are removed while _rows still names them. Caching is off
// until appendData or loadFailed restores it.
void MobileList::refresh()
{
    _isRefresh = true;
    if (!refreshCacheName.isEmpty() && !refreshContentName.isEmpty())
        clearCache();
    _wasCaching = _caching;
    _caching = false;
    uncacheRenderers();
    _showingLoading = _showingPending = _preloading = false;
    _lastLoadLength = 0;
    // The deferred holders remain in _holders and go with the other old rows.
    _pending.clear();
    loadCount = 0;
    loadNext(true, false);
}

// Attaches the deferred rows, at once when the loading strip was already asked for and otherwise
// after PENDING_MS. _showingPending stops onVerticalScroll from scheduling this twice.
void MobileList::showPending()
{
    if (_showingLoading) {
        addPending();
        return;
    }
    _showingPending = true;
    Helper::sleep(PENDING_MS, [this] { addPending(); }, watch());
}

void MobileList::addPending()
{
    // The strip's height must be off its holder before heights are taken from the views.
    hideLoading();
    for (const auto &holder : _pending) {
        holder->setDeferAttach(false);
        holder->attachView();
        holder->setHeight(holder->rowHeight());
    }
    _pending.clear();
    _preloading = _showingLoading = _showingPending = false;
    layoutRows();
}

// The strip --------------------------------------------------------------------

BaseItemRenderer *MobileList::loadingHolder() const
{
    if (!_loadingTip)
        return nullptr;
    return dynamic_cast<BaseItemRenderer *>(static_cast<DisplayObject *>(_loadingTip->parent()));
}

// Hangs the strip inside a row's holder rather than adding a row, so indexes keep matching _rows.
// A refresh puts it above the first row's view; a page load puts it below the last row already
// attached.
void MobileList::showLoading()
{
    // Takes out an earlier strip first; otherwise its height would be added to a holder twice.
    hideLoading();
    if (_rows.size() == 0)
        return;
    if (!_loadingTip) {
        _loadingTip = std::make_shared<LoadingTip>();
        _loadingTip->setName(QStringLiteral("Loading"));
        _stripRemovedToken = _loadingTip->addEventListener(QLatin1String(DisplayEvent::REMOVED_FROM_STAGE), [this](Event &) {
            // hideLoading sets this flag around its own removal; a removal from elsewhere needs
            // the clean-up below, which is put off for a moment.
            if (_removingStrip)
                return;
            // Its row went away under it.
            _loadingTip->removeEventListener(_stripRemovedToken);
            _stripRemovedToken = 0;
            Helper::sleep(1, [this] { hideLoading(); }, watch());
        });
    }
    _loadingTip->setSize(componentWidth(), Configuration::applySize(100));
    _loadingTip->loadingColor = loadingColor;

    BaseItemRenderer *target = nullptr;
    if (_isRefresh) {
        target = getItemRendererAt(0);
        if (!target)
            return;
        _loadingTip->setY(0);
        _loadingTip->label = QStringLiteral("Refreshing...");
    } else {
        // Deferred rows are not attached yet, so the search runs backwards to the last one that is
        // and has a height.
        for (int i = _rows.size() - 1; i >= 0; --i) {
            BaseItemRenderer *holder = getItemRendererAt(i);
            if (!holder)
                return;
            if (holder->isAttached() && holder->rowHeight() > 0) {
                target = holder;
                break;
            }
        }
        if (!target)
            target = getItemRendererAt(0);
        if (!target)
            return;
        _loadingTip->setY(target->componentHeight());
        _loadingTip->label = QStringLiteral("Loading...");
    }
    _loadingTip->buildView();
    const double stripHeight = _loadingTip->componentHeight();
    // hideLoading takes the same amount off again: a holder of 120 with a strip of 60 is 180 until
    // then.
    target->setHeight(target->componentHeight() + stripHeight);
    // Makes room above the view; hideLoading moves it back to 0.
    if (_isRefresh)
        if (DisplayObject *first = target->getChildAt(0))
            first->setY(first->y() + stripHeight);
    if (_loadingTip->parent() != target)
        target->addChild(_loadingTip);
    layoutRows();
    if (!_isRefresh) {
        // Scrolling is locked while the list moves to the strip, and the position is set again
        // after STRIP_SETTLE_MS. With a target at 1000 that is 160 high including its strip of 60,
        // and a list 500 high, the position is 1000 + 160 - 500 + 20 = 680.
        setVerticalScrollEnabled(false);
        const double position = target->y() + target->componentHeight() - componentHeight() + stripHeight / 3;
        setVerticalScrollPosition(position);
        Helper::sleep(
            STRIP_SETTLE_MS,
            [this, position] {
                setVerticalScrollPosition(position);
                setVerticalScrollEnabled(_layout != Layout::Horizontal);
            },
            watch());
    }
}

void MobileList::hideLoading()
{
    if (_rows.size() == 0)
        return;
    BaseItemRenderer *holder = loadingHolder();
    if (!holder)
        return;
    const double stripHeight = _loadingTip->componentHeight();
    if (holder->componentHeight() > 0)
        holder->setHeight(std::max(0.0, holder->componentHeight() - stripHeight));
    _removingStrip = true;
    holder->removeChild(_loadingTip.get());
    _removingStrip = false;
    if (DisplayObject *first = holder->getChildAt(0))
        first->setY(0);
    layoutRows();
}

// Scrolling --------------------------------------------------------------------

void MobileList::scrollPositionChanged(bool vertical)
{
    // Vertical moves update the autoHide window in onVerticalScroll, so only horizontal ones do it
    // here.
    cullRows();
    if (!vertical && autoHide)
        updateItemRendersAtPosition();
}

void MobileList::onVerticalScroll()
{
    // Scrolling is held by putting back the position that disableScrolling stored.
    if (_disableScrolling) {
        setVerticalScrollPosition(_scrollPosition);
        return;
    }
    if (autoHide)
        updateItemRendersAtPosition();
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    // Announces the coming row ahead of the change; _index itself moves only with CHANGE_INDEX
    // below.
    const int pre = getPreVerticalIndex();
    if (pre != _index) {
        MobileListEvent event(MobileListEvent::CHANGING_INDEX);
        event.oldIndex = _index;
        event.newIndex = pre;
        dispatchEvent(event);
    }
    const int index = getVerticalIndex();
    if (index != _index) {
        MobileListEvent event(MobileListEvent::CHANGE_INDEX);
        event.oldIndex = _index;
        event.newIndex = index;
        _index = index;
        dispatchEvent(event);
    }
    const double position = verticalScrollPosition();
    const int rows = _rows.size();
    if (_isInfinite && rows > 0 && !_preloading) {
        // Asks for the next page well before the end: with loadCount 2 and perLoad 20 the
        // threshold is 40 - 10 = 30, so index 9 is enough. _preloading is set before the call to
        // keep further scroll events from asking again.
        const double threshold = double(loadCount) * perLoad - double(perLoad) / 2;
        if ((index + 1) + perLoad >= threshold && position > 0) {
            _preloading = true;
            loadNext(false, true);
        }
    }
    // True within a tenth of a viewport of the end: content 2000 and height 500 give 1450, where
    // the end is at 1500. Rows that have arrived are attached; if the page is still on its way,
    // _showingLoading tells beginAppendData to show it on arrival.
    if (_isInfinite && position > contentHeight() - 1.1 * componentHeight()) {
        if (!_pending.empty() && !_showingPending) {
            showPending();
            if (displayLoading) {
                _showingLoading = false;
                showLoading();
            }
        } else if (_preloading && _pending.empty() && displayLoading && !_showingLoading) {
            _showingLoading = true;
            showLoading();
        }
    }
    // Pulled down past the top by more than a quarter of the list's height.
    if (_canRefresh && position < 0 && std::abs(position) > componentHeight() / 4)
        refresh();
}

// Finds the row at the top edge by adding up heights, stepping over whole lines of tiles and
// counting just the first tile of each. The border lies in the middle of the gap: with rows of 100
// and gap 10, position 114 still gives 0 and 115 gives 1. Past the last border it returns the last
// row.
int MobileList::getVerticalIndex() const
{
    const int n = _rows.size();
    const double position = verticalScrollPosition();
    if (n == 0 || position <= 0)
        return 0;
    const int step = columns();
    const double gap = _layout == Layout::Vertical ? _gap : 0;
    double top = 0;
    for (int i = 0; i < n; i += step) {
        if (top + gap / 2 > position)
            return i == 0 ? 0 : i - step;
        top += rowHeightAt(i) + gap;
    }
    return n - 1;
}

// Works like getVerticalIndex but moves each row's range up by PRE_INDEX_LEAD, so a row is named
// that much before it reaches the top; -1 stands for a position still within the lead.
int MobileList::getPreVerticalIndex() const
{
    const int n = _rows.size();
    if (n == 0)
        return 0;
    const double position = verticalScrollPosition();
    if (position <= PRE_INDEX_LEAD)
        return -1;
    const int step = columns();
    const double gap = _layout == Layout::Vertical ? _gap : 0;
    double top = 0;
    for (int i = 0; i < n; i += step) {
        const double height = rowHeightAt(i);
        const double from = top - PRE_INDEX_LEAD;
        const double to = from + height + gap;
        // Half open, so that a position exactly between two rows belongs to the
        // lower one instead of falling through to the last row.
        if (position >= from && position < to)
            return i;
        top += height + gap;
    }
    return n - 1;
}

int MobileList::getHorizontalIndex()
{
    const int n = _rows.size();
    if (_layout != Layout::Horizontal || n == 0)
        return 0;
    // layoutRows gives the holders one common width, so a single one is measured and the result
    // kept until removeAllRows clears it.
    if (_itemWidth <= 0)
        if (BaseItemRenderer *last = getItemRendererAt(n - 1))
            _itemWidth = last->componentWidth();
    const double w = _itemWidth;
    if (w + _gap <= 0)
        return 0;
    // Picks the nearest item: width 100 without a gap gives ceil(1.7) - 1 = 1 at position 120 and
    // ceil(0.9) - 1 = 0 at 40.
    return int(std::ceil((horizontalScrollPosition() + w / 2) / (w + _gap))) - 1;
}

int MobileList::getIndex()
{
    return _layout == Layout::Vertical ? getVerticalIndex() : getHorizontalIndex();
}

double MobileList::getPositionOfIndex(int index) const
{
    const int n = _rows.size();
    if (n == 0 || _layout != Layout::Vertical)
        return 0;
    double position = 0;
    // Two rows of 100 with gap 10 add up to 220 for index 2; an index past the end is capped at
    // the row count.
    for (int i = 0; i < std::min(index, n); ++i)
        position += rowHeightAt(i) + _gap;
    return position + 25;
}

void MobileList::scrollToTop()
{
    setVerticalScrollPosition(0);
}

void MobileList::scrollToPosition(double position, int duration)
{
    // Two running tweens would fight over the position.
    stopScrolling();
    _scrollAnimation = Tween::create([this] { return verticalScrollPosition(); },
                                     [this](double v) { setVerticalScrollPosition(v); }, position, duration,
                                     Easing::standard(), watch());
    _scrollAnimation->start();
}

void MobileList::scrollToIndex(int index, int duration)
{
    if (index < 0 || index >= _rows.size())
        return;
    if (duration <= 0) {
        // Just into view.
        const BaseItemRenderer *holder = getItemRendererAt(index);
        const double top = holder->y();
        const double bottom = top + holder->componentHeight();
        // Moves no further than needed: a row above the view is aligned to the top, one below it
        // to the bottom, and a fully visible one stays put.
        if (top < verticalScrollPosition())
            setVerticalScrollPosition(top);
        else if (bottom > verticalScrollPosition() + componentHeight())
            setVerticalScrollPosition(bottom - componentHeight());
        return;
    }
    scrollToPosition(getPositionOfIndex(index) + 15, duration);
}

void MobileList::stopScrolling()
{
    if (_scrollAnimation)
        _scrollAnimation->stop();
}

void MobileList::disableScrolling()
{
    _disableScrolling = true;
    _scrollPosition = verticalScrollPosition();
}

void MobileList::enableScrolling()
{
    _disableScrolling = false;
}

void MobileList::scrollToEnd(int delay)
{
    layoutRows();
    Clock::instance().cancel(_scrollToEndTimer);
    const bool wasInfinite = _isInfinite;
    // Keeps the jump to the end from requesting pages in onVerticalScroll; done puts the saved
    // setting back.
    _isInfinite = false;
    const int interval = delay > 0 ? delay : 10;
    // Held by pointer because the timer's lambda is not mutable yet has to carry the step from
    // tick to tick: 25, 27, 29 and so on.
    auto step = std::make_shared<double>(25);
    auto done = [this, wasInfinite] {
        // The timer repeats, so it has to be cancelled once the end is reached.
        Clock::instance().cancel(_scrollToEndTimer);
        _scrollToEndTimer = 0;
        if (_layout == Layout::Vertical) {
            if (contentHeight() - componentHeight() > 0)
                setVerticalScrollPosition(contentHeight() - componentHeight());
        } else if (contentWidth() - componentWidth() > 0) {
            setHorizontalScrollPosition(contentWidth() - componentWidth());
        }
        _isInfinite = wasInfinite;
        setVisible(true);
    };
    _scrollToEndTimer = Clock::instance().start(
        interval, true,
        [this, delay, step, done] {
            if (_layout == Layout::Vertical) {
                if (verticalScrollPosition() > contentHeight() - componentHeight())
                    done();
                else
                    setVerticalScrollPosition(contentHeight());
                return;
            }
            const double end = contentWidth() - componentWidth();
            if (horizontalScrollPosition() >= end) {
                done();
                return;
            }
            if (delay > 10) {
                setHorizontalScrollPosition(std::min(end, horizontalScrollPosition() + *step));
                *step += 2;
            } else {
                setHorizontalScrollPosition(end);
            }
        },
        watch());
}

void MobileList::updateItemRendersAtPosition()
{
    const int current = getIndex();
    for (int i = 0; i < int(_holders.size()); ++i) {
        // With row 10 current, rows 9 to 16 are shown and the others hidden.
        const bool near = i >= current - 1 && i <= current + 6;
        _holders[size_t(i)]->setVisible(near);
        if (near)
            _holders[size_t(i)]->showing();
        else
            _holders[size_t(i)]->hiding();
    }
}

void MobileList::cacheRenderers()
{
    for (const auto &holder : _holders)
        holder->cacheView();
}

void MobileList::uncacheRenderers()
{
    for (const auto &holder : _holders)
        holder->unCacheView();
}

void MobileList::setCaching(bool on)
{
    // If caching is turned off in the middle of a pan, the TOUCH_END handler no longer brings the
    // views back, so it is done here.
    _caching = on;
    if (!on)
        uncacheRenderers();
}

} // namespace kestro
