/*
 * Lays square buttons out in a row and lets the user drag the row sideways when it is wider than
 * its parent. Buttons are placed by how many came before them, and their SELECT events lead to
 * updateButtons, which settles the selection and hides the sub bars. A drag passes through three
 * stages, each with its own listeners: a press on the bar, movement beyond a threshold, then
 * tracking on the stage until release. Dotted marks show on which side more buttons lie, and the
 * whole bar can be swapped for a single picture of itself and back.
 */
#include "AppBar.h"

#include "applib/application/views/controls/AppButton.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"

#include <QRandomGenerator>

#include <cmath>

namespace kestro {

// Shared by all bars and written again by each constructor, so they hold no real measurements
// until the first bar exists.
unsigned AppBar::appBarHeight = 0;
unsigned AppBar::subBarHeight = 0;
unsigned AppBar::appWidth = 0;
unsigned AppBar::appBarPadding = 0;
int AppBar::SLIDE_MENU_DELTA = 1;

namespace {
// A setting that converts to NaN or infinity counts as 0, which keeps such values out of the int
// conversion and the alpha below.
double number(const char *name)
{
    const double n = Configuration::Instance().getProperty(QLatin1String(name)).toNumber();
    return std::isfinite(n) ? n : 0;
}
} // namespace

AppBar::AppBar(Controller *controller)
    : highlightColor(colourSetting("HighlightColor")), themeColor(colourSetting("ThemeColor")),
      themeColorHighlight(colourSetting("ThemeColorHighlight")), darkBorderColor(colourSetting("DarkBorderColor")),
      selectAlpha(number("SelectAlpha")), defaultTextSize(number("DefaultTextSize")), _controller(controller)
{
    Configuration &config = Configuration::Instance();
    appBarHeight = config.appBarHeight();
    subBarHeight = 2 * appBarHeight;
    appWidth = config.nativeAppWidth();
    // Kept unsigned as the bar has it; a screen narrower than five buttons gets no gap.
    appBarPadding = unsigned(std::max(0, config.nativeAppBarPadding()));
    SLIDE_MENU_DELTA = int(number("MovementDelayRange"));
    _removeToken = addEventListener(QLatin1String(DisplayEvent::REMOVED), [this](Event &e) { onRemove(e); });
}

AppBar::~AppBar()
{
    // The stage outlives the bar and its listeners capture this, so a drag still under way has to
    // be unhooked here.
    stopStageWatches();
}

void AppBar::onRemove(Event &event)
{
    // Removal events that reach the bar from another target, such as a child, must not dispose it.
    if (event.target() == this)
        dispose();
}

void AppBar::dispose()
{
    removeEventListener(_removeToken);
    _removeToken = 0;
    disposeButtons();
}

void AppBar::disposeButtons()
{
    // A button can be held elsewhere and outlive the bar, so the listener that captures this is
    // taken off; buttons already gone are skipped.
    for (auto &[weak, token] : _selectTokens)
        if (auto button = weak.lock())
            button->removeEventListener(token);
    _selectTokens.clear();
}

void AppBar::watchButton(const std::shared_ptr<AppButton> &button)
{
    const auto token = button->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &e) { onButtonSelect(e); });
    _selectTokens.emplace_back(button, token);
}

std::shared_ptr<AppButton> AppBar::buildButton(const QString &name, const QString &helpLabel)
{
    const double n = double(_buttonGroup.size());
    const double side = Configuration::Instance().appButtonHeight();
    auto button = std::make_shared<AppButton>(_controller);
    button->setName(name);
    // A null label keeps the button's own text, while an empty one that is not null replaces it.
    if (!helpLabel.isNull())
        button->helpLabel = helpLabel;
    // With tips on, the button moves up by a seventh of the bar's height, so the bar needs its
    // height before buttons are built.
    button->setY(_showTips ? -componentHeight() / 7 : 0);
    // One gap goes before each button: with side 100 and padding 10 the first three stand at 10,
    // 120 and 230.
    button->setX(n * side + appBarPadding * (n + 1));
    button->setSize(side, side);
    button->selectable = false;
    button->delayTips = _delayTips;
    button->showTips = _showTips;
    button->buildView();
    watchButton(button);
    addChild(button);
    _buttonGroup.push_back(button);
    return button;
}

void AppBar::buildView()
{
    Helper::clearContent(*this);
    // The height has to be set before drawBackground, which fills the component's full size.
    if (_subBar)
        setHeight(subBarHeight);
    drawBackground();
    applyEllipses();
}

