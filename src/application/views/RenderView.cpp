/*
 * Shows one render of a story inside a RenderModal, from the first request to the finished picture
 * and its buttons. buildView asks for the story, onStory settles which render to show, and
 * pollRender repeats its request until the render is done; displayRender then loads a GIF or a
 * poster, and showControls adds the bar and buttons below it. The layout runs on the component's
 * height: each part is placed from the current height and then enlarges it, so the order of the
 * build calls matters. Answers arrive later, so callbacks test a lifetime watch and _disposed
 * before touching members. The choosers close the modal and leave the rest to the main controller.
 */
#include "RenderView.h"

#include "Replies.h"
#include "RowContext.h"
#include "application/controllers/MainController.h"
#include "application/models/Render.h"
#include "application/views/bars/SocialBar.h"
#include "application/views/modals/RenderModal.h"
#include "applib/application/models/User.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/application/views/forms/LoadingForm.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/forms/ChooserParts.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/application/views/forms/SliderView.h"
#include "events/AppEvent.h"
#include "managers/KestroService.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/GifPlayer.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/TextField.h"
#include "platform/media/CameraRoll.h"
#include "platform/media/Permissions.h"
#include "platform/urlopen/UrlOpener.h"

#include <QRegularExpression>

#include <cmath>
#include <exception>

