/*
 * Gives screens their shared behaviour: a stack of sliding forms, modals, a header, a loading
 * overlay, snapshots and fades. A view builds itself once, when it is first added to a parent, and
 * disposes of itself when it is removed. The form stack holds weak references, so it never keeps a
 * form alive, and code that walks it has to expect expired entries. Delayed steps run from timers
 * and tweens that also hold their objects weakly and check them again when they fire. Colours and
 * measures are read from the configuration in the constructor, so the settings must be loaded
 * before a view is made.
 */
#include "View.h"

#include "Fonts.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/views/forms/Form.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/forms/LoadingForm.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/TextField.h"
#include "platform/tween/DisplayTween.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestro {

namespace {

double numberSetting(const char *name)
{
    const double n = Configuration::Instance().getProperty(QLatin1String(name)).toNumber();
    // NaN must not get through, since the constructor converts one of these numbers to unsigned,
    // which C++ leaves undefined for NaN.
    return std::isnan(n) ? 0 : n;
}

// Forms slide through their own horizontal setter, which a form may override.
void slideAcross(const std::shared_ptr<Form> &form, double to)
{
    // Held weakly so that a running slide does not keep the form alive; once it is gone the getter
    // answers 0 and the setter does nothing.
    const std::weak_ptr<Form> weak = form;
    auto tween = Tween::create(
        [weak] {
            const auto f = weak.lock();
            return f ? f->x() : 0.0;
        },
        [weak](double x) {
            if (const auto f = weak.lock())
                f->setX(x);
        },
        to, View::FORM_SLIDE_MS, Easing::standard(), form->watch());
    tween->start();
}

bool iOS7OrLater()
{
    const Configuration &config = Configuration::Instance();
    return config.isIOS() && config.osVersion().toInt() >= 7;
}

} // namespace

View::View(Controller *controller)
    : backgroundColor(colourSetting("BackgroundColor")), loadingColor(colourSetting("LoadingColor")),
      lightBorderColor(colourSetting("LightBorderColor")), mediumBorderColor(colourSetting("MediumBorderColor")),
      darkBorderColor(colourSetting("DarkBorderColor")), themeColor(colourSetting("ThemeColor")),
      highlightColor(colourSetting("HighlightColor")), highlightLightColor(colourSetting("HighlightLightColor")),
      selectBorderSize(unsigned(numberSetting("SelectBorderSize"))), selectAlpha(numberSetting("SelectAlpha")),
      titleTextSize(numberSetting("TitleTextSize")), barHeight(int(Configuration::Instance().navBarHeight())),
      _controller(controller), _controllerWatch(controller ? controller->watch() : Lifetime::Watch())
{
    _addedToken = addEventListener(QLatin1String(DisplayEvent::ADDED), [this](Event &event) {
        // Notices about other objects are ignored, and the flag keeps buildView to a single run.
        if (event.target() != this || _isConstructed)
            return;
        _isConstructed = true;
        buildView();
    });
    _removedToken = addEventListener(QLatin1String(DisplayEvent::REMOVED), [this](Event &event) {
        if (event.target() == this)
            dispose();
    });
}

View::~View() = default;

Controller *View::controller() const
{
    // The raw pointer is given out only while the controller lives, so callers must be ready for
    // null.
    return _controllerWatch.expired() ? nullptr : _controller;
}

void View::dispose()
{
    // With its listeners gone, a disposed view does not build itself again when it is added anew.
    removeEventListener(_addedToken);
    removeEventListener(_removedToken);
    Helper::cancel(_loadingInterval);
    _loadingInterval = 0;
    // Children that are views dispose themselves as they go.
    Helper::clearContent(*this);
}

// Status band ---------------------------------------------------------------

void View::updateBannerColor(quint32 colour, double alpha)
{
    if (!iOS7OrLater())
        return;
    // Wipes everything drawn on the view's own graphics before drawing the band from y -28 to 12,
    // so other drawing has to come after this call.
    graphics().clear();
    graphics().beginFill(colour, alpha);
    graphics().drawRect(0, -28, viewWidth(), 40);
    graphics().endFill();
}

void View::positionBanner()
{
    if (iOS7OrLater())
        updateBannerColor(themeColor);
}

void View::goFullScreen()
{
    if (iOS7OrLater())
        setY(-28);
}