void AppBar::drawBackground()
{
    graphics().clear();
    if (!_subBar)
        return;
    graphics().beginFill(0x000000, selectAlpha);
    graphics().drawRect(0, 0, componentWidth(), componentHeight());
    graphics().endFill();
}

// Gives the parent's width in the units the bar's own x uses: a component's set size, or the
// stage's width with its scale divided out, so 1000 at scale 2 gives 500. Without a parent it is
// 0.
double AppBar::parentWidth() const
{
    const DisplayObject *p = parent();
    if (!p)
        return 0;
    if (auto *component = dynamic_cast<const UIComponent *>(p))
        return component->componentWidth();
    if (auto *s = dynamic_cast<const Stage *>(p))
        return s->stageWidth() / (s->scaleX() != 0 ? s->scaleX() : 1);
    return p->width();
}

void AppBar::applyEllipses()
{
    // Dragging is armed through drawEllipses, so a bar that fits its parent does not get it.
    // Otherwise the test is repeated once the bar reaches the stage, when the parent is known; the
    // token prevents a second listener if the view is rebuilt.
    if (parent() && componentWidth() > parentWidth()) {
        drawEllipses();
        return;
    }
    if (!_addedToStageToken)
        _addedToStageToken = addEventListener(QLatin1String(DisplayEvent::ADDED_TO_STAGE), [this](Event &e) { onAddedToStage(e); });
}

void AppBar::onAddedToStage(Event &)
{
    removeEventListener(_addedToStageToken);
    _addedToStageToken = 0;
    if (parent() && componentWidth() > parentWidth())
        drawEllipses();
}

void AppBar::drawEllipses()
{
    const double middle = Configuration::Instance().appButtonHeight() / 2.0;
    auto make = [middle] {
        auto mark = std::make_shared<Shape>();
        mark->setMouseEnabled(false);
        Graphics &g = mark->graphics();
        g.lineStyle(4, 0xFFFFFF, 1);
        // Three dots around the middle: a button height of 100 puts them at 30, 50 and 70.
        for (int i = -1; i <= 1; ++i) {
            g.beginFill(0xFFFFFF, 1);
            g.drawCircle(2.5, middle + 20 * i, 4);
            g.endFill();
        }
        return mark;
    };
    // The marks are made once and reused, and adding them again after a rebuild puts them back in
    // the bar above its other children.
    if (!_leftEllipses)
        _leftEllipses = make();
    if (!_rightEllipses)
        _rightEllipses = make();
    _leftEllipses->setVisible(false);
    _rightEllipses->setVisible(false);
    addChild(_leftEllipses);
    addChild(_rightEllipses);
    updateEllipses();
    armPress();
}

// The marks are children of the bar, so -x is added to hold them at the visible edges while the
// bar moves. With parent 800, bar 1200 and padding 10, x = 0 shows the right mark at 794.5 and x =
// -400 shows the left one at 406.5. This method only turns marks on; hideEllipses or drawEllipses
// must have turned them off before.
void AppBar::updateEllipses()
{
    const double x = this->x();
    const double P = parentWidth();
    const double W = componentWidth();
    const double m = 5;
    if (_leftEllipses && x < 0) {
        _leftEllipses->setX(-x + appBarPadding / 2.0 + m / 2 - 1);
        _leftEllipses->setVisible(true);
    }
    if (_rightEllipses && P + 5 - x < W - 5) {
        _rightEllipses->setX(-x + P - appBarPadding / 2.0 - m / 2 + 2);
        _rightEllipses->setVisible(true);
    }
    // A divider that would touch a visible mark is hidden, the others come back. With padding 10
    // and a mark at 406.5, that covers dividers between 396.5 and 421.5.
    for (const auto &child : children()) {
        if (!child->name().contains(QLatin1String("divider")))
            continue;
        child->setVisible(true);
        for (const Shape *mark : {_leftEllipses.get(), _rightEllipses.get()})
            if (mark && mark->visible() && child->x() + appBarPadding > mark->x() &&
                child->x() - appBarPadding < mark->x() + m)
                child->setVisible(false);
    }
}

void AppBar::hideEllipses()
{
    if (_leftEllipses)
        _leftEllipses->setVisible(false);
    if (_rightEllipses)
        _rightEllipses->setVisible(false);
}

void AppBar::armPress()
{
    // The token check keeps this to one press listener, however often it is called.
    if (_neverSlides || _downToken)
        return;
    _downToken = addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &e) { onMenuMouseDown(e); });
}

void AppBar::disarmPress()
{
    removeEventListener(_downToken);
    _downToken = 0;
}