namespace kestro {

namespace {

// Turns a missing field into an empty string, so the isEmpty tests further on cover both an absent
// and an empty value.
QString text(const Value &value)
{
    return value.isNullish() ? QString() : value.toString();
}

} // namespace

// Copies what it needs out of the row and sends nothing yet; the requests start in buildView. An
// absent renderUid stays empty here and is filled in by onStory from the story's last render.
RenderView::RenderView(const Value &row) : _row(row), _highlightColor(colourSetting("HighlightColor"))
{
    _context = RowContext::of(row.get(QStringLiteral("controller")));
    _storyID = text(row.get(QStringLiteral("storyID")));
    _renderUid = text(row.get(QStringLiteral("renderUid")));
    _loadingLabel = text(row.get(QStringLiteral("label")));
    if (_loadingLabel.isEmpty())
        _loadingLabel = QStringLiteral("Loading...");
    Configuration &config = Configuration::Instance();
    // Falls back on the ideal size while the configuration has no positive one. A width of 0 would
    // make buildView return without building.
    const double width = config.nativeAppWidth() > 0 ? config.nativeAppWidth() : Configuration::IDEAL_WIDTH;
    const double height = config.nativeAppHeight() > 0 ? config.nativeAppHeight() : Configuration::IDEAL_HEIGHT;
    setSize(width, height);
}

RenderView::~RenderView()
{
    // Covers a view that is destroyed without dispose. After dispose both ids are already 0.
    Helper::cancel(_pollTimer);
    Helper::cancel(_posterTimer);
}

RenderModal *RenderView::form() const
{
    // Null when there is no context, or when the row sits in some other form than a RenderModal.
    // Callers test for null before using it.
    const auto f = _context ? _context->form() : nullptr;
    return dynamic_cast<RenderModal *>(f.get());
}

MainController *RenderView::main() const
{
    return dynamic_cast<MainController *>(_context ? _context->controller() : nullptr);
}

QString RenderView::kestID() const
{
    // The render's own story ID wins over the one from the row, which serves until a render is
    // known or when the render carries none.
    return _render && !_render->storyID().isEmpty() ? _render->storyID() : _storyID;
}

bool RenderView::isOwnStory() const
{
    // False until the story has arrived, so nothing reserved for the maker is offered before that.
    // The test for an empty creator keeps a story without a user ID from matching a user whose ID
    // is also empty.
    const auto user = ApplicationController::current_user();
    if (!user || !_story)
        return false;
    const QString creator = _story->userID();
    return !creator.isEmpty() && creator == user->id();
}

bool RenderView::isOpenableAddress(const QUrl &url)
{
    // A web scheme alone isn't enough: the host must be there too. A file or mailto address is
    // turned down by its scheme, and an http address without a host by the host test.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString RenderView::downloadName(const QString &uid)
{
    // A uid becomes part of a file name only if it has 1 to 64 letters, digits, underscores or
    // hyphens. "ab_12" gives "kest-ab_12", while "a/b" or an empty uid gives plain "kest".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(uid).hasMatch() ? QStringLiteral("kest-") + uid : QStringLiteral("kest");
}

void RenderView::listenTo(const std::shared_ptr<DisplayObject> &target, const QString &type, std::function<void()> handler)
{
    if (!target)
        return;
    // The listener captures this without a watch, so its token is kept for dispose to take it off
    // again. The _disposed test stops a handler that still fires while the view is being torn
    // down.
    _handlers.emplace_back(target, target->addEventListener(type, [this, handler = std::move(handler)](Event &) {
                               if (!_disposed)
                                   handler();
                           }));
}

// ---- building

void RenderView::buildView()
{
    // Builds once. A call that comes before the view has a width returns with _built still false,
    // so a later call can do the work.
    if (_built || _disposed || componentWidth() <= 0)
        return;
    _built = true;
    // A clear face over the whole viewer takes the double taps.
    graphics().clear();
    graphics().beginFill(0x000000, 0);
    graphics().drawRect(0, 0, componentWidth(), componentHeight());
    graphics().endFill();

    showLabel(_loadingLabel);
    showLoading();
    showEdit();
    // shared_from_this needs the view to be owned by a shared_ptr already, so buildView can't be
    // called from the constructor or on a stack object.
    listenTo(shared_from_this(), QLatin1String(MouseEvent::DOUBLE_CLICK), [this] { onDoubleTap(); });

    const Lifetime::Watch alive = watch();
    getStory(_storyID, [this, alive](std::shared_ptr<Story> story) {
        // The watch must be tested first: once it has expired the view is gone, and reading
        // _disposed would touch freed memory. The other callbacks keep the same order.
        if (!alive.expired() && !_disposed)
            onStory(story);
    });
}

void RenderView::showLabel(const QString &label)
{
    // Made on first use and kept afterwards, so later calls change only the text. onStory relies
    // on this when it reads the label's y right after showLabel.
    if (!_statusLabel) {
        _statusLabel = std::make_shared<TextField>();
        _statusLabel->setName(QStringLiteral("status"));
        TextFormat format;
        format.font = Fonts::family();
        format.size = 55;
        format.color = 0xFFFFFF;
        format.align = TextFormat::Align::Center;
        _statusLabel->setDefaultTextFormat(format);
        _statusLabel->setMouseEnabled(false);
        _statusLabel->setWidth(componentWidth());
        _statusLabel->setHeight(70);
        // Sits a little below the middle, raised by the same fifth of the design height as the
        // loading form. With a design height of 1000 this gives 500 + 105 - 200 - 10 = 395.
        _statusLabel->setY(DESIGN_HEIGHT / 2 + 105 - DESIGN_HEIGHT / 5 - 10);
    }
    _statusLabel->setText(label);
    if (_statusLabel->parent() != this)
        addChild(_statusLabel);
}

void RenderView::hideLabel()
{
    // The parent test makes a repeated call harmless. The label object itself is kept, so
    // showLabel can add it again.
    if (_statusLabel && _statusLabel->parent() == this)
        removeChild(_statusLabel.get());
}

void RenderView::showLoading()
{
    if (!_loading) {
        _loading = std::make_shared<LoadingForm>(_context ? _context->controller() : nullptr, 0, 0xFFFFFF);
        _loading->setName(QStringLiteral("loading"));
        _loading->setPercentSize(false);
        _loading->setSize(componentWidth(), DESIGN_HEIGHT);
        _loading->setY(-DESIGN_HEIGHT / 5);
        // With mouse input off for the form and its children, taps over the spinner are left to
        // the viewer's own clear face.
        _loading->setMouseEnabled(false);
        _loading->setMouseChildren(false);
    }
    if (_loading->parent() != this)
        addChild(_loading);
}

void RenderView::hideLoading()
{
    if (_loading && _loading->parent() == this)
        removeChild(_loading.get());
}

void RenderView::showEdit()
{
    RenderModal *modal = form();
    // The button is built by the modal for its header, not added as a child here. Without a modal
    // there is no place for it, and the second test keeps a repeated call from building another.
    if (!modal || _editButton)
        return;
    _editButton = modal->buildHeaderRightButton(QStringLiteral("Sketch"));
    _editButton->setX(_editButton->x() + 15);
    if (IconImage *icon = _editButton->image()) {
        // Leaves 25 units above and below the icon and centres it. A button 200 wide and 120 high
        // gets a side of 70 at x 65 and y 25; the lower limit of 1 keeps a low button from giving
        // a zero or negative side.
        const double side = std::max(1.0, _editButton->componentHeight() - 50);
        icon->setSize(side, side);
        icon->setPosition((_editButton->componentWidth() - side) / 2, (_editButton->componentHeight() - side) / 2);
    }
    listenTo(_editButton, QLatin1String(DisplayEvent::SELECT), [this] { onEditSelect(); });
}

// ---- fetching and polling

void RenderView::getStory(const QString &id, std::function<void(std::shared_ptr<Story>)> callback)
{
    // A failed reply reaches the callback as nullptr, so callers need a single null test. The
    // lambda holds nothing of the view; guarding against a view that has gone is up to the
    // caller's callback.
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getStory")),
                             {Value(id), Value::callback([callback](const ValueList &a) {
                                  const Value result = Replies::first(a);
                                  callback(Replies::failed(result) ? nullptr : result.get(QStringLiteral("story")).objectAs<Story>());
                              })});
}

void RenderView::getRender(const QString &storyID, const QString &renderID,
                           std::function<void(std::shared_ptr<Render>)> callback)
{
    // Counts the requests as they are sent, so each poll adds one, whatever the answer turns out
    // to be.
    ++_renderRequests;
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getRender")),
                             {Value(storyID), Value(renderID), Value::callback([callback](const ValueList &a) {
                                  const Value result = Replies::first(a);
                                  callback(Replies::failed(result) ? nullptr : result.get(QStringLiteral("render")).objectAs<Render>());
                              }),
                              Value::record({{QStringLiteral("force"), true}})});
}