void View::positionHeaderBanner()
{
    if (Configuration::Instance().osVersion().toInt() < 7)
        return;
    setY(28);
    // Moving down by 28 and losing 28 in height keeps the bottom edge in place: a view 500 high at
    // y 0 becomes 472 high and still ends at 500.
    setHeight(viewHeight() - 28);
    updateHeaderBannerColor(themeColor);
}

void View::updateHeaderBannerColor(quint32 colour)
{
    if (Configuration::Instance().osVersion().toInt() < 7)
        return;
    // Drawn without a clear, so what is already there stays. The band covers y -40 to 0, just
    // above the view's own top edge.
    graphics().beginFill(colour, 1);
    graphics().drawRect(0, -40, viewWidth(), 40);
    graphics().endFill();
}

// Form stack ----------------------------------------------------------------

std::shared_ptr<Form> View::findForm(const QString &id) const
{
    // Expired entries are passed over. If two forms share a name, the one lower in the stack is
    // found.
    for (const auto &entry : _viewStack)
        if (auto form = entry.lock(); form && form->name() == id)
            return form;
    return nullptr;
}

void View::sendFormToTop(const std::shared_ptr<Form> &form, bool detachOthers)
{
    if (!form)
        return;
    auto it = std::find_if(_viewStack.begin(), _viewStack.end(),
                           [&](const std::weak_ptr<Form> &e) { return e.lock() == form; });
    if (it == _viewStack.end())
        return;
    // The end of the vector is the top of the stack. The form is added as a child again to go with
    // its new place, and shown because an earlier detach may have hidden it.
    _viewStack.erase(it);
    _viewStack.push_back(form);
    addChild(form);
    form->setVisible(true);
    if (detachOthers)
        detach(form.get());
}

void View::addForm(const std::shared_ptr<Form> &form, bool detachOthers)
{
    if (!form)
        return;
    // Gone entries count: once a tip has been through the stack, later forms slide.
    if (disableAnimateOnInitialView && _viewStack.empty())
        form->animate = false;
    _viewStack.push_back(form);
    // Set before the form is added, so that it does not appear at its old place first. With both
    // flags on it starts just past the right edge; with only the form's flag on it goes straight
    // to 0. A form whose own flag is off keeps the x it came with.
    if (form->animate && animate)
        form->setX(viewWidth());
    else if (form->animate)
        form->setX(0);
    addChild(form);
    if (animate)
        slideAcross(form, 0);
    // Runs last, as detach hides every child but the one it is given.
    if (detachOthers)
        detach(form.get());
}

void View::removeForm(Form *form)
{
    if (!form)
        return;
    auto it = std::find_if(_viewStack.begin(), _viewStack.end(),
                           [&](const std::weak_ptr<Form> &e) { return e.lock().get() == form; });
    if (it != _viewStack.end())
        _viewStack.erase(it);
    // Forms beneath may have been hidden when this one was added or raised, so they are shown
    // before it leaves.
    attach();
    // The caller hands over a raw pointer; this reference keeps the form alive through the rest of
    // the call, even if the display list held the last one.
    const std::shared_ptr<DisplayObject> keep = form->shared_from_this();
    if (form->animate) {
        slideAcross(std::static_pointer_cast<Form>(keep), viewWidth());
        std::weak_ptr<DisplayObject> weakForm = keep;
        std::weak_ptr<DisplayObject> weakView = shared_from_this();
        // Removal is put off so that the slide out can be seen. Until then the form is still a
        // child, although it has already left the stack.
        Helper::sleep(
            FORM_REMOVE_MS,
            [weakForm, weakView] {
                auto f = weakForm.lock();
                auto v = weakView.lock();
                // Only while it is still this view's child: it may have moved on.
                if (f && v && f->parent() == v.get())
                    static_cast<View *>(v.get())->removeChild(f.get());
            },
            form->watch());
    } else if (form->parent() == this) {
        removeChild(form);
    }
}

void View::clearViewStack()
{
    // Each entry is taken off first, so that the loop ends whatever the removals do.
    while (!_viewStack.empty()) {
        auto form = _viewStack.front().lock();
        if (!form) {
            // A form that died without going through removeForm leaves an expired entry, which has
            // nothing to remove but itself.
            _viewStack.erase(_viewStack.begin());
            continue;
        }
        // The size tells whether removeForm shortened the stack; if it did not, the front entry is
        // erased here.
        const auto before = _viewStack.size();
        removeForm(form.get());
        if (_viewStack.size() == before)
            _viewStack.erase(_viewStack.begin());
    }
}

