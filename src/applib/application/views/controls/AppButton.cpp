/*
 * Turns presses on an icon button into one select event per tap and keeps its picture, tip and
 * pill in step with the selected state. buildView creates the children and the press listener;
 * onMouseDown then adds the listeners that follow the press, among them one on the stage so that a
 * release outside the button is noticed. A release can arrive through the button, the picture or
 * the stage, and these routes meet in selectOncePerPress. A long move calls cancelPress, after
 * which none of them selects. showSelectedState does the repainting, at once or after a delay.
 */
#include "AppButton.h"

#include "IconImage.h"
#include "applib/application/controllers/Controller.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/bars/AppBar.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace kestro {

namespace {

// One root shared by all buttons, created on first use and handed out by reference so that
// setPackagedRoot can replace it.
QString &packagedRoot()
{
    static QString root = QStringLiteral(":/");
    return root;
}


// A setting that is not a finite number, or is negative, gives 1; fractions are cut, so 12.7 gives
// 12.
int movementDelay()
{
    const double n = Configuration::Instance().getProperty(QStringLiteral("MovementDelayRange")).toNumber();
    return std::isfinite(n) && n >= 0 ? int(n) : 1;
}

} // namespace

// The selected colours are copied from the normal ones once, here: changing borderColor or
// backgroundColor later leaves the selected look as it was. The copies rely on the normal fields
// being declared earlier in the class. The visual delay is also read once, so a changed setting
// reaches only buttons created afterwards.
AppButton::AppButton(Controller *controller)
    : highlightColor(colourSetting("HighlightColor")), themeColor(colourSetting("ThemeColor")),
      lightBorderColor(colourSetting("LightBorderColor")), mediumBorderColor(colourSetting("MediumBorderColor")),
      darkBorderColor(colourSetting("DarkBorderColor")), SELECT_VISUAL_DELAY(movementDelay()),
      borderSelectedColor(borderColor), borderSelectedAlpha(borderAlpha), backgroundSelectedColor(backgroundColor),
      textSelectedColor(highlightColor), _controller(controller),
      _controllerWatch(controller ? controller->watch() : Lifetime::Watch())
{
    delayTips = false;
}

AppButton::~AppButton()
{
    // The stage is not owned by the button and its listener holds a bare this, so it must not
    // outlast the button.
    stopStageWatch();
}

void AppButton::setPackagedRoot(const QString &root)
{
    packagedRoot() = root.endsWith(QLatin1Char('/')) || root == QLatin1String(":/") ? root : root + QLatin1Char('/');
}

// Tries the registered pictures first, then the packaged file, then the fallback. "Line" with
// "Icon" looks for the key "LineIcon", then for images/LineIcon.png under the root. A file that is
// found is registered under the key, so the next button of that name stops at the first test.
QString AppButton::resolveKey(const QString &name, const QString &suffix, const QString &fallback)
{
    const QString key = name + suffix;
    Assets &assets = Assets::Instance();
    if (assets.hasAsset(key))
        return key;
    // Names can come from a server's shape document: only plain names may
    // become a path into the picture folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(name).hasMatch())
        return fallback;
    const QString relative = QStringLiteral("images/") + key + QStringLiteral(".png");
    const QString root = packagedRoot();
    // With the built-in root the registered path is the relative one, although the existence test
    // below includes the root; a replaced root becomes part of the registered path.
    const QString path = root == QLatin1String(":/") ? relative : root + relative;
    if (!QFile::exists(root + relative))
        return fallback;
    assets.setAsset(key, Value(path));
    return key;
}

// The two pictures are resolved separately, so a name with only a normal picture gets the blank
// selected one. Nothing is redrawn here; the keys take effect at the next buildView or
// showSelectedState.
void AppButton::setName(const QString &name)
{
    DisplayObject::setName(name);
    _iconAssetID = resolveKey(name, QStringLiteral("Icon"), DEFAULT_ICON);
    _iconSelectedAssetID = resolveKey(name, QStringLiteral("SelectedIcon"), DEFAULT_SELECTED_ICON);
}

// Accepts registered keys only: unlike setName it does not look for a packaged file, and an
// unknown key turns into the blank icon.
void AppButton::setIconAssetID(const QString &key)
{
    _iconAssetID = Assets::Instance().hasAsset(key) ? key : DEFAULT_ICON;
}