void RenderView::onStory(const std::shared_ptr<Story> &story)
{
    // Without the kest the viewer goes no further: label and spinner stay.
    if (!story)
        return;
    _story = story;
    if (_renderUid.isEmpty()) {
        // A viewer opened without a uid takes the story's last render. Setting _render here as
        // well means the choosers and the double tap have a render to work with before the first
        // poll is answered.
        if (auto last = Render::fromObject(story->getProperty(QStringLiteral("last_render")))) {
            _render = last;
            _renderUid = last->uid();
        }
    }
    if (RenderModal *modal = form())
        modal->setTitle(QStringLiteral("Kest by ") + story->username());
    if (_renderUid.isEmpty()) {
        // Nothing to ask for: the kest has never been rendered. Its Settings
        // still offer a first render, a duplicate and the delete.
        _polling = false;
        hideLoading();
        showLabel(NO_RENDER);
        // The label's 70 plus a gap of 40 become the height, from which buildSettingsButton then
        // places itself. With the label at 395 the height is 505, the button lands at 525 and the
        // height ends at 645. resize must come last, to redraw the face at that final height and
        // tell the modal.
        setHeight(_statusLabel->y() + 70 + 40);
        buildSettingsButton();
        resize(componentHeight());
        return;
    }
    pollRender();
}

void RenderView::pollRender()
{
    // The timer that led here has fired, so its id is dropped and dispose won't cancel a stale
    // one.
    _pollTimer = 0;
    // _requestOut keeps to one request at a time, so a slow answer is never overtaken by a second
    // poll.
    if (_disposed || !_polling || _requestOut)
        return;
    _requestOut = true;
    const Lifetime::Watch alive = watch();
    getRender(_storyID, _renderUid, [this, alive](std::shared_ptr<Render> render) {
        if (alive.expired() || _disposed)
            return;
        // Cleared before onRender, since that may schedule the next poll, which would return at
        // once if the flag were still set.
        _requestOut = false;
        onRender(render);
    });
}

void RenderView::onRender(const std::shared_ptr<Render> &render)
{
    // A null answer leaves the last known render in place, so a failed poll loses nothing and just
    // leads to another one.
    if (render)
        _render = render;
    if (render && render->isDone()) {
        _polling = false;
        displayRender();
        return;
    }
    // Not done, or not known: asked again 500 ms after this answer.
    if (_polling)
        _pollTimer = Helper::sleep(POLL_MS, [this] { pollRender(); }, watch());
}

// ---- display

void RenderView::displayRender()
{
    if (!_render || _disposed)
        return;
    // TYPE_GIF is the one type with a player of its own; a render of whatever other type is shown
    // as a still picture.
    if (_render->renderType() == Render::TYPE_GIF)
        showGIF();
    else
        showPoster();
}

void RenderView::showGIF()
{
    // _gifLoading covers the time while the request is out, _gifLoaded the time after it has
    // ended, well or badly. Together they keep displayRender from starting a second load.
    if (_gifLoading || _gifLoaded)
        return;
    QString address = _render->imageURL();
    // A file already cached under this render's uid takes the place of the remote address, and
    // goes through the same streamGIF call.
    const Value stored = Cache::Instance().getFileItem(GIF_CACHE, _render->uid());
    if (stored.isRecord() && !stored.get(QStringLiteral("url")).isNullish())
        address = stored.get(QStringLiteral("url")).toString();
    if (address.isEmpty()) {
        _gifLoaded = true;
        return;
    }
    // Returns with both flags still false, unlike the empty address above, so another call to
    // displayRender would look at the address again.
    if (address.contains(QLatin1String("missing")))
        return;
    _gifLoading = true;
    const Lifetime::Watch alive = watch();
    Service::Instance().call(
        KestroService::Instance().operation(QStringLiteral("streamGIF")),
        {Value(address), Value::callback([this, alive](const ValueList &a) {
             if (alive.expired() || _disposed)
                 return;
             // The first callback delivers the open stream, the second the result. The stream is
             // held between the two so that dispose can close it in the middle of a transfer.
             _stream = Replies::first(a).get(QStringLiteral("urlStream")).object();
         }),
         Value::callback([this, alive](const ValueList &a) {
             if (alive.expired() || _disposed)
                 return;
             onGIF(Replies::first(a));
         }),
         Value::record({{QStringLiteral("timeout"), GIF_REQUEST_TIMEOUT}})});
}

void RenderView::closeStream()
{
    // Moving the pointer out empties _stream, so a second call finds null and returns. The local
    // copy keeps the stream alive until close has finished.
    const std::shared_ptr<ValueObject> held = std::move(_stream);
    auto *stream = dynamic_cast<KestroService::URLStream *>(held.get());
    if (!stream)
        return;
    // An exception is logged and goes no further, so that dispose can carry on with its remaining
    // steps.
    try {
        stream->close();
    } catch (const std::exception &error) {
        Logger::Instance().log(QStringLiteral("error: Could not close stream: ") + QString::fromUtf8(error.what()));
    }
}

