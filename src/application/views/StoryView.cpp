/*
 * Builds a picture tile in two stages: its parts are laid out hidden, then revealed when the
 * picture's answer comes. build() ends in requestPicture(), which either asks for the image or,
 * while the address says "missing", waits and comes back through refetch(). The answer passes
 * through onPicture() to showPicture(), which sets _shown and so lets presses and taps through.
 * place() must run before build(), which reads its tilt and offsets. Late answers check a lifetime
 * watch and _disposed before they touch the view, and redrawView() clears the old tile away before
 * it builds the next.
 */
#include "StoryView.h"

#include "Replies.h"
#include "RowContext.h"
#include "application/models/Render.h"
#include "applib/application/controllers/Controller.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/utilities/DrawingHelper.h"
#include "managers/KestroService.h"
#include "platform/display/Bitmap.h"
#include "platform/display/MouseEvent.h"
#include "platform/tween/DisplayTween.h"

#include <QRandomGenerator>

#include <cmath>
#include <exception>

namespace kestro {

namespace {

// One source shared by every view, made on first use. It stays empty until setRandomSource() fills
// it, and random() then falls back to Qt's generator.
std::function<double()> &randomSource()
{
    static std::function<double()> source;
    return source;
}

std::function<QDateTime()> &nowSource()
{
    static std::function<QDateTime()> source;
    return source;
}

QDateTime now()
{
    return nowSource() ? nowSource()() : QDateTime::currentDateTime();
}

const char *const WEEKDAYS[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

} // namespace

StoryView::StoryView(const Value &row) : _row(row), _highlightColor(colourSetting("HighlightColor"))
{
    _context = RowContext::of(row.get(QStringLiteral("controller")));
    _story = row.get(QStringLiteral("story")).objectAs<Story>();
    if (_story)
        _render = Render::fromObject(_story->getProperty(QStringLiteral("last_render")));
    const double width = row.get(QStringLiteral("width")).toNumber();
    const double height = row.get(QStringLiteral("height")).toNumber();
    // Grows the row's size by 5 % in whole units: a width of 200 becomes 200 + floor(10) = 210. A
    // width that is not a finite number gives 0.
    _tileWidth = std::isfinite(width) ? width + std::floor(0.05 * width) : 0;
    _tileHeight = std::isfinite(height) ? height + std::floor(0.05 * height) : 0;
    // Reads an optional number of the row; one that is not finite is replaced, so that it cannot
    // spread through the layout.
    const auto number = [&row](const char *key, double fallback) {
        const double n = row.get(QLatin1String(key)).toNumber();
        return std::isfinite(n) ? n : fallback;
    };
    _cellLeft = number("cellLeft", 0);
    _cellTop = number("cellTop", 0);
    // The base class is called by name because this class's own setWidth() does nothing. Without
    // cell sizes the cell is as large as the tile.
    UIComponent::setWidth(number("cellWidth", _tileWidth));
    UIComponent::setHeight(number("cellHeight", _tileHeight));
    place();
    setName(_story ? _story->id() : QString());
}

StoryView::~StoryView()
{
    // Covers a view that is destroyed without dispose() having been called.
    clearTimers();
}

void StoryView::setWidth(double)
{
}

double StoryView::random()
{
    const double r = randomSource() ? randomSource()() : QRandomGenerator::global()->generateDouble();
    // Keeps a supplied source below 1 as well. An exact 1 would make build() pick a fourth tack,
    // where floor(r * 3) + 1 should give 1 to 3.
    return std::clamp(r, 0.0, std::nextafter(1.0, 0.0));
}

void StoryView::setRandomSource(std::function<double()> source)
{
    randomSource() = std::move(source);
}

void StoryView::setNowSource(std::function<QDateTime()> source)
{
    nowSource() = std::move(source);
}

void StoryView::place()
{
    // Whole degrees from -6 to 5, since the random number never reaches 1.
    _tilt = std::floor(random() * 12) - 6;
    // Shifts by about 5 % of the tile to either side. For a width of 210 the floor gives 0 to 20,
    // and less 10.5 that is -10.5 to 9.5.
    _offsetX = std::floor(random() * 0.1 * _tileWidth) - 0.05 * _tileWidth;
    _offsetY = std::floor(random() * 0.1 * _tileHeight) - 0.05 * _tileHeight;
}

QString StoryView::ordinal(int day)
{
    // 11, 12 and 13 fall through to "th" although they end in 1, 2 and 3, so the days are listed
    // singly and not worked out from the last digit.
    switch (day) {
    case 1:
    case 21:
    case 31:
        return QStringLiteral("st");
    case 2:
    case 22:
        return QStringLiteral("nd");
    case 3:
    case 23:
        return QStringLiteral("rd");
    default:
        return QStringLiteral("th");
    }
}

QString StoryView::dateText(const QDateTime &updated, const QDateTime &now)
{
    if (!updated.isValid() || !now.isValid())
        return QString();
    const QDateTime local = updated.toLocalTime();
    const QDateTime limit = now.toLocalTime().addDays(-7);
    // The comparison is strict: at noon on June 15th, a change at noon on June 8th reads "June
    // 8th", and one a minute later reads as a weekday. A date later than now also gives a weekday.
    if (local > limit)
        return QLatin1String(WEEKDAYS[local.date().dayOfWeek() - 1]);
    const QDate date = local.date();
    // Qt counts weekdays (Monday is 1) and months from 1, the name tables from 0, hence the - 1 in
    // both lookups.
    return QLatin1String(MONTHS[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.day()) + ordinal(date.day());
}

// ---- building

void StoryView::buildView()
{
    if (_built || _disposed)
        return;
    _built = true;
    build();
}

void StoryView::build()
{
    // The random tilt and shift go on this inner component and not on the view, so the view's own
    // cell stays straight and in place in the grid.
    _tile = std::make_shared<UIComponent>();
    _tile->setName(QStringLiteral("tile"));
    _tile->setSize(_tileWidth, _tileHeight);
    _tile->setPosition(_cellLeft + _offsetX, _cellTop + _offsetY);
    _tile->setRotation(_tilt);
    addChild(_tile);

    _picture = std::make_shared<Bitmap>(QImage(), true);
    _picture->setName(QStringLiteral("picture"));
    _tile->addChild(_picture);

    // Added after the picture so that it lies above it and receives the mouse. It stays hidden
    // until showPicture() knows the fitted size.
    _border = std::make_shared<UIComponent>();
    _border->setName(QStringLiteral("border"));
    _border->setSize(_tileWidth, _tileHeight);
    _border->setVisible(false);
    _tile->addChild(_border);

    _labelBox = std::make_shared<UIComponent>();
    _labelBox->setName(QStringLiteral("label"));
    _labelBox->setSize(_tileWidth, LABEL_HEIGHT);
    _labelBox->setY(_tileHeight);
    _labelBox->setVisible(false);
    _tile->addChild(_labelBox);

    // Frame and label react alike, so together they act as one button. Each token is kept with a
    // weak reference to its target, so that redrawView() and dispose() can take the handlers off
    // without keeping the target alive.
    for (const std::shared_ptr<UIComponent> &target : {_border, _labelBox}) {
        const std::weak_ptr<DisplayObject> weak = target;
        _handlers.emplace_back(weak, target->addEventListener(QLatin1String(MouseEvent::MOUSE_DOWN),
                                                              [this](Event &) { onPress(); }));
        _handlers.emplace_back(weak, target->addEventListener(QLatin1String(MouseEvent::CLICK),
                                                              [this](Event &) { onTap(); }));
        _handlers.emplace_back(weak, target->addEventListener(QLatin1String(MouseEvent::MOUSE_OUT),
                                                              [this](Event &) { onRelease(); }));
        _handlers.emplace_back(weak, target->addEventListener(QLatin1String(MouseEvent::RELEASE_OUTSIDE),
                                                              [this](Event &) { onRelease(); }));
    }

    QString updated;
    if (_story)
        updated = _story->updateDate();
    QDateTime when;
    // A date that cannot be read must not stop the tile from being built: it becomes an invalid
    // date, for which dateText() gives an empty text.
    try {
        if (!updated.isEmpty())
            when = Helper::toDate(updated);
    } catch (const std::exception &) {
        when = QDateTime();
    }
    _dateText = dateText(when, now());

    _tackName = QStringLiteral("Tack%1").arg(int(std::floor(random() * 3)) + 1);
    const double side = Configuration::Instance().appButtonHeight();
    _tack = std::make_shared<AppButton>(_context ? _context->controller() : nullptr);
    _tack->setName(_tackName);
    _tack->setSize(side, side);
    // Centred on the top edge, with a third of its height above the tile.
    _tack->setPosition((_tileWidth - side) / 2, -side / 3);
    _tack->backgroundAlpha = 0;
    _tack->borderAlpha = 0;
    _tack->borderSelectedAlpha = 0;
    // The tack is decoration and takes no mouse input, neither itself nor through its children.
    _tack->setMouseEnabled(false);
    _tack->setMouseChildren(false);
    _tack->setVisible(false);
    _tile->addChild(_tack);
    _tack->buildView();
    if (IconImage *icon = _tack->image()) {
        icon->setSize(side, side);
        icon->setPosition(0, 0);
    }

    drawBorder();
    drawLabelBox();
    // Comes last, since an answer needs the tile, frame, label and tack to be there.
    requestPicture();
}

void StoryView::drawBorder(bool pressed)
{
    if (!_border)
        return;
    const quint32 c = pressed ? _highlightColor : 0xFFFFFF;
    const double w = _border->componentWidth(), h = _border->componentHeight();
    Graphics &g = _border->graphics();
    g.clear();
    // Clear over the picture, so that a tap anywhere on it reaches the frame.
    g.beginFill(0xFFFFFF, 0);
    g.drawRect(0, 0, w, h);
    g.endFill();
    // The thin outline goes round frame and label together. The white line, 10 wide and centred on
    // -5, reaches out to -10, so this one runs at -10.5. Below, it ends at h + 65.5, just past the
    // label, which reaches 60 + 5 under the picture.
    g.lineStyle(1, 0xBBBBBB, 1);
    g.drawRoundRect(-10.5, -10.5, w + 21, h + 76, 18, 18);
    g.lineStyle(10, c, 1);
    g.drawRoundRect(-5, -5, w + 10, h + 10, 8, 8);
    g.lineStyle();
}

void StoryView::drawLabelBox(bool pressed)
{
    if (!_labelBox)
        return;
    // Uses the same colours as drawBorder(), so both must be redrawn together when the pressed
    // state changes.
    const quint32 c = pressed ? _highlightColor : 0xFFFFFF;
    const double w = _labelBox->componentWidth(), h = _labelBox->componentHeight();
    Graphics &g = _labelBox->graphics();
    g.clear();
    g.lineStyle(10, c, 1);
    g.beginFill(c, 1);
    g.drawRoundRect(-5, -5, w + 10, h + 5, 8, 8);
    g.endFill();
    g.lineStyle();
}

// ---- the picture

void StoryView::requestPicture()
{
    if (_disposed || !_story)
        return;
    const QString address = _story->getProperty(QStringLiteral("image_url")).toString();
    if (address.contains(QLatin1String("missing"))) {
        // Asked again each second until the server has made it; the loop ends
        // with the tile and when the kest is gone.
        _refetchTimer = Helper::sleep(REFETCH_MS, [this] { refetch(); }, watch());
        return;
    }
    // The number is copied into the callback, so an answer is used only if no later request or
    // redraw has raised the counter since.
    const int request = ++_pictureRequest;
    const Lifetime::Watch alive = watch();
    Service &service = Service::Instance();
    service.call(service.method(QStringLiteral("getImage")),
                 {Value(IMAGE_CACHE), Value(_story->id()), Value(address),
                  Value::callback([this, alive, request](const ValueList &a) {
                      // The watch is tested first: once it has expired, the view's members must
                      // not be read.
                      if (alive.expired() || _disposed || request != _pictureRequest)
                          return;
                      onPicture(Replies::first(a));
                  }),
                  Value::record({{QStringLiteral("cacheImage"), true}})});
}

void StoryView::refetch()
{
    // This timer has fired, so its id is forgotten and clearTimers() will not cancel it later.
    _refetchTimer = 0;
    if (_disposed || !_story)
        return;
    ++_refetches;
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getStory")),
                             {Value(_story->id()), Value::callback([this, alive](const ValueList &a) {
                                  if (alive.expired() || _disposed)
                                      return;
                                  const Value result = Replies::first(a);
                                  auto story = Replies::failed(result) ? nullptr : result.get(QStringLiteral("story")).objectAs<Story>();
                                  // The kest is gone, or the server cannot say: the tile stays without picture.
                                  if (!story)
                                      return;
                                  // The fresh kest may carry a new address, so requestPicture()
                                  // looks at it again: it either loads the picture or sets the
                                  // next wait. The next question is therefore asked only after
                                  // this answer.
                                  _story = story;
                                  _render = Render::fromObject(_story->getProperty(QStringLiteral("last_render")));
                                  requestPicture();
                              }),
                              Value::record({{QStringLiteral("force"), true}})});
}

void StoryView::onPicture(const Value &result)
{
    const Value image = result.isRecord() ? result.get(QStringLiteral("image")) : Value();
    if (!image.isImage() || image.toImage().isNull()) {
        // No picture to show: the tile still stands, blank, so the kest can be opened.
        Logger::Instance().warn(QStringLiteral("StoryView: no picture for kest ") + (_story ? _story->id() : QString()));
        // At least 1 by 1, because a QImage with a zero side is null and could not be filled or
        // shown.
        QImage blank(int(std::max(1.0, _tileWidth)), int(std::max(1.0, _tileHeight)), QImage::Format_RGB32);
        blank.fill(0xEEEEEE);
        showPicture(blank);
        return;
    }
    showPicture(image.toImage());
}

void StoryView::showPicture(const QImage &image)
{
    if (!_tile || !_tack) {
        // Arrived before the tile stood (a picture from memory): once more a moment later.
        Logger::Instance().log(QStringLiteral("StoryView: picture came before the tile was built"));
        _lateTimer = Helper::sleep(LATE_PICTURE_MS, [this, image] { showPicture(image); }, watch());
        return;
    }
    // A picture of 420 by 210 fitted to 210 by 105 in a tile of 210 by 210 is scaled by 0.5 and
    // sits 52.5 down, with its label at 157.5.
    const QRectF fitted = Helper::scaleToFit(QRectF(0, 0, _tileWidth, _tileHeight), QRectF(0, 0, image.width(), image.height()));
    _fittedWidth = fitted.width();
    _fittedHeight = fitted.height();
    _picture->setBitmapData(image);
    _picture->setSmoothing(true);
    _picture->setScaleX(image.width() > 0 ? _fittedWidth / image.width() : 1);
    _picture->setScaleY(image.height() > 0 ? _fittedHeight / image.height() : 1);
    const double left = (_tileWidth - _fittedWidth) / 2, top = (_tileHeight - _fittedHeight) / 2;
    _picture->setPosition(left, top);
    // The size has to be set before drawBorder(), which draws from the component's width and
    // height; the same holds for the label box and drawLabelBox() below.
    _border->setSize(_fittedWidth, _fittedHeight);
    _border->setPosition(left, top);
    drawBorder(_pressed);
    _border->setVisible(true);
    // Under the frame, whatever the picture's proportions.
    _labelBox->setSize(_fittedWidth, LABEL_HEIGHT);
    _labelBox->setPosition(left, top + _fittedHeight);
    // Takes out an earlier date text, which would otherwise stay under the new one.
    _labelBox->removeChildren();
    drawLabelBox(_pressed);
    DrawingHelper::addTextAsBitmapToComponent(_dateText, *_labelBox, DATE_SIZE, 0x000000, true, true);
    _labelBox->setVisible(true);
    _tack->setVisible(true);
    // From here on onPress() and onTap() respond.
    _shown = true;
}

// ---- touch

void StoryView::onPress()
{
    if (!_shown || _disposed)
        return;
    _pressed = true;
    drawBorder(true);
    drawLabelBox(true);
    // A second press restarts the full second; otherwise the first press's timer would end the
    // highlight early.
    Helper::cancel(_pressTimer);
    // Nothing here listens for the button coming up inside the tile, so after a plain tap this
    // timer ends the highlight unless the pointer leaves first.
    _pressTimer = Helper::sleep(PRESS_MS, [this] { onRelease(); }, watch());
}

void StoryView::onRelease()
{
    Helper::cancel(_pressTimer);
    _pressTimer = 0;
    // The pointer also leaves tiles that were not pressed, and those need no redrawing.
    if (!_pressed)
        return;
    _pressed = false;
    drawBorder();
    drawLabelBox();
}

void StoryView::onTap()
{
    if (!_shown || _disposed)
        return;
    sendShow();
}

void StoryView::sendShow()
{
    Controller *controller = _context ? _context->controller() : nullptr;
    if (!controller || !_story)
        return;
    FormEvent show(FormEvent::SELECT);
    show.name = QStringLiteral("Show");
    show.value = _story->id();
    // Holds the view until the dispatch returns, since a listener may drop the last other
    // reference to it. The view must be owned by a shared_ptr for this.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    controller->dispatchEvent(show);
}

// ---- drop, redraw, dispose

void StoryView::drop()
{
    if (!_tile)
        return;
    if (auto down = DisplayTween::create(_tile, QStringLiteral("y"), 4 * _tileHeight, DROP_MS))
        down->start();
    if (auto turn = DisplayTween::create(_tile, QStringLiteral("rotation"), DROP_ROTATION, DROP_TURN_MS))
        turn->start();
    Helper::cancel(_dropTimer);
    // 1500 ms is later than the end of both movements (800 and 850 ms), so the tile is not hidden
    // halfway down.
    _dropTimer = Helper::sleep(DROP_HIDE_MS, [this] {
        if (_tile)
            _tile->setVisible(false);
    }, watch());
}

void StoryView::redrawView(const std::shared_ptr<Story> &story, const std::shared_ptr<Render> &render)
{
    if (_disposed)
        return;
    // Must come before the new tile is built: a drop timer still running would hide that one, and
    // a waiting refetch would run beside the new request.
    clearTimers();
    for (const auto &[target, token] : _handlers)
        if (auto t = target.lock())
            t->removeEventListener(token);
    _handlers.clear();
    removeChildren();
    _tile.reset();
    _border.reset();
    _labelBox.reset();
    _tack.reset();
    _shown = _pressed = false;
    // Raised here too because requestPicture() leaves the counter alone when the address is
    // "missing"; a picture asked for before the redraw would then still be accepted.
    ++_pictureRequest;
    // Without a kest the present one stays, whereas the render is replaced even by null.
    if (story)
        _story = story;
    _render = render;
    setName(_story ? _story->id() : QString());
    place();
    // Also set for a view that was never built, so that a later buildView() does not add a second
    // tile.
    _built = true;
    build();
    // build() hides the tack until the picture comes; after a redraw it shows at once.
    if (_tack)
        _tack->setVisible(true);
}

void StoryView::clearTimers()
{
    // Goes through pointers to the members so that each id is really set to 0, which makes a
    // second call harmless.
    for (Clock::TimerId *timer : {&_refetchTimer, &_pressTimer, &_lateTimer, &_dropTimer}) {
        Helper::cancel(*timer);
        *timer = 0;
    }
}

void StoryView::dispose()
{
    if (_disposed)
        return;
    // Set first, so that picture and kest answers still on their way are dropped and buildView()
    // and redrawView() do nothing from now on. The tile itself stays on display.
    _disposed = true;
    clearTimers();
    for (const auto &[target, token] : _handlers)
        if (auto t = target.lock())
            t->removeEventListener(token);
    _handlers.clear();
}

} // namespace kestro