void AppButton::setIconSelectedAssetID(const QString &key)
{
    _iconSelectedAssetID = Assets::Instance().hasAsset(key) ? key : DEFAULT_SELECTED_ICON;
}

// Null when the button has no parent or its direct parent is not a bar.
AppBar *AppButton::appBar() const
{
    return dynamic_cast<AppBar *>(static_cast<DisplayObject *>(parent()));
}

void AppButton::drawPill(quint32 lineColour, double lineAlpha, quint32 fillColour)
{
    // Bars deselect every button on each tap and slide: an unchanged pill is not stroked again.
    const Pill pill{lineColour, lineAlpha, fillColour, backgroundAlpha, borderWidth, componentWidth(), componentHeight()};
    // Only when nothing (a subclass's own look) was drawn over it since.
    if (pill == _drawnPill && graphics().commands().size() == _drawnCommands && _drawnCommands > 0)
        return;
    // Remembered together with the command count below: a subclass that draws more afterwards
    // changes the count, which forces a full redraw next time.
    _drawnPill = pill;
    Graphics &g = graphics();
    g.clear();
    g.lineStyle(borderWidth, lineColour, lineAlpha);
    g.beginFill(fillColour, backgroundAlpha);
    g.drawRoundRect(0, 0, componentWidth(), componentHeight(), componentHeight(), componentHeight());
    g.endFill();
    _drawnCommands = g.commands().size();
}

void AppButton::buildView()
{
    // The graphics are emptied and the remembered pill is reset together, so that drawPill below
    // cannot take the old pill for a current one.
    graphics().clear();
    _drawnPill = {};
    Helper::clearContent(*this);
    _tipLabel.reset();
    drawPill(borderColor, borderAlpha, backgroundColor);

    // With an app button height of 100 the picture is 85 square; on a 120 by 100 button it sits at
    // 17.5, 7.5. showTips lifts it by 100 / 8 to y -5 to make room for the label, while delayTips
    // alone adds the label without the lift.
    const double side = 0.85 * Configuration::Instance().appButtonHeight();
    _image = std::make_shared<IconImage>();
    _image->setSize(side, side);
    _image->setSource(Assets::Instance().getAsset(_iconAssetID));
    _image->setPosition(componentWidth() / 2 - side / 2, componentHeight() / 2 - side / 2);
    addChild(_image);
    if (showTips)
        _image->setY(_image->y() - componentHeight() / 8);

    // The listeners are added only where the token is 0, so a rebuild does not double them and a
    // build after dispose restores them. setDisabled only stores its flag, so it needs a buildView
    // to change whether presses are heard.
    if (!_removeToken)
        _removeToken = addEventListener(QLatin1String(DisplayEvent::REMOVED), [this](Event &e) { onRemove(e); });
    if (_disabled) {
        removeEventListener(_downToken);
        _downToken = 0;
    } else if (!_downToken)
        _downToken = addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN), [this](Event &e) { onMouseDown(e); });
    if (showTips || delayTips)
        addHelperLabel();
    showSelectedState();
}

// The label is found by its display name. Resetting the pointer as well stops showSelectedState
// from recolouring a label that is no longer shown.
void AppButton::hideTips()
{
    if (DisplayObject *label = getChildByName(QStringLiteral("helpLabel")))
        removeChild(label);
    _tipLabel.reset();
}

// Adds a new label on each call without looking for an old one; hideTips comes first when one is
// to be replaced. The picture should exist by then, because the label's height on the button is
// taken from it.
void AppButton::addHelperLabel()
{
    _tipLabel = std::make_shared<TextField>();
    _tipLabel->setName(QStringLiteral("helpLabel"));
    _tipLabel->setMouseEnabled(false);
    TextFormat format;
    format.font = Fonts::family();
    format.size = Configuration::Instance().getProperty(QStringLiteral("AppButtonTextSize")).toNumber();
    format.bold = true;
    format.align = TextFormat::Align::Center;
    format.color = _selected ? textSelectedColor : textColor;
    _tipLabel->setDefaultTextFormat(format);
    _tipLabel->setWidth(componentWidth());
    _tipLabel->setHeight(30);
    _tipLabel->setText((helpLabel.isEmpty() ? name() : helpLabel).toLower());
    // A long label ("line thickness") on a button of a narrow screen would
    // run into its neighbours: it is drawn smaller until it fits.
    _tipLabel->shrinkToFit(componentWidth() - 4, 8);
    _tipLabel->setX(0);
    // Continuing the 100 high button with its picture at -5: -5 + 85 - 12.5 puts the label at
    // 67.5.
    if (_image)
        _tipLabel->setY(_image->y() + _image->componentHeight() - componentHeight() / 8);
    addChild(_tipLabel);
}