void RenderView::onGIF(const Value &result)
{
    _gifLoading = false;
    if (Replies::failed(result) || !result.get(QStringLiteral("bytes")).isBytes()) {
        // Label and spinner stay; the GIF is not asked for again.
        closeStream();
        _gifLoaded = true;
        return;
    }
    // The bytes have all arrived, so the stream is let go here and a later dispose has nothing to
    // close.
    _stream.reset();
    const QByteArray bytes = result.get(QStringLiteral("bytes")).toBytes();
    auto player = std::make_shared<GifPlayer>();
    player->setName(QStringLiteral("gif"));
    // Tested before the label and spinner are hidden, so data that can't be loaded leaves both on
    // screen. _gifLoaded then means that the attempt is over, not that there is a picture.
    if (!player->load(bytes)) {
        Logger::Instance().log(QStringLiteral("GifPlayer: Async Decode Error Event: ") + player->errorString(),
                               Logger::ERROR);
        _gifLoaded = true;
        return;
    }
    hideLoading();
    hideLabel();
    _gifBytes = bytes;
    _gif = player;
    listenTo(_gif, QString::fromLatin1(GifPlayer::DECODED), [this] { _gifLoaded = true; });
    listenTo(_gif, QString::fromLatin1(GifPlayer::DECODE_ERROR), [this] {
        Logger::Instance().log(QStringLiteral("GifPlayer: Async Decode Error Event: ") + (_gif ? _gif->errorString() : QString()),
                               Logger::ERROR);
        _gifLoaded = true;
    });
    // Decoding may already have ended inside load, before the listeners above were attached.
    // Without this test the flag would wait for an event that has passed.
    if (_gif->isDecoded())
        _gifLoaded = true;
    // Without a valid size from the player, the size of its current bitmap is used. The GIF is
    // then scaled to the full width: 320 by 200 in a view 640 wide gives a scale of 2 and a height
    // of 400. A width of 0 keeps the scale at 1 and avoids a division by zero.
    const QSize size = _gif->gifSize().isValid() ? _gif->gifSize() : _gif->bitmapData().size();
    const double scale = size.width() > 0 ? componentWidth() / size.width() : 1;
    const double shownHeight = size.height() * scale;
    _gifBackground = std::make_shared<UIComponent>();
    _gifBackground->setName(QStringLiteral("gifBackground"));
    _gifBackground->graphics().beginFill(0xFFFFFF, 1);
    _gifBackground->graphics().drawRect(0, 0, componentWidth(), shownHeight);
    _gifBackground->graphics().endFill();
    _gifBackground->setY(RENDER_TOP);
    _gifBackground->setMouseEnabled(false);
    // Added before the GIF, so it lies beneath it and shows white through transparent pixels.
    addChild(_gifBackground);
    _gif->setSmoothing(false);
    _gif->setScale(scale);
    _gif->setPosition(0, RENDER_TOP);
    addChild(_gif);
    _gif->play();
    // Stored under the render's uid, the key showGIF looks up, so the next viewer of this render
    // can use the file.
    Cache::Instance().setFileItem(GIF_CACHE, _render->uid(), bytes);
    // Must come before showControls, which places the first control from the height set here. A
    // GIF shown 400 high gives 415, and the social bar then starts at 455.
    resize(shownHeight + 15);
    showControls();
}

void RenderView::showPoster()
{
    // _poster is set before the request goes out, so it marks the poster as asked for and not as
    // loaded. After a failed load it stays set, and the picture isn't requested again.
    if (_poster)
        return;
    const QString address = _render->imageURL();
    // Not made yet: label and spinner stay.
    if (address.isEmpty() || address.contains(QLatin1String("missing")))
        return;
    // Starts with an empty image and isn't on screen yet; onPoster fills it and adds it once the
    // picture is there.
    _poster = std::make_shared<Bitmap>(QImage(), true);
    _poster->setName(QStringLiteral("poster"));
    _poster->setPosition(0, RENDER_TOP);
    const Lifetime::Watch alive = watch();
    Service &service = Service::Instance();
    service.call(service.method(QStringLiteral("getImage")),
                 {Value(POSTER_CACHE), Value(_render->uid()), Value(address), Value::callback([this, alive](const ValueList &a) {
                      if (!alive.expired() && !_disposed)
                          onPoster(Replies::first(a));
                  }),
                  Value::record({{QStringLiteral("cacheImage"), true}})});
}

