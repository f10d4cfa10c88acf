#pragma once

#include "ScrollContainer.h"
#include "applib/common/IDisposable.h"
#include "platform/Clock.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class BaseItemRenderer;
class LoadingTip;
class Shape;
class Tween;

// The app's touch list of row objects, each shown by the view its `view` field
// names. For an endless list it asks its owner for the next page before the
// user reaches the end, holds later pages back until the user gets near them
// and shows a "Loading..." strip under the last row meanwhile; a pull down by
// more than a quarter of its height reloads it from the first page under a
// "Refreshing..." strip. It reports the row at its reading position with
// MobileListEvent while it scrolls.
class MobileList : public ScrollContainer, public IDisposable {
public:
    enum class Layout { Vertical, Tiled, Horizontal };
    using HolderFactory = std::function<std::shared_ptr<BaseItemRenderer>()>;

    static constexpr int REFRESH_APPEND_MS = 1;
    static constexpr int STRIP_SETTLE_MS = 10;
    static constexpr int SHOW_SCROLLER_MS = 100;
    static constexpr int PENDING_MS = 400;
    static constexpr int RESUBSCRIBE_MS = 2000;
    static constexpr double PRE_INDEX_LEAD = 40;

    MobileList();
    ~MobileList() override;

    // Owner-facing operations.
    void appendData(const Value &rows);
    void refresh();
    // A page the loader could not fetch: the list may ask for it again later.
    void loadFailed();
    void clearCache();
    void showLoading();
    void hideLoading();
    BaseItemRenderer *getItemRenderer(const Value &row) const;
    BaseItemRenderer *getItemRendererAt(int index) const;
    int getIndex();
    int getVerticalIndex() const;
    int getPreVerticalIndex() const;
    int getHorizontalIndex();
    double getPositionOfIndex(int index) const;
    void scrollToTop();
    void scrollToEnd(int delay = 0);
    void scrollToPosition(double position, int duration = 500);
    void scrollToIndex(int index, int duration = 500);
    void stopScrolling();
    void disableScrolling();
    void enableScrolling();
    void updateItemRendersAtPosition();
    void cacheRenderers();
    void uncacheRenderers();
    bool caching() const { return _caching; }
    void setCaching(bool on);
    void dispose() override;

    // The rows (a shared list), and replacing them all.
    const Value &dataProvider() const { return _rows; }
    void setDataProvider(const Value &rows);
    void removeAllRows();
    int rowCount() const { return _rows.size(); }

    // The row the user tapped last, -1 for none. A tap on a row (a press and
    // release on it without a drag) selects it and sends INDEX_CHANGE, a
    // MobileListEvent with the old and the new index; setting it in code
    // sends nothing. Removing the rows clears it.
    static inline const QString INDEX_CHANGE = QStringLiteral("change");
    int selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(int index);
    // The selected row object, or undefined.
    Value selectedItem() const;
    // A row's label: labelFunction's answer when one is set, else the row's
    // "label" field, else the row itself as text.
    std::function<QString(const Value &row)> labelFunction;
    QString itemToLabel(const Value &row) const;
    // Owners say whether cells may be recycled; every row keeps its own cell
    // here (the rows out of sight are culled from painting), so either lays out alike.
    bool useVirtualLayout = true;

    bool isInfinite() const { return _isInfinite; }
    void setIsInfinite(bool on) { _isInfinite = on; }
    bool canRefresh() const { return _canRefresh; }
    void setCanRefresh(bool on) { _canRefresh = on; }
    bool isRefresh() const { return _isRefresh; }
    bool isPreloading() const { return _preloading; }
    bool creationComplete() const { return _creationComplete; }
    int pendingCount() const { return int(_pending.size()); }
    LoadingTip *loadingTip() const { return _loadingTip.get(); }
    // The holder the strip sits in, or null.
    BaseItemRenderer *loadingHolder() const;

    Layout layout() const { return _layout; }
    void setLayout(Layout layout);
    double gap() const { return _gap; }
    void setGap(double gap);
    // Room left of and above the rows inside the scrolled content.
    double insetLeft() const { return _insetLeft; }
    double insetTop() const { return _insetTop; }
    void setInset(double left, double top);
    // Width of a holder: the list's own when 0 (tiles and horizontal rows set theirs).
    double itemWidth = 0;
    void setItemRenderer(HolderFactory factory) { _holderFactory = std::move(factory); }
    // Lays the holders out again after their sizes changed.
    void layoutRows();

    void setWidth(double width) override;
    void setHeight(double height) override;
    // Rows are clipped one by one, only those crossing the list's edges: far
    // cheaper to paint than clipping all the content at every scroll step.
    bool clipContent() const override { return _clipRows; }
    void setClipContent(bool on) override;

    bool autoHide = false;
    std::function<void(bool force)> loadMethod;
    int loadCount = 0;
    QString refreshCacheName;
    QString refreshContentName;
    int perLoad = 5;
    bool displayLoading = true;
    quint32 loadingColor;

protected:
    void scrollPositionChanged(bool vertical) override;

private:
    void onCreationComplete();
    void onRowTap(Event &event);
    void onVerticalScroll();
    void beginAppendData(const Value &rows);
    void loadNext(bool force = false, bool background = false);
    void showPending();
    void addPending();
    void disposeRenderers();
    void subscribeScroll();
    void unsubscribeScroll();
    void cullRows();
    void clipRows();
    int columns() const;
    double rowHeightAt(int index) const;
    std::shared_ptr<BaseItemRenderer> makeHolder() const;

    bool _caching = false;
    bool _wasCaching = false;
    std::shared_ptr<LoadingTip> _loadingTip;
    bool _isInfinite = false;
    bool _canRefresh = true;
    bool _showingLoading = false;
    bool _showingPending = false;
    double _itemWidth = 0;
    bool _preloading = false;
    bool _isRefresh = false;
    unsigned _lastLoadLength = 0;
    unsigned _previousLoadLength = 0;
    int _index = 0;
    bool _disableScrolling = false;
    double _scrollPosition = 0;
    std::shared_ptr<Tween> _scrollAnimation;
    bool _creationComplete = false;
    std::vector<std::shared_ptr<BaseItemRenderer>> _pending;

    Value _rows;
    int _selectedIndex = -1;
    std::vector<std::shared_ptr<BaseItemRenderer>> _holders;
    HolderFactory _holderFactory;
    Layout _layout = Layout::Vertical;
    double _gap = 0;
    double _insetLeft = 0;
    double _insetTop = 0;
    bool _removingStrip = false;
    bool _clipRows = true;
    std::vector<std::shared_ptr<Shape>> _rowClips;
    Clock::TimerId _scrollToEndTimer = 0;
    EventDispatcher::Token _addedToken = 0;
    EventDispatcher::Token _removedToken = 0;
    EventDispatcher::Token _panStartToken = 0;
    EventDispatcher::Token _panEndToken = 0;
    EventDispatcher::Token _scrollToken = 0;
    EventDispatcher::Token _stripRemovedToken = 0;
    EventDispatcher::Token _rowTapToken = 0;
};

} // namespace kestro