void AppBar::stopStartWatches()
{
    removeEventListener(_upStartToken);
    removeEventListener(_moveStartToken);
    _upStartToken = _moveStartToken = 0;
}

// Tokens belong to the stage they were registered on, so that stage is remembered weakly rather
// than looked up again, as the bar may have left it.
void AppBar::stopStageWatches()
{
    if (auto s = _stage.lock()) {
        s->removeEventListener(_stageMoveToken);
        s->removeEventListener(_stageUpToken);
    }
    _stageMoveToken = _stageUpToken = 0;
    _stage.reset();
}

void AppBar::onMenuMouseDown(Event &event)
{
    auto *mouse = event.as<MouseEvent>();
    if (!mouse)
        return;
    _initialPoint = mouse->stagePosition();
    disarmPress();
    // With this few buttons the press listener stays off for good, since armPress returns early
    // once _neverSlides is set.
    if (int(_buttonGroup.size()) <= Configuration::APP_BAR_MAX_BUTTONS) {
        _neverSlides = true;
        return;
    }
    // A rebuild can arm the press again while the earlier start watches are still on, so they are
    // dropped before new ones are added.
    stopStartWatches();
    _moveStartToken = addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) { onMenuMouseMoveStart(e); });
    _upStartToken = addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &e) { onMenuMouseUpStart(e); });
}

void AppBar::onMenuMouseUpStart(Event &)
{
    stopStartWatches();
    armPress();
}

void AppBar::onMenuMouseMoveStart(Event &event)
{
    auto *mouse = event.as<MouseEvent>();
    if (!mouse)
        return;
    if (Stage *s = stage()) {
        // Walks up from the object under the pointer to this bar; a sub bar on the way means the
        // movement belongs to it, and this bar stays put.
        for (DisplayObject *o = s->objectUnderPoint(mouse->stagePosition()); o && o != this; o = o->parent())
            if (auto *bar = dynamic_cast<AppBar *>(o); bar && bar->isSubBar())
                return;
    }
    const QPointF d = mouse->stagePosition() - _initialPoint;
    // Small movements still count as a tap: with a delta of 10, a shift of 10 on both axes does
    // nothing and 11 on either starts the drag.
    if (std::abs(d.x()) <= SLIDE_MENU_DELTA && std::abs(d.y()) <= SLIDE_MENU_DELTA)
        return;
    stopStartWatches();
    clearBars();
    // From here the stage is watched instead of the bar, so the drag continues when the pointer
    // leaves the bar.
    if (Stage *s = stage()) {
        _stage = s->shared_from_this();
        _stageMoveToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) { onMenuMouseMove(e); });
        _stageUpToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &e) { onMenuMouseUp(e); });
    }
    // Tracking starts from the current point, not the press point, so the bar does not jump by the
    // threshold distance.
    _lastPoint = mouse->stagePosition();
    hideEllipses();
}

void AppBar::onMenuMouseMove(Event &event)
{
    auto *mouse = event.as<MouseEvent>();
    if (!mouse)
        return;
    const double P = parentWidth();
    const double W = componentWidth();
    const double newX = x() + (mouse->stageX - _lastPoint.x());
    // Keeps the bar covering its parent: with P = 800 and W = 1200, a newX of -420 becomes -400,
    // and anything above 0 becomes 0.
    if (std::trunc(std::abs(newX) + P) > W)
        setX(newX > 0 ? 0 : P - W);
    else
        setX(newX > 0 ? 0 : newX);
    _lastPoint = mouse->stagePosition();
}

void AppBar::onMenuMouseUp(Event &)
{
    stopStageWatches();
    armPress();
    const double P = parentWidth();
    const double W = componentWidth();
    const double slot = Configuration::Instance().appButtonHeight() + double(appBarPadding);
    // Snaps to a whole slot, moving on to the next once a third of it has passed. With a slot of
    // 110, x = -140 gives k = 1 and settles at -110, while x = -150 gives k = 2 and settles at
    // -220.
    const double k = std::trunc((std::abs(x()) + 2.0 / 3.0 * slot) / slot);
    if (-x() + P >= W)
        setX(P - W);
    else
        setX(-k * slot);
    // Has to follow the final setX, because both marks and the hidden dividers depend on x.
    updateEllipses();
    updateButtons();
}

void AppBar::onButtonSelect(Event &event)
{
    auto *button = dynamic_cast<AppButton *>(event.target());
    updateButtons(button);
    if (_delayTips)
        for (const auto &b : _buttonGroup)
            b->hideTips();
}