void RenderView::onPoster(const Value &result)
{
    // A reply that isn't a record becomes an empty value, so one test below covers a failed
    // request, a missing image and a null one.
    const Value image = result.isRecord() ? result.get(QStringLiteral("image")) : Value();
    if (!image.isImage() || image.toImage().isNull()) {
        // No picture: label and spinner stay, and nothing is offered to save.
        Logger::Instance().warn(QStringLiteral("RenderView: the poster could not be loaded"));
        return;
    }
    hideLoading();
    hideLabel();
    const QImage picture = image.toImage();
    const Value bytes = result.get(QStringLiteral("bytes"));
    // The bytes that came with the reply are kept for saving as they are. If there are none, or
    // they are empty, the picture is encoded as PNG; save tells the two apart by the first bytes.
    _posterBytes = bytes.isBytes() ? bytes.toBytes() : Helper::bitmapToPNGByteArray(picture);
    if (_posterBytes.isEmpty())
        _posterBytes = Helper::bitmapToPNGByteArray(picture);
    _poster->setBitmapData(picture);
    _poster->setSmoothing(true);
    addChild(_poster);
    // Scaling and controls wait for this delay, so the download button isn't there until
    // _posterBytes has been filled.
    _posterTimer = Helper::sleep(POSTER_SETTLE_MS, [this] {
        _posterTimer = 0;
        if (_disposed || !_poster)
            return;
        const QImage &shown = _poster->bitmapData();
        // Fits the poster to the view's width. A picture of 1200 by 1600 in a view 600 wide gets a
        // scale of 0.5, is shown 800 high and makes the view 815 high.
        const double scale = shown.width() > 0 ? componentWidth() / shown.width() : 1;
        _poster->setScale(scale);
        resize(shown.height() * scale + 15);
        showControls();
    }, watch());
}

void RenderView::resize(double height)
{
    setHeight(height);
    // The face that takes the double taps has to match the new height, so it is drawn afresh, at
    // least 1 high. A plain setHeight skips both this and the call to the modal, which is why the
    // build methods are followed by a resize.
    graphics().clear();
    graphics().beginFill(0x000000, 0);
    graphics().drawRect(0, 0, componentWidth(), std::max(height, 1.0));
    graphics().endFill();
    if (RenderModal *modal = form())
        modal->contentResized();
}

// ---- controls

void RenderView::showControls()
{
    // Keeps the controls from being built twice. The order below is fixed: the settings button is
    // placed under the social bar, and the download button takes its position and size from the
    // settings button.
    if (_shown)
        return;
    showSocialBar();
    buildSettingsButton();
    buildDownloadButton();
    _shown = true;
    resize(componentHeight());
}

void RenderView::showSocialBar()
{
    RenderModal *modal = form();
    // Without a modal the bar gets a null parent and an empty name; without a render it gets an
    // empty address.
    const std::shared_ptr<View> parentView = modal ? std::static_pointer_cast<View>(modal->shared_from_this()) : nullptr;
    _socialBar = std::make_shared<SocialBar>(parentView, modal ? modal->name() : QString(), _render ? _render->url() : QString());
    _socialBar->setPosition(BORDER_SIZE / 2, componentHeight() + 40);
    _socialBar->setWidth(componentWidth());
    _socialBar->buildView();
    addChild(_socialBar);
    const std::weak_ptr<SocialBar> weak = _socialBar;
    // Registered by hand because listenTo drops the event, and this handler needs its name. The
    // token still goes into _handlers, so dispose removes it with the others.
    _handlers.emplace_back(_socialBar, _socialBar->addEventListener(AppEvent::SHARE_RENDER, [this](Event &event) {
                               const auto *share = event.as<AppEvent>();
                               if (_disposed || !share || share->name != QLatin1String("instagram"))
                                   return;
                               // The picture is saved first and the library opened as the
                               // follow-up, so a failed save opens nothing.
                               download([] { UrlOpener::instance().open(QUrl(INSTAGRAM_LIBRARY)); });
                           }));
    setHeight(componentHeight() + _socialBar->componentHeight());
}

void RenderView::buildSettingsButton()
{
    const double w = componentWidth();
    _settingsButton = std::make_shared<ActionButton>(BUTTON_COLOR, BUTTON_COLOR, 0xFFFFFF);
    _settingsButton->setName(QStringLiteral("Settings"));
    _settingsButton->label = QStringLiteral("Settings");
    _settingsButton->fontSize = 30;
    _settingsButton->highlightFillColor = _highlightColor;
    _settingsButton->highlightBorderColor = _highlightColor;
    _settingsButton->highlightTextColor = 0xFFFFFF;
    // Takes 78% of the width after a margin of 4%. In a view 1000 wide the button is 780 wide and
    // runs from x 40 to 820.
    _settingsButton->setSize(std::round(0.78 * w), 70);
    _settingsButton->setPosition(0.04 * w, componentHeight() + 20);
    _settingsButton->buildView();
    addChild(_settingsButton);
    listenTo(_settingsButton, QLatin1String(DisplayEvent::SELECT), [this] { showSettings(); });
    // The button's 70 plus 50 of space below it. The download button shares this row and so adds
    // no height.
    setHeight(_settingsButton->y() + 70 + 50);
}

