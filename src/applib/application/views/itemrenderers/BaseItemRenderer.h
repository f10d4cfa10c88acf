#pragma once

#include "applib/application/views/UIComponent.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <memory>

namespace kestro {

class Bitmap;

// The list's holder of one row: given a row object, it makes the view that the
// row's `view` field names (with the row object itself as its only argument),
// builds it and shows it. A view that can be cached is swapped for a picture
// of itself while the list pans.
class BaseItemRenderer : public UIComponent {
public:
    BaseItemRenderer();
    ~BaseItemRenderer() override;

    // A new row object (not none, not the one held) rebuilds the holder.
    // Holders that draw their row themselves (a tile) take the row over.
    virtual void setData(const Value &row);
    virtual const Value &data() const { return _value; }
    const std::shared_ptr<UIComponent> &view() const { return _view; }

    virtual void buildView();
    // Builds and adds the view, once.
    void attachView();
    bool isAttached() const;
    // When set, a new row's view is made but waits for attachView (the list's
    // later pages wait until the user scrolls near them).
    void setDeferAttach(bool defer) { _deferAttach = defer; }
    bool deferAttach() const { return _deferAttach; }

    void stopCaching();
    void startCaching();
    void cacheView();
    void unCacheView();
    virtual void display();
    void showing();
    void hiding();

    // The height of the row's view (the holder's own when it has none).
    double rowHeight() const;
    UIComponent *cacheHolder() const { return _cached.get(); }
    const std::shared_ptr<Bitmap> &cachedBitmap() const { return _cachedBitmap; }
    // How often a view was made, for tests of the once-per-row rule.
    int viewsMade() const { return _viewsMade; }

private:
    void onComplete();
    void drawCache();

    bool _canCache = true;
    Value _value;
    std::shared_ptr<UIComponent> _view;
    std::shared_ptr<UIComponent> _cached;
    std::shared_ptr<Bitmap> _cachedBitmap;
    bool _forceRefresh = false;
    bool _deferAttach = false;
    int _viewsMade = 0;
    EventDispatcher::Token _completeToken = 0;
};

} // namespace kestro