// A press borrows the selected look without touching _selected, so a later call without the
// argument falls back to the real state.
void AppButton::showSelectedState(bool pressed)
{
    const bool look = _selected || pressed;
    if (_image) {
        const Value source = Assets::Instance().getAsset(look ? _iconSelectedAssetID : _iconAssetID);
        _image->setSource(source);
    }
    if (_tipLabel) {
        TextFormat format = _tipLabel->defaultTextFormat();
        const quint32 colour = look ? textSelectedColor : textColor;
        if (format.color != colour) {
            format.color = colour;
            _tipLabel->setDefaultTextFormat(format);
        }
    }
    if (look)
        drawPill(borderSelectedColor, borderSelectedAlpha, backgroundSelectedColor);
    else
        drawPill(borderColor, borderAlpha, backgroundColor);
}

void AppButton::updateButtonRotation()
{
    // Before the first build there is no picture to turn. An orientation other than "default", a
    // missing one included, gives 90 degrees.
    if (!_image)
        return;
    const QString orientation = Configuration::Instance().getProperty(QStringLiteral("ScreenOrientation")).toString();
    Helper::rotateComponent(*_image, orientation == QLatin1String("default") ? 0 : 90);
}

void AppButton::onOrientationChange(Event &)
{
    updateButtonRotation();
}

void AppButton::onMouseDown(Event &event)
{
    auto *mouse = event.as<MouseEvent>();
    if (!mouse)
        return;
    _pressSelected = false;
    _pressActive = true;
    // Kept in stage coordinates, so the distance measured in onSelectMouseMove stays that of the
    // finger even if a bar moves the button under it.
    _initialPoint = mouse->stagePosition();
    if (!_moveToken)
        _moveToken = addEventListener(QLatin1String(MouseEvent::MOUSE_MOVE), [this](Event &e) { onSelectMouseMove(e); });
    // Added before showSelectedState sets the picture's source, so that a completion sent during
    // that call is not missed.
    if (_image && !_imageCompleteToken)
        _imageCompleteToken = _image->addEventListener(QLatin1String(DisplayEvent::COMPLETE), [this](Event &e) { onComplete(e); });
    showSelectedState(true);
    if (!_overToken)
        _overToken = addEventListener(QLatin1String(MouseEvent::ROLL_OVER), [this](Event &e) { onMouseOver(e); });
    if (!_outToken)
        _outToken = addEventListener(QLatin1String(MouseEvent::ROLL_OUT), [this](Event &e) { onMouseOut(e); });
    // A push button selects through this listener, which has to run before the stage's onMouseUp
    // clears _pressActive. Toggles are left to the stage and picture routes.
    if (!selectable && !_clickToken)
        // The runtime's click: a press and a release on the button, however far
        // the finger went in between (a far move cancels the press first).
        _clickToken = addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &e) {
            if (_pressActive)
                onSelect(e);
        });
    // Ends a watch left by an earlier press. The stage is remembered weakly because stage() may no
    // longer return it once the button has been taken off.
    stopStageWatch();
    if (Stage *s = stage()) {
        _stage = s->shared_from_this();
        _stageUpToken = s->addEventListener(QLatin1String(MouseEvent::MOUSE_UP), [this](Event &e) { onMouseUp(e); });
    }
}

// Once the picture has loaded during a press, a release on it becomes a further route to the
// selection.
void AppButton::onComplete(Event &)
{
    if (!_image)
        return;
    _image->removeEventListener(_imageCompleteToken);
    _imageCompleteToken = 0;
    if (!_imageReleaseToken)
        _imageReleaseToken = _image->addEventListener(QLatin1String(MouseEvent::MOUSE_UP),
                                                      [this](Event &) {
                                                          if (_pressActive)
                                                              selectOncePerPress();
                                                      });
}

// The hover listeners stay, so rolling out after a cancelled press still restores the look.
void AppButton::cancelPress()
{
    _pressActive = false;
    removeEventListener(_moveToken);
    removeEventListener(_clickToken);
    _moveToken = _clickToken = 0;
    if (_image) {
        _image->removeEventListener(_imageReleaseToken);
        _image->removeEventListener(_imageCompleteToken);
    }
    _imageReleaseToken = _imageCompleteToken = 0;
    stopStageWatch();
}