void RenderView::buildDownloadButton()
{
    if (!_settingsButton)
        return;
    const double w = componentWidth();
    const double settingsWidth = _settingsButton->componentWidth();
    _downloadButton = std::make_shared<ActionButton>(BUTTON_COLOR, BUTTON_COLOR, 0xFFFFFF);
    _downloadButton->setName(QStringLiteral("Download"));
    _downloadButton->iconName = QStringLiteral("Download");
    _downloadButton->highlightFillColor = _highlightColor;
    _downloadButton->highlightBorderColor = _highlightColor;
    // Takes what the settings button leaves free. In a view 1000 wide that is 1000 - 780 - 80 + 5
    // = 145, starting at x 825, which is 5 past the settings button.
    _downloadButton->setSize(w - settingsWidth - 0.08 * w + 5, 70);
    _downloadButton->setPosition(_settingsButton->x() + settingsWidth + 5, _settingsButton->y());
    _downloadButton->buildView();
    if (Bitmap *icon = _downloadButton->icon()) {
        const QImage &picture = icon->bitmapData();
        if (!picture.isNull()) {
            // Each axis has its own scale, so the icon becomes 80 by 80 whatever its shape: a
            // picture of 40 by 20 gets 2 and 4. A null picture is skipped, as its zero width would
            // be divided by.
            icon->setScaleX(80.0 / picture.width());
            icon->setScaleY(80.0 / picture.height());
        }
        // The icon is taller than the button's 70, so centring it gives a y of -5.
        icon->setPosition((_downloadButton->componentWidth() - 80) / 2, (70 - 80) / 2.0);
    }
    addChild(_downloadButton);
    listenTo(_downloadButton, QLatin1String(DisplayEvent::SELECT), [this] { download(); });

    // Covers the seam between the two buttons.
    _seam = std::make_shared<UIComponent>();
    _seam->setName(QStringLiteral("seam"));
    _seam->setMouseEnabled(false);
    _seam->graphics().beginFill(0x000000, 1);
    _seam->graphics().drawRect(0, 0, 14, 75);
    _seam->graphics().endFill();
    // Centres the strip on the gap of 5. With the settings button ending at 820, the strip starts
    // at 815.5 and its middle is 822.5, halfway between 820 and 825. Its 75 of height reach 2.5
    // past the buttons above and below.
    _seam->setPosition(_settingsButton->x() + settingsWidth + 5 - 7 - 2.5, _settingsButton->y() - 2.5);
    addChild(_seam);
}

// ---- the choosers

void RenderView::showSettings()
{
    RenderModal *modal = form();
    if (!modal || (!_render && !_story))
        return;
    const QString medium = QStringLiteral("Medium");
    const QString large = QStringLiteral("Large");
    // The first argument of an entry is the id that comes back as the answer, the second the text
    // shown. Here the id "Cancel" belongs to the Delete entry, so the handler below must go by ids
    // and not by what they seem to say.
    Value rows = Value::list(
        {Value::list({ChooserParts::entry(QStringLiteral("Copy"), QStringLiteral("Duplicate"), medium)}),
         Value::list({ChooserParts::entry(QStringLiteral("Gif"), QStringLiteral("Video"), large),
                      ChooserParts::entry(QStringLiteral("Poster"), QStringLiteral("Image"), large)})});
    // Only the kest's maker may delete it.
    if (isOwnStory())
        rows.push(Value::list({ChooserParts::entry(QStringLiteral("Cancel"), QStringLiteral("Delete"))}));
    auto chooser = std::make_shared<SelectView>(main(), QStringLiteral("Settings"), rows);
    chooser->setName(QStringLiteral("SettingsChooser"));
    // Over the whole modal, whatever the screen's width.
    chooser->setViewSize(modal->viewWidth(), modal->viewHeight());
    const Lifetime::Watch alive = watch();
    // The chooser is a child of the modal and its listener isn't in _handlers, so dispose doesn't
    // remove it. The watch is what stops an answer that comes after the viewer has gone.
    chooser->addEventListener(FormEvent::SELECT, [this, alive](Event &event) {
        const auto *answer = event.as<FormEvent>();
        if (alive.expired() || _disposed || !answer)
            return;
        const QString id = answer->value.toString();
        if (id == QLatin1String("Cancel"))
            showDeleteSelect();
        else if (id == QLatin1String("Gif"))
            showGIFSelect();
        else if (id == QLatin1String("Poster"))
            showComicSelect();
        else if (id == QLatin1String("Copy"))
            showDuplicate();
    });
    modal->addChild(chooser);
}

void RenderView::showGIFSelect()
{
    RenderModal *modal = form();
    if (!modal || (!_render && !_story))
        return;
    // The slider starts at the current render's delay, or at the default when there is no render
    // or it holds no delay.
    const Value delay = _render ? _render->getProperty(QStringLiteral("delay")) : Value();
    auto slider = std::make_shared<SliderView>(main(), QStringLiteral("Animation Speed"), Replies::choiceValues(Render::GIF_OPTIONS()),
                                               delay.isNullish() ? Value(Render::DEFAULT_DELAY) : delay,
                                               QStringLiteral("View"));
    slider->setName(QStringLiteral("SpeedChooser"));
    slider->setViewSize(modal->viewWidth(), modal->viewHeight());
    const Lifetime::Watch alive = watch();
    slider->addEventListener(FormEvent::SELECT, [this, alive](Event &event) {
        if (const auto *answer = event.as<FormEvent>(); answer && !alive.expired() && !_disposed)
            reRender(Render::TYPE_GIF, answer->value);
    });
    modal->addChild(slider);
}

