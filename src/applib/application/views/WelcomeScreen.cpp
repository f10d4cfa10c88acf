/*
 * Drives the start-up picture from one repeating timer: start launches it, asks the loader for
 * both pictures and puts the two bitmaps in the layer, and updateView then redoes the placement on
 * each tick. Load answers arrive separately and only hand over pixels and set flags, which the
 * next tick picks up. closeScreen stops the timer and takes both bitmaps out of the layer.
 */
#include "WelcomeScreen.h"

#include "platform/display/DisplayObjectContainer.h"

#include <QFile>

#include <algorithm>

namespace kestro {

WelcomeScreen::WelcomeScreen(std::shared_ptr<DisplayObjectContainer> layer, SizeSource size, Loader loader)
    : _stage(layer), _size(std::move(size)), _loader(loader ? std::move(loader) : resourceLoader()),
      _splash(std::make_shared<Bitmap>(QImage(), true)), _background(std::make_shared<Bitmap>(QImage(), true))
{
    setAlpha(0);
    setName(NAME);
    setMouseChildren(false);
    addChild(_splash);
}

WelcomeScreen::~WelcomeScreen()
{
    if (timer)
        Clock::instance().cancel(timer);
}

void WelcomeScreen::start()
{
    timer = Clock::instance().start(1, true, [this] { updateView(); }, watch());
    // The loader may answer after this screen has gone, so both callbacks test the watch before
    // they touch the captured this.
    const Lifetime::Watch alive = watch();
    _loader(IMAGE_URL, [this, alive](QImage image) {
        if (!alive.expired())
            onLoadComplete(std::move(image));
    });
    _loader(BACKGROUND_URL, [this, alive](QImage image) {
        if (!alive.expired())
            _background->setBitmapData(std::move(image));
    });
    if (auto layer = _stage.lock()) {
        layer->addChild(_background);
        // Shown from the start, so that it can be found (and closed) by name
        // even before the first tick.
        layer->addChild(shared_from_this());
    }
}

// A screen of 1500 x 2628 gives s = 2, y = 100 and scaled true; 750 x 1314 gives s = 1, y = 50 and
// scaled false.
WelcomeScreen::Placement WelcomeScreen::placement(double w, double h)
{
    const double s = std::min(w / 750.0, h / 1314.0);
    return {s, h > 920 ? 50 * s : -25 * s, w >= 1000 || h >= 1920};
}

void WelcomeScreen::updateView()
{
    auto layer = _stage.lock();
    if (!layer || _closed)
        return;
    ++_ticks;
    const QSizeF size = _size ? _size() : QSizeF();
    const double w = size.width(), h = size.height();
    const Placement place = placement(w, h);

    layer->addChild(shared_from_this());
    setX(w / 2 - width() / 2);
    setY(place.y);

    _background->setPosition(0, 0);
    if (!_background->bitmapData().isNull()) {
        _background->setScaleX(w / _background->bitmapData().width());
        _background->setScaleY(h / _background->bitmapData().height());
    }

    // Each tick adds 0.3, so four ticks take alpha from 0 to full. The ready flag is read only in
    // here, so a shell that finishes before the splash has loaded leaves the timer running.
    if (_ticks >= 2 && _loaded && width() != 0) {
        if (alpha() < 1)
            setAlpha(alpha() + _fadeInRate);
        if (ready) {
            Clock::instance().cancel(timer);
            timer = 0;
        }
    }
}

void WelcomeScreen::onLoadComplete(QImage image)
{
    if (image.isNull())
        return;  // the splash stays transparent; the timer keeps placing it
    _splash->setBitmapData(std::move(image));
    _loaded = true;
    const QSizeF size = _size ? _size() : QSizeF();
    const Placement place = placement(size.width(), size.height());
    // The factor multiplies the current scale, so _scaled keeps a second load from applying it
    // twice.
    if (place.scaled && !_scaled) {
        _scaled = true;
        _splash->setScaleX(_splash->scaleX() * place.s);
        _splash->setScaleY(_splash->scaleY() * place.s);
    }
}

void WelcomeScreen::closeScreen()
{
    if (timer) {
        Clock::instance().cancel(timer);
        timer = 0;
    }
    auto layer = _stage.lock();
    if (!layer || parent() != layer.get())
        return;
    setVisible(false);
    if (_background->parent() == layer.get())
        layer->removeChild(_background.get());
    // Set before the removal, because the layer may hold the last reference to this object; no
    // member is used after that call.
    _closed = true;
    layer->removeChild(this);
}

WelcomeScreen::Loader WelcomeScreen::resourceLoader()
{
    return [](const QString &path, std::function<void(QImage)> done) {
        Clock::instance().start(0, false, [path, done] {
            // The compiled-in resource wins; otherwise the same path is tried as a plain file, and
            // a missing one yields a null image.
            const QString resource = QStringLiteral(":/") + path;
            done(QImage(QFile::exists(resource) ? resource : path));
        });
    };
}

} // namespace kestro
