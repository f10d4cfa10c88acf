#include "WelcomeScreen.h"

#include "platform/display/DisplayObjectContainer.h"

#include <QFile>

#include <algorithm>

namespace kestro {

WelcomeScreen::WelcomeScreen(std::shared_ptr<DisplayObjectContainer> layer, SizeSource size, Loader loader)
    : _stage(layer), m_size(std::move(size)), m_loader(loader ? std::move(loader) : resourceLoader()),
      m_splash(std::make_shared<Bitmap>(QImage(), true)), _background(std::make_shared<Bitmap>(QImage(), true))
{
    setAlpha(0);
    setName(NAME);
    setMouseChildren(false);
    addChild(m_splash);
}

WelcomeScreen::~WelcomeScreen()
{
    if (timer)
        Clock::instance().cancel(timer);
}

void WelcomeScreen::start()
{
    timer = Clock::instance().start(1, true, [this] { updateView(); }, watch());
    const Lifetime::Watch alive = watch();
    m_loader(IMAGE_URL, [this, alive](QImage image) {
        if (!alive.expired())
            onLoadComplete(std::move(image));
    });
    m_loader(BACKGROUND_URL, [this, alive](QImage image) {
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

WelcomeScreen::Placement WelcomeScreen::placement(double w, double h)
{
    const double s = std::min(w / 750.0, h / 1314.0);
    return {s, h > 920 ? 50 * s : -25 * s, w >= 1000 || h >= 1920};
}

void WelcomeScreen::updateView()
{
    auto layer = _stage.lock();
    if (!layer || m_closed)
        return;
    ++m_ticks;
    const QSizeF size = m_size ? m_size() : QSizeF();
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

    if (m_ticks >= 2 && m_loaded && width() != 0) {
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
    m_splash->setBitmapData(std::move(image));
    m_loaded = true;
    const QSizeF size = m_size ? m_size() : QSizeF();
    const Placement place = placement(size.width(), size.height());
    if (place.scaled && !m_scaled) {
        m_scaled = true;
        m_splash->setScaleX(m_splash->scaleX() * place.s);
        m_splash->setScaleY(m_splash->scaleY() * place.s);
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
    m_closed = true;
    layer->removeChild(this);
}

WelcomeScreen::Loader WelcomeScreen::resourceLoader()
{
    return [](const QString &path, std::function<void(QImage)> done) {
        Clock::instance().start(0, false, [path, done] {
            const QString resource = QStringLiteral(":/") + path;
            done(QImage(QFile::exists(resource) ? resource : path));
        });
    };
}

} // namespace kestro