void RenderView::showComicSelect()
{
    RenderModal *modal = form();
    if (!modal || (!_render && !_story))
        return;
    // The slider starts at the render's own column count where it has one, and otherwise at the
    // default, as when the kest has no render yet.
    const Value columns = _render ? _render->getProperty(QStringLiteral("num_columns")) : Value();
    auto slider = std::make_shared<SliderView>(main(), QStringLiteral("Columns"), Replies::choiceValues(Render::POSTER_OPTIONS()),
                                               columns.isNullish() ? Value(Render::DEFAULT_COLUMNS) : columns,
                                               QStringLiteral("View"));
    slider->setName(QStringLiteral("ColumnsChooser"));
    slider->setViewSize(modal->viewWidth(), modal->viewHeight());
    const Lifetime::Watch alive = watch();
    slider->addEventListener(FormEvent::SELECT, [this, alive](Event &event) {
        if (const auto *answer = event.as<FormEvent>(); answer && !alive.expired() && !_disposed)
            reRender(Render::TYPE_POSTER, answer->value);
    });
    modal->addChild(slider);
}

void RenderView::reRender(const QString &type, const Value &value)
{
    MainController *m = main();
    if ((!_render && !_story) || !m)
        return;
    // The story and its ID are copied before the modal is closed, because closing it can end this
    // view. From there on the code works with locals and the main controller.
    const QString storyID = kestID();
    const std::shared_ptr<Story> story = _story;
    if (RenderModal *modal = form())
        modal->close();
    const Value options = type == Render::TYPE_POSTER ? Value::record({{QStringLiteral("numColumns"), value}})
                                                      : Value::record({{QStringLiteral("delay"), value}});
    // The new render outlives this viewer: its answer is the main controller's.
    const Lifetime::Watch alive = m->watch();
    Service::Instance().call(
        KestroService::Instance().operation(QStringLiteral("createRender")),
        {Value(storyID), Value(type), Value::callback([m, alive, story, storyID](const ValueList &a) {
             const Value result = Replies::first(a);
             if (alive.expired() || m->isDisposed() || Replies::failed(result))
                 return;
             const auto render = result.get(QStringLiteral("render")).objectAs<Render>();
             if (!render)
                 return;
             // The new uid is announced before the status is updated, so listeners hear of the
             // render without waiting for a second round trip. The answer to updateRender is
             // ignored.
             AppEvent created(AppEvent::CREATE_RENDER);
             created.data = Value::record({{QStringLiteral("uid"), render->uid()}, {QStringLiteral("story"), Value(story)}});
             m->dispatchEvent(created);
             // Ready at once: a kest in the viewer has had its frames sent.
             render->setStatus(Render::STATUS_READY);
             Service::Instance().call(KestroService::Instance().operation(QStringLiteral("updateRender")),
                                      {Value(storyID), Value(render), Value::callback([](const ValueList &) {})});
         }),
         options});
}

void RenderView::showDeleteSelect()
{
    RenderModal *modal = form();
    // Ownership is tested again here, so the question can't be reached for someone else's story by
    // another route than the settings list.
    if (!modal || !isOwnStory())
        return;
    const QString medium = QStringLiteral("Medium");
    const Value rows = Value::list({Value::list({ChooserParts::entry(QStringLiteral("Cancel"), QStringLiteral("No"), medium),
                                                 ChooserParts::entry(QStringLiteral("Ok"), QStringLiteral("Yes"), medium)})});
    auto chooser = std::make_shared<SelectView>(main(), QStringLiteral("Delete?"), rows);
    chooser->setName(QStringLiteral("DeleteChooser"));
    chooser->setViewSize(modal->viewWidth(), modal->viewHeight());
    const Lifetime::Watch alive = watch();
    chooser->addEventListener(FormEvent::SELECT, [this, alive](Event &event) {
        const auto *answer = event.as<FormEvent>();
        // Nothing but "Ok" goes on. In this chooser "Cancel" really is the No answer, and it ends
        // here along with an unknown id.
        if (alive.expired() || _disposed || !answer || answer->value.toString() != QLatin1String("Ok"))
            return;
        MainController *m = main();
        if (!m)
            return;
        // Read before close, while the view is sure to be there; the timer below captures the
        // copy.
        const QString id = kestID();
        if (RenderModal *f = form())
            f->close();
        // Sent once the modal has started to slide away; the board drops the tile.
        Helper::sleep(DELETE_DELAY_MS, [m, id] {
            AppEvent remove(AppEvent::DELETE_STORY);
            remove.id = id;
            m->dispatchEvent(remove);
        }, m->watch());
    });
    modal->addChild(chooser);
}

void RenderView::showDuplicate()
{
    // Controller and story are taken before the modal closes, so the event can still be sent if
    // the view ends with it. The modal closes even when there is no story to duplicate.
    MainController *m = main();
    const std::shared_ptr<Story> story = _story;
    if (RenderModal *modal = form())
        modal->close();
    if (!m || !story)
        return;
    AppEvent duplicate(AppEvent::DUPLICATE_STORY);
    duplicate.story = story;
    m->dispatchEvent(duplicate);
}

// ---- edit, double tap

void RenderView::onEditSelect()
{
    MainController *m = main();
    if (!m || (!_render && !_story))
        return;
    const QString id = kestID();
    FormEvent edit(FormEvent::SELECT);
    edit.name = QStringLiteral("Edit");
    edit.value = id;
    // Holds the view until the method returns. Closing the modal may drop the last other reference
    // while this handler of its button is still running.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    if (RenderModal *modal = form())
        modal->close();
    m->dispatchEvent(edit);
}