void AppBar::updateButtons(AppButton *button)
{
    // Only a selectable button keeps the selection. Those from buildButton start out not
    // selectable, so pressing one clears the whole row unless its flag was changed.
    if (button && button->selectable)
        clearSelection(button);
    else
        clearSelection();
    clearBars();
}

void AppBar::clearSelection(AppButton *button)
{
    if (button)
        button->select(true);
    for (const auto &b : _buttonGroup)
        if (b.get() != button)
            b->select(false);
}

// An empty name deselects everything, even a button whose own name is empty.
void AppBar::selectButton(const QString &name)
{
    for (const auto &b : _buttonGroup)
        b->select(!name.isEmpty() && b->name() == name);
}

// Returns the first match or null; the bar keeps ownership of the button.
AppButton *AppBar::findButtonByName(const QString &name) const
{
    for (const auto &b : _buttonGroup)
        if (b->name() == name)
            return b.get();
    return nullptr;
}

void AppBar::clearBars()
{
    for (const auto &bar : _barGroup)
        if (bar)
            bar->setVisible(false);
}

std::shared_ptr<Shape> AppBar::addDivider()
{
    const double n = double(_buttonGroup.size());
    const double side = Configuration::Instance().appButtonHeight();
    auto divider = std::make_shared<Shape>();
    // The fixed prefix is what updateEllipses looks for; the random number only tells dividers
    // apart.
    divider->setName(QStringLiteral("divider") + QString::number(QRandomGenerator::global()->generate()));
    // Centres the line in the gap after the last button: with three buttons, side 100 and padding
    // 10 it lands at 335, between 330 and 340.
    divider->setPosition(std::trunc(n * side + appBarPadding * n + appBarPadding / 2.0), 0);
    const double h = componentHeight();
    const double q = std::trunc(h / 4);
    divider->graphics().lineStyle(6, 0x797979, 1);
    divider->graphics().moveTo(0, q);
    divider->graphics().lineTo(0, h - q);
    addChild(divider);
    return divider;
}

// Both strips lie outside the bar's own height and are darkest where they touch it. A border size
// of 3 makes them 7 high, so the top one starts at -7.
void AppBar::applyShadows()
{
    const double W = componentWidth();
    const double h = 2.0 * Configuration::Instance().appBorderSize() + 1;
    auto strip = [h](const QString &name, double width, double fromAlpha, double toAlpha) {
        auto s = std::make_shared<Shape>();
        s->setName(name);
        s->setMouseEnabled(false);
        s->graphics().beginGradientFill({0x000000, 0x000000}, {fromAlpha, toAlpha}, {0, 255},
                                        Graphics::createGradientBox(width, h, M_PI / 2));
        s->graphics().drawRect(0, 0, width, h);
        s->graphics().endFill();
        return s;
    };
    auto top = strip(QStringLiteral("topShadow"), W + 100, 0, 1);
    top->setY(-h);
    addChild(top);
    auto bottom = strip(QStringLiteral("bottomShadow"), W + 200, 1, 0);
    bottom->setY(componentHeight());
    addChild(bottom);
}

void AppBar::renderAsImage()
{
    const int w = int(std::max(1.0, componentWidth()));
    const int h = int(std::max(1.0, componentHeight())) + 1;
    // The picture is taken before any child is hidden, as hidden children would be missing from
    // it.
    auto picture = std::make_shared<Bitmap>(Renderer::snapshot(*this, QSize(w, h), QColor(Qt::transparent)), true);
    picture->setName(QStringLiteral("BarBitmap"));
    // Taken again while still a picture: what the first one hid stays remembered.
    if (!getChildByName(QStringLiteral("BarBitmap")))
        _displayList.clear();
    // Children already hidden are not recorded, so renderAsComponents will not reveal them. The
    // new picture is added after this loop and the shadows stay live outside it.
    for (const auto &child : children()) {
        if (!child->visible() || child->name() == QLatin1String("topShadow") ||
            child->name() == QLatin1String("bottomShadow") || child->name() == QLatin1String("BarBitmap"))
            continue;
        child->setVisible(false);
        _displayList.push_back(child);
    }
    if (DisplayObject *old = getChildByName(QStringLiteral("BarBitmap")))
        removeChild(old);
    _bitmap = picture;
    addChild(picture);
}

void AppBar::renderAsComponents()
{
    if (DisplayObject *old = getChildByName(QStringLiteral("BarBitmap")))
        removeChild(old);
    _bitmap.reset();
    // Only children hidden by renderAsImage are shown again; those destroyed in the meantime are
    // skipped.
    for (const auto &weak : _displayList)
        if (auto child = weak.lock())
            child->setVisible(true);
    _displayList.clear();
}

} // namespace kestro