void AppButton::onSelectMouseMove(Event &event)
{
    auto *mouse = event.as<MouseEvent>();
    if (!mouse)
        return;
    // Each axis is tested alone against half the button height: with height 100, a move of 40 by
    // 40 keeps the press and 51 sideways cancels it.
    const double limit = Configuration::Instance().appButtonHeight() / 2.0;
    const QPointF d = mouse->stagePosition() - _initialPoint;
    if (std::abs(d.x()) > limit || std::abs(d.y()) > limit)
        cancelPress();
}

// A toggle changes its look at once; a push button waits SELECT_VISUAL_DELAY, as it does in
// onMouseOut.
void AppButton::onMouseOver(Event &)
{
    if (selectable) {
        showSelectedState(true);
        return;
    }
    Helper::sleep(SELECT_VISUAL_DELAY, [this] { showSelectedState(true); }, watch());
}

void AppButton::onMouseOut(Event &)
{
    if (selectable) {
        showSelectedState();
        return;
    }
    Helper::sleep(SELECT_VISUAL_DELAY, [this] { showSelectedState(); }, watch());
}

void AppButton::stopHoverWatches()
{
    removeEventListener(_overToken);
    removeEventListener(_outToken);
    _overToken = _outToken = 0;
}

// A token is valid only on the stage that issued it, so both are dropped together, even when the
// stage is already gone.
void AppButton::stopStageWatch()
{
    if (auto s = _stage.lock())
        s->removeEventListener(_stageUpToken);
    _stageUpToken = 0;
    _stage.reset();
}

// Runs for a release anywhere on the stage. The delayed redraw reads _selected when it fires, so
// it shows the outcome of the tap.
void AppButton::onMouseUp(Event &event)
{
    _pressActive = false;
    stopHoverWatches();
    removeEventListener(_moveToken);
    _moveToken = 0;
    Helper::sleep(RELEASE_REDRAW_MS, [this] { showSelectedState(); }, watch());
    stopStageWatch();
    if (!selectable)
        return;
    auto *mouse = event.as<MouseEvent>();
    // A toggle counts the release only when it lands on the drawn shape, hence the conversion to
    // the button's own coordinates.
    if (mouse && graphics().hit(globalToLocal(mouse->stagePosition())))
        selectOncePerPress();
}

void AppButton::onSelect(Event &)
{
    selectOncePerPress();
}

void AppButton::selectOncePerPress()
{
    if (_pressSelected)
        return;
    // Set before the handlers run, so another route reached from inside a select listener finds
    // the tap already used. onMouseDown resets it.
    _pressSelected = true;
    handleSelect();
}

// The state flips before the event goes out, so listeners read the new value from selected();
// switching a toggle off sends select too.
void AppButton::handleSelect()
{
    if (selectable)
        select(!_selected);
    dispatchEvent(QLatin1String(DisplayEvent::SELECT));
}

// Sends no event, so an owner can call it from a select listener without starting another round.
// On a push button the click route stays, and a look set in mid-press does not take the tap away.
void AppButton::select(bool flag)
{
    stopHoverWatches();
    // On a toggle this ends a tap in progress, whichever route its release
    // would take: a look set by code is not flipped back by that release.
    if (selectable)
        cancelPress();
    else
        stopStageWatch();
    _selected = flag;
    showSelectedState();
}

void AppButton::onRemove(Event &event)
{
    // The removal of a child, such as the tip label in hideTips, must not dispose the button.
    if (event.target() == this)
        dispose();
}

void AppButton::dispose()
{
    removeEventListener(_removeToken);
    removeEventListener(_clickToken);
    removeEventListener(_downToken);
    // Zeroing matters as much as removing: buildView adds listeners only for tokens that are 0.
    _removeToken = _clickToken = _downToken = 0;
    stopHoverWatches();
    // These tokens were issued by the picture, so they have to be removed there and not on the
    // button.
    if (_image) {
        _image->removeEventListener(_imageReleaseToken);
        _image->removeEventListener(_imageCompleteToken);
    }
    _imageReleaseToken = _imageCompleteToken = 0;
    stopStageWatch();
}

} // namespace kestro