void RenderView::onDoubleTap()
{
    // A double tap does nothing until a render is known, and its address must pass
    // isOpenableAddress before it goes to the system.
    if (!_render)
        return;
    const QUrl url(_render->url());
    if (isOpenableAddress(url))
        UrlOpener::instance().open(url);
}

// ---- download

void RenderView::download(std::function<void()> followUp)
{
    if (!_render)
        return;
    CameraRoll &roll = CameraRoll::instance();
    // Support is tested before permission, so the user isn't asked for access on a device that
    // can't add pictures.
    if (!roll.canAddPictures()) {
        tip(QStringLiteral("Not supported"));
        return;
    }
    Permissions &permissions = Permissions::instance();
    if (permissions.isGranted(Permissions::Kind::PhotoLibrary)) {
        save(std::move(followUp));
        return;
    }
    const Lifetime::Watch alive = watch();
    // The answer may come long after the question, when the viewer has already been closed, hence
    // the watch. The follow-up travels along and is left to save to run.
    permissions.request(Permissions::Kind::PhotoLibrary, [this, alive, followUp](bool granted) {
        if (granted && !alive.expired() && !_disposed)
            save(followUp);
    });
}

void RenderView::save(std::function<void()> followUp)
{
    const QString name = downloadName(_render->uid());
    const bool gif = _render->renderType() == Render::TYPE_GIF;
    // On iOS a GIF render is saved as its video, which has to be fetched first, so that path goes
    // on asynchronously.
    if (gif && Configuration::Instance().isIOS()) {
        saveVideo(std::move(followUp));
        return;
    }
    // Off iOS a Video render is saved as its GIF: it has no poster picture.
    const QByteArray bytes = gif ? _gifBytes : _posterBytes;
    // Empty when the picture has not been loaded, for example after a GIF that failed to decode.
    if (bytes.isEmpty()) {
        tip(QStringLiteral("Not saved"));
        return;
    }
    // Compares the first four bytes of the PNG signature. The hex escape ends at the P, which is
    // no hex digit. A poster with other leading bytes is saved as jpg.
    const bool png = !gif && bytes.startsWith("\x89PNG");
    const QString extension = gif ? QStringLiteral("gif") : (png ? QStringLiteral("png") : QStringLiteral("jpg"));
    // An empty return value from add means that nothing was stored, so the follow-up is skipped.
    if (CameraRoll::instance().add(CameraRoll::Kind::Picture, bytes, name, extension).isEmpty()) {
        tip(QStringLiteral("Not saved"));
        return;
    }
    tip(QStringLiteral("Saved"));
    if (followUp)
        followUp();
}

void RenderView::saveVideo(std::function<void()> followUp)
{
    const QString uid = _render->uid();
    // The uid with its ending is the key in the video cache, used both to store the file and to
    // read it back. The name for the camera roll is separate and goes through downloadName.
    const QString file = uid + QStringLiteral(".mp4");
    const QString name = downloadName(uid);
    const Lifetime::Watch alive = watch();
    Service &service = Service::Instance();
    // getImage serves here as a plain download into the cache; the reply itself is ignored.
    service.call(service.method(QStringLiteral("getImage")),
                 {Value(VIDEO_CACHE), Value(file), Value(_render->videoURL()),
                  Value::callback([this, alive, file, name, followUp](const ValueList &) {
                      if (alive.expired() || _disposed)
                          return;
                      // The video is no picture: what counts is the stored file.
                      const Value bytes = Cache::Instance().getFileData(VIDEO_CACHE, file);
                      // Evaluated from left to right: add is reached only with bytes in hand, and
                      // an empty result from it counts as a failure just like a missing file.
                      if (!bytes.isBytes() || bytes.toBytes().isEmpty()
                          || CameraRoll::instance().add(CameraRoll::Kind::Video, bytes.toBytes(), name, QStringLiteral("mp4")).isEmpty()) {
                          tip(QStringLiteral("Not saved"));
                          return;
                      }
                      if (followUp)
                          followUp();
                  }),
                  Value::record({{QStringLiteral("cacheImage"), true}})});
}

void RenderView::tip(const QString &message)
{
    // The modal shows the message, so without one it is dropped.
    if (RenderModal *modal = form())
        modal->alert(message, false, TIP_MS);
}

// ---- dispose

void RenderView::dispose()
{
    if (_disposed)
        return;
    // Set before anything is torn down, so a callback set off by the steps below already finds the
    // view disposed. It also makes a second call return at once.
    _disposed = true;
    _polling = false;
    Helper::cancel(_pollTimer);
    Helper::cancel(_posterTimer);
    _pollTimer = _posterTimer = 0;
    closeStream();
    for (const auto &[target, token] : _handlers)
        if (auto t = target.lock())
            t->removeEventListener(token);
    _handlers.clear();
    // Comes after the listeners are off, so events from the player during its disposal no longer
    // reach this view.
    if (_gif)
        _gif->dispose();
}

} // namespace kestro
