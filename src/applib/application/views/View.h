#pragma once

#include "UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class Controller;
class Form;
class LoadingForm;
class Modal;
class TextField;

// Base of every screen, form, modal and tip. It builds its content once, when
// it is first added to a container, and disposes itself when it is taken out
// again. Around that it keeps a stack of forms that slide in from the right,
// puts modals on the root view, draws a header, shows a loading overlay after
// 25 ms, shows tips, hides and shows its children, takes snapshots and fades.
class View : public UIComponent, public IDisposable, public IViewable {
public:
    static constexpr int FORM_SLIDE_MS = 400;
    static constexpr int FORM_REMOVE_MS = 600;
    static constexpr int MODAL_IN_MS = 300;
    static constexpr int MODAL_OUT_DELAY_MS = 10;
    static constexpr int MODAL_OUT_MS = 350;
    static constexpr int MODAL_REMOVE_MS = 500;
    static constexpr int LOADING_DELAY_MS = 25;

    explicit View(Controller *controller);
    ~View() override;

    // The owner, or null once it is gone.
    Controller *controller() const;
    bool isConstructed() const { return _isConstructed; }

    void buildView() override {}
    virtual void updateView() {}
    // Drops the lifecycle watches and removes every child.
    void dispose() override;

    double viewWidth() const { return componentWidth(); }
    double viewHeight() const { return componentHeight(); }
    void setViewSize(double width, double height) { setSize(width, height); }

    // Status band (iOS 7 and later only).
    virtual void positionBanner();
    virtual void updateBannerColor(quint32 colour, double alpha = 1);
    virtual void goFullScreen();

    // Form stack.
    virtual std::shared_ptr<Form> findForm(const QString &id) const;
    virtual void sendFormToTop(const std::shared_ptr<Form> &form, bool detach = true);
    virtual void addForm(const std::shared_ptr<Form> &form, bool detach = true);
    virtual void removeForm(Form *form);
    virtual void clearViewStack();

    // Modals live on the root view, whichever view adds them.
    virtual void addModal(const std::shared_ptr<Form> &modal);
    virtual void removeModal(Form *modal);

    virtual void buildHeader(const QString &title);
    // Shows title in the header's label, its size brought down as far as it
    // takes to fit the label's width (a long name on a narrow screen), and
    // centres it in the bar.
    void setHeaderTitle(const QString &title);
    virtual void drawHeaderShadows();
    virtual void positionHeaderBanner();
    virtual void updateHeaderBannerColor(quint32 colour);

    virtual void showLoading(bool modal = true, double formAlpha = 0.95, quint32 spinnerColor = 0x00D10D);
    virtual void onLoadingClick();
    virtual void hideLoading();

    // A self-closing tip over the view; it never enters the stack.
    virtual void alert(const QString &message, bool modal = true, int delay = 1500);

    virtual void detach(const DisplayObject *keep = nullptr);
    virtual void attach();

    // A component named "Snapshot" at the source's y holding a picture of it
    // (its width by its height + 1, white where it draws nothing), cut to the
    // crop rectangle when one is given. Not added anywhere.
    virtual std::shared_ptr<UIComponent> createSnapshot(DisplayObject *source = nullptr,
                                                        std::optional<QRectF> crop = std::nullopt);

    virtual void fadeOutView(double interval = 0.15, double toAlpha = 0, std::function<void()> callback = {});
    virtual void fadeInView(double interval = 0.15, double toAlpha = 1, std::function<void()> callback = {});

    UIComponent *header() const { return _header.get(); }
    TextField *headerLabel() const { return _headerLabel.get(); }
    // The forms of the stack that still exist, oldest first.
    std::vector<std::shared_ptr<Form>> viewStack() const;
    // Entries ever pushed and not removed, gone ones included.
    int viewStackSize() const { return int(_viewStack.size()); }
    LoadingForm *loadingForm() const { return _loadingForm.get(); }

    bool disableAnimateOnInitialView = true;
    bool headerShadows = true;
    bool animate = true;
    quint32 backgroundColor;
    quint32 loadingColor;
    quint32 lightBorderColor;
    quint32 mediumBorderColor;
    quint32 darkBorderColor;
    quint32 themeColor;
    quint32 highlightColor;
    quint32 highlightLightColor;
    unsigned selectBorderSize;
    double selectAlpha;
    double titleTextSize;
    int barHeight;

protected:
    // The root view (the application controller's), else the topmost view above this one.
    View *rootView();
    std::shared_ptr<View> self() { return std::static_pointer_cast<View>(shared_from_this()); }

    std::shared_ptr<UIComponent> _header;
    std::shared_ptr<TextField> _headerLabel;
    bool _isConstructed = false;
    std::shared_ptr<LoadingForm> _loadingForm;
    Clock::TimerId _loadingInterval = 0;
    std::vector<std::weak_ptr<Form>> _viewStack;

private:
    Controller *_controller;
    Lifetime::Watch _controllerWatch;
    EventDispatcher::Token _addedToken = 0;
    EventDispatcher::Token _removedToken = 0;
    EventDispatcher::Token _loadingTapToken = 0;
};

} // namespace kestro