// Modals --------------------------------------------------------------------

View *View::rootView()
{
    // The application's view comes first. Without one, the outermost View among the ancestors
    // serves, or this view itself; containers that are no views are passed over without ending the
    // walk.
    if (ApplicationController *app = ApplicationController::application())
        if (const auto &root = app->view())
            return root.get();
    View *top = this;
    for (DisplayObjectContainer *p = parent(); p; p = p->parent())
        if (auto *v = dynamic_cast<View *>(static_cast<DisplayObject *>(p)))
            top = v;
    return top;
}

void View::addModal(const std::shared_ptr<Form> &modal)
{
    if (!modal)
        return;
    // Read before the modal is moved below the bottom edge, as this is where the tween brings it
    // back to. Fractions are cut: 120.7 becomes 120.
    const double resting = std::trunc(modal->y());
    modal->setY(viewHeight());
    rootView()->addChild(modal);
    if (auto tween = DisplayTween::create(modal, QStringLiteral("y"), resting, MODAL_IN_MS))
        tween->start();
}

void View::removeModal(Form *modal)
{
    if (!modal)
        return;
    const std::weak_ptr<DisplayObject> weakModal = modal->shared_from_this();
    // Measured now, so that the timer needs no reference to this view.
    const double bottom = viewHeight();
    Helper::sleep(
        MODAL_OUT_DELAY_MS,
        [weakModal, bottom] {
            if (auto tween = DisplayTween::create(weakModal.lock(), QStringLiteral("y"), bottom, MODAL_OUT_MS))
                tween->start();
        },
        modal->watch());
    View *root = rootView();
    const std::weak_ptr<DisplayObject> weakRoot = root ? root->shared_from_this() : nullptr;
    // Both delays count from this call, so the removal comes MODAL_REMOVE_MS after the slide out
    // is due to start, not after it ends.
    Helper::sleep(
        MODAL_OUT_DELAY_MS + MODAL_REMOVE_MS,
        [weakModal, weakRoot] {
            auto m = weakModal.lock();
            auto r = weakRoot.lock();
            // A modal that has moved to another parent in the meantime is left there.
            if (!m || !r || m->parent() != r.get())
                return;
            try {
                // An exception from the removal is logged here instead of passing on into the
                // timer code.
                static_cast<View *>(r.get())->removeChild(m.get());
            } catch (const std::exception &error) {
                Logger::Instance().log(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
            }
        },
        modal->watch());
}

// Header --------------------------------------------------------------------

void View::setHeaderTitle(const QString &title)
{
    if (!_headerLabel)
        return;
    // Starts again from the full title size, because fitting an earlier, longer title may have
    // made the text smaller.
    TextFormat format = _headerLabel->defaultTextFormat();
    format.size = titleTextSize;
    _headerLabel->setDefaultTextFormat(format);
    _headerLabel->setText(title);
    // Half the title size at the least: past that a title is cut rather than unreadable.
    _headerLabel->shrinkToFit(_headerLabel->boxWidth() - 2 * TextField::GUTTER, titleTextSize / 2);
    const double labelHeight = _headerLabel->textHeight() + 10;
    _headerLabel->setHeight(labelHeight);
    // Centres the label in the bar and lowers it by 5: a bar of 50 and a label of 30 give 25 - 15
    // + 5 = 15.
    _headerLabel->setY(barHeight / 2.0 - labelHeight / 2 + 5);
}

void View::buildHeader(const QString &title)
{
    Configuration &config = Configuration::Instance();
    const double width = config.getProperty(QStringLiteral("AppWidth")).toNumber();
    _header = std::make_shared<UIComponent>();
    _header->setName(QStringLiteral("Header"));
    _header->setSize(std::isfinite(width) ? width : viewWidth(), barHeight);
    _header->setY(0);
    addChild(_header);
    _header->graphics().beginFill(themeColor, 1);
    // The fill starts 10 units above the header's top, hence the 10 added to its height to reach
    // the bar's bottom edge.
    _header->graphics().drawRect(0, -10, _header->componentWidth(), barHeight + 10);
    _header->graphics().endFill();

    _headerLabel = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = titleTextSize;
    format.bold = true;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;
    _headerLabel->setDefaultTextFormat(format);
    // Two thirds of the header less 10, which leaves room at both sides: a header of 480 gives
    // 310, and in a view of the same width the label starts at 240 - 155 = 85.
    const double labelWidth = 2 * _header->componentWidth() / 3 - 10;
    _headerLabel->setWidth(labelWidth);
    _headerLabel->setX(viewWidth() / 2 - labelWidth / 2);
    _header->addChild(_headerLabel);
    // Has to follow the width set above, since setHeaderTitle fits the text to the label's box.
    setHeaderTitle(title);

    if (headerShadows)
        drawHeaderShadows();

    if (config.isIOS()) {
        _header->graphics().lineStyle();
        _header->graphics().beginFill(themeColor, 1);
        _header->graphics().drawRect(0, -35, viewWidth(), 35);
        _header->graphics().endFill();
        // The header moves down by 35, and the band just drawn from -35 to 0 fills the space this
        // opens above it.
        _header->setY(_header->y() + 35);
    }
}

void View::drawHeaderShadows()
{
    if (!_header)
        return;
    const double height = Configuration::Instance().appBorderSize() * 2 + 1;
    auto shadow = std::make_shared<Shape>();
    shadow->setName(QStringLiteral("TopShadow"));
    shadow->setMouseEnabled(false);
    // Sits at the bar's bottom edge as a child of the header, so it moves along when buildHeader
    // shifts the header on iOS.
    shadow->setY(barHeight);
    const double width = viewWidth();
    // Black fades from 0.6 to nothing. The quarter turn makes the gradient run downwards instead
    // of across; a border size of 3 gives a shadow 7 high.
    shadow->graphics().beginGradientFill({0x000000, 0x000000}, {0.6, 0}, {0, 255},
                                         Graphics::createGradientBox(width, height, M_PI / 2));
    shadow->graphics().drawRect(0, 0, width, height);
    shadow->graphics().endFill();
    _header->addChild(shadow);
}

// Loading overlay -----------------------------------------------------------

void View::showLoading(bool modal, double formAlpha, quint32 spinnerColor)
{
    // There is one overlay at a time: an earlier one goes first, together with its timer and tap
    // listener.
    hideLoading();
    _loadingForm = std::make_shared<LoadingForm>(controller(), formAlpha, spinnerColor);
    _loadingForm->setSize(viewWidth(), viewHeight());
    // The fully transparent fill adds no colour, but gives the overlay a surface as large as the
    // view.
    _loadingForm->graphics().beginFill(themeColor, 0);
    _loadingForm->graphics().drawRect(0, 0, viewWidth(), viewHeight());
    _loadingForm->graphics().endFill();
    // A modal overlay gets no tap listener, so a tap does not dismiss it.
    if (!modal)
        _loadingTapToken = _loadingForm->addEventListener(QLatin1String(MouseEvent::CLICK),
                                                          [this](Event &) { onLoadingClick(); });
    // Drawn invisible (yet taking touches) until the wait has lasted 25 ms.
    _loadingForm->setAlpha(0);
    addChild(_loadingForm);
    std::weak_ptr<LoadingForm> weak = _loadingForm;
    _loadingInterval = Helper::sleep(
        LOADING_DELAY_MS,
        [weak] {
            if (auto form = weak.lock())
                form->setAlpha(1);
        },
        _loadingForm->watch());
}

void View::onLoadingClick()
{
    hideLoading();
}

void View::hideLoading()
{
    Helper::cancel(_loadingInterval);
    _loadingInterval = 0;
    if (!_loadingForm)
        return;
    // The member is emptied before the form is removed, so a call that comes back in here finds
    // nothing to hide. The local reference keeps the form alive to the end, also when the call
    // comes from its own tap.
    const std::shared_ptr<LoadingForm> form = std::move(_loadingForm);
    form->removeEventListener(_loadingTapToken);
    _loadingTapToken = 0;
    if (DisplayObjectContainer *p = form->parent())
        p->removeChild(form.get());
}

// Tips, detach, attach --------------------------------------------------------

void View::alert(const QString &message, bool modal, int delay)
{
    // The tip is added as a plain child, and no member keeps track of it.
    addChild(std::make_shared<HelperTipForm>(controller(), message, modal, delay));
}

// Children are hidden, not removed, so attach can bring them back. A null keep hides them all.
void View::detach(const DisplayObject *keep)
{
    for (const auto &child : children())
        if (child.get() != keep)
            child->setVisible(false);
}

// Shows every child, including one hidden for a reason other than detach, so whatever must stay
// hidden has to be hidden again afterwards.
void View::attach()
{
    for (const auto &child : children())
        child->setVisible(true);
}

// Snapshots and fades ---------------------------------------------------------

std::shared_ptr<UIComponent> View::createSnapshot(DisplayObject *source, std::optional<QRectF> crop)
{
    DisplayObject &from = source ? *source : *this;
    double w = from.width(), h = from.height();
    // A component's box is preferred to its drawn extent, as the two may differ; a box without
    // width falls back to the extent.
    if (auto *component = dynamic_cast<UIComponent *>(&from); component && component->componentWidth() > 0) {
        w = component->componentWidth();
        h = component->componentHeight();
    }
    auto snapshot = std::make_shared<UIComponent>();
    snapshot->setName(QStringLiteral("Snapshot"));
    snapshot->setY(from.y());
    snapshot->setSize(w, h);
    // The width is cut and the height is cut and raised by one: 100.6 by 50.2 gives 100 by 51. A
    // height of 0 therefore still gives one row, while a width below 1 throws, so the source must
    // have been laid out before.
    const int bw = int(w), bh = int(h) + 1;
    if (bw < 1 || bh < 1)
        throw std::invalid_argument("Invalid BitmapData.");
    // What the screen shows of it, drawn from the pictures the screen keeps.
    QImage picture(bw, bh, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is filled before anything is drawn into it.
    picture.fill(Qt::white);
    Renderer::capture(picture, from);
    // The crop changes the picture alone; the snapshot keeps the full size set above.
    if (crop)
        picture = Helper::cropImage(picture, crop->topLeft(), crop->width(), crop->height());
    snapshot->addChild(std::make_shared<Bitmap>(picture, true));
    return snapshot;
}

void View::fadeOutView(double interval, double toAlpha, std::function<void()> callback)
{
    std::weak_ptr<DisplayObject> weak = shared_from_this();
    // The id is known only after start returns, yet the callback needs it to stop its own timer,
    // so both share it through this pointer.
    auto timer = std::make_shared<Clock::TimerId>(0);
    *timer = Clock::instance().start(
        5, true,
        [weak, interval, toAlpha, callback, timer] {
            auto v = weak.lock();
            if (!v)
                return;
            // At an interval of 0.25 a view at alpha 1 reaches 0 after four ticks, about 20 ms.
            // The interval must be positive, or a visible view never gets there.
            if (v->alpha() > 0)
                v->setAlpha(v->alpha() - interval);
            if (v->alpha() <= 0) {
                // Stopped before the callback runs, so that the callback can start another fade
                // without this one working against it.
                Clock::instance().cancel(*timer);
                // The fade runs down to 0 whatever toAlpha is; toAlpha is the value the view is
                // left with afterwards.
                v->setAlpha(toAlpha);
                if (callback)
                    callback();
            }
        },
        watch());
}

void View::fadeInView(double interval, double toAlpha, std::function<void()> callback)
{
    std::weak_ptr<DisplayObject> weak = shared_from_this();
    auto timer = std::make_shared<Clock::TimerId>(0);
    *timer = Clock::instance().start(
        2, true,
        [weak, interval, toAlpha, callback, timer] {
            auto v = weak.lock();
            if (!v)
                return;
            // The fade ends only once alpha has passed the target, and is then set back to it.
            // From 0 to 0.5 in steps of 0.25 takes three ticks: 0.25, 0.5 and 0.75. Here too the
            // interval must be positive.
            if (!(v->alpha() > toAlpha))
                v->setAlpha(v->alpha() + interval);
            if (v->alpha() > toAlpha) {
                Clock::instance().cancel(*timer);
                v->setAlpha(toAlpha);
                if (callback)
                    callback();
            }
        },
        watch());
}

std::vector<std::shared_ptr<Form>> View::viewStack() const
{
    // The result holds strong references, lowest form first, so the forms live at least as long as
    // the caller keeps it. Expired entries are left out but stay in the stack.
    std::vector<std::shared_ptr<Form>> out;
    for (const auto &entry : _viewStack)
        if (auto form = entry.lock())
            out.push_back(std::move(form));
    return out;
}

} // namespace kestro
