#include "KestroApp.h"

#include "application/controllers/AppController.h"
#include "managers/KestroService.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/View.h"
#include "applib/application/views/LoggerWindow.h"
#include "applib/application/views/WelcomeScreen.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/graphics/PictureControl.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/Stage.h"
#include "platform/display/StatsPanel.h"
#include "platform/display/TextField.h"
#include "platform/facebook/FacebookClient.h"
#include "platform/input/GestureEvent.h"
#include "platform/input/TouchInputMode.h"

#include <QImageReader>
#include <QUrl>

#include <cmath>

namespace kestro {

KestroApp::KestroApp(std::shared_ptr<Stage> stage)
    : _stage(std::move(stage)), _application(std::make_shared<Sprite>()), _popups(std::make_shared<Sprite>())
{
    // Qt's limit is process-wide: every decoder (the service's pictures, the
    // cache, imports) gets it before the first picture arrives, not only once
    // a picture control exists.
    QImageReader::setAllocationLimit(PictureControl::ALLOCATION_LIMIT_MB);
    _application->setName(QStringLiteral("KestroApp"));
    _popups->setName(QStringLiteral("PopUpLayer"));
    _stage->setColor(0x12AF31);
    _stage->addChild(_application);
    _stage->addChild(_popups);
}

KestroApp::~KestroApp()
{
    _lifetime.end();
    if (_frameToken)
        _stage->removeEventListener(_frameToken);
    if (applicationController)
        applicationController->dispose();
    applicationController.reset();
    _retired.clear();
    _stage->removeChildren();
}

void KestroApp::onPreinitialize(const QString &configurationPath)
{
    Fonts::load();
    const Lifetime::Watch alive = _lifetime.watch();
    Configuration::Instance().load(configurationPath, [this, alive] {
        if (!alive.expired())
            onConfigurationLoaded();
    });
    // Nothing at start-up waits for the property catalogue.
    ComponentDefaults::Instance().load(QStringLiteral("config/components.json"));
    // The splash stays on top of everything until the root view closes it.
    _welcome = std::make_shared<WelcomeScreen>(_stage, [stage = std::weak_ptr<Stage>(_stage)] {
        auto s = stage.lock();
        return s ? QSizeF(s->stageWidth(), s->stageHeight()) : QSizeF();
    });
    _welcome->start();
}

void KestroApp::onApplicationComplete()
{
    _applicationComplete = true;
    Configuration &config = Configuration::Instance();
    config.setProperty(QStringLiteral("AppWidth"), _stage->stageWidth());
    config.setProperty(QStringLiteral("AppHeight"), _stage->stageHeight());
    config.setProperty(QStringLiteral("ScreenOrientation"), QStringLiteral("default"));
    const Value size = config.getSize();
    _width = size.get(QStringLiteral("width")).toNumber();
    _height = size.get(QStringLiteral("height")).toNumber();
    const double scale = size.get(QStringLiteral("scale")).toNumber();
    _application->setScale(scale);
    _popups->setScale(scale);
    config.setProperty(QStringLiteral("NativeAppScale"), scale);
    config.setProperty(QStringLiteral("NativeAppWidth"), _width);
    config.setProperty(QStringLiteral("NativeAppHeight"), _height);
    // A tree built before the stage was known laid itself out at width 0.
    if (applicationController && applicationController->view()) {
        applicationController->view()->setViewSize(_width, _height);
        applicationController->view()->buildView();
    }
    // An overlay built before the stage was known takes the real size now.
    for (const auto &window : _loggerWindows)
        placeLoggerWindow(*window);
    if (_welcome)
        _welcome->ready = true;
    if (_logicalSizeHandler)
        _logicalSizeHandler(_width, _height, scale);
}

void KestroApp::onConfigurationLoaded()
{
    _configurationLoaded = true;
    Logger::Instance().log(QStringLiteral("Configuration Loaded"));
    Logger::Instance().log(QStringLiteral("Version: ") + Configuration::Instance().getProperty(QStringLiteral("Version")).toString());
    // KESTRO_DEBUG_MODE overrides the packaged flag for a developer's run;
    // "shown" also opens the overlay at once (for screenshots).
    const QString debugMode = qEnvironmentVariable("KESTRO_DEBUG_MODE");
    if (!debugMode.isEmpty()) {
        _showOverlayAtStart = debugMode == QLatin1String("shown");
        Configuration::Instance().setProperty(QStringLiteral("DebugMode"), _showOverlayAtStart ? QStringLiteral("true") : debugMode);
    }
    const QString dialog = Configuration::Instance().getProperty(QStringLiteral("FacebookDialogURL")).toString();
    if (!dialog.isEmpty())
        FacebookClient::instance().setDialogBase(QUrl(dialog));
    // The framework calls the server by operation name ("getUser", "signIn" …):
    // the client registers them, and must do so before the first sign-in check.
    KestroService::Instance();
    beginCreation();
}

void KestroApp::addAssets()
{
    Assets::Instance().addBuiltInPictures();
}

void KestroApp::beginCreation()
{
    if (applicationController) {
        applicationController->dispose();
        if (const auto &old = applicationController->view())
            Helper::clearContent(*old);
        // The old tree may be the caller (the main controller's sign-out): it
        // is let go only once the current event has run its course.
        _retired.push_back(applicationController);
        Clock::instance().start(0, false, [this] { _retired.clear(); }, _lifetime.watch());
    } else if (!_assetsAdded) {
        _assetsAdded = true;
        addAssets();
    }
    TouchInputMode::setMode(TouchInputMode::Mode::Gesture);

    applicationController = std::make_shared<AppController>();
    applicationController->registerApplication(this);
    applicationController->begin();

    if (Helper::toBoolean(Configuration::Instance().getProperty(QStringLiteral("DebugMode")))) {
        buildDebugOverlay();
        if (_showOverlayAtStart) {
            _showOverlayAtStart = false;
            toggleDebugOverlay();
        }
    }
}

void KestroApp::buildDebugOverlay()
{
    auto window = std::make_shared<LoggerWindow>();
    window->setVisible(false);
    placeLoggerWindow(*window);
    _popups->addChild(window);
    _loggerWindows.push_back(window);

    auto layer = std::make_shared<Sprite>();
    layer->setName(QStringLiteral("Counters"));
    layer->setVisible(false);
    layer->setMouseEnabled(false);
    layer->setMouseChildren(false);
    _application->addChild(layer);
    buildCounters(*layer);
    _counters.push_back(layer);

    // Each overlay has its own toggle, as each rebuild adds one.
    std::weak_ptr<LoggerWindow> weakWindow = window;
    std::weak_ptr<Sprite> weakLayer = layer;
    const Lifetime::Watch alive = _lifetime.watch();
    Helper::delay(
        1000, [this] { return _application->stage() != nullptr; },
        [this, alive, weakWindow, weakLayer] {
            if (alive.expired())
                return;
            _stage->addEventListener(QLatin1String(GestureEvent::GESTURE_TWO_FINGER_TAP),
                                      [this, weakWindow, weakLayer](Event &) {
                                          if (auto w = weakWindow.lock())
                                              w->toggle();
                                          if (auto l = weakLayer.lock())
                                              setCountersVisible(*l, !l->visible());
                                      });
        },
        alive);
}

void KestroApp::placeLoggerWindow(LoggerWindow &window) const
{
    window.setPanelWidth(_width > 0 ? _width : Configuration::IDEAL_WIDTH);
    // At the foot of the screen, so that the counters at the top stay in view.
    window.setY(_height > LoggerWindow::HEIGHT ? _height - LoggerWindow::HEIGHT : 0);
}

void KestroApp::toggleDebugOverlay()
{
    for (const auto &window : _loggerWindows)
        window->toggle();
    for (const auto &layer : _counters)
        setCountersVisible(*layer, !layer->visible());
}

void KestroApp::buildCounters(Sprite &layer)
{
    _fps = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = 40;
    format.bold = true;
    format.color = 0xFF00000 & 0xFFFFFF;
    _fps->setDefaultTextFormat(format);
    _fps->setWidth(200);
    _fps->setHeight(60);
    _fps->setY(100);
    layer.addChild(_fps);
    auto stats = std::make_shared<StatsPanel>();
    layer.addChild(stats);
    _statsPanels.push_back(stats);
    _startTime = Clock::instance().now();
    _framesNumber = 0;
}

void KestroApp::setCountersVisible(Sprite &layer, bool visible)
{
    layer.setVisible(visible);
    bool anyShown = false;
    for (const auto &l : _counters)
        anyShown = anyShown || l->visible();
    if (anyShown && !_frameToken) {
        // Frames are counted only while shown, so the count starts afresh.
        _startTime = Clock::instance().now();
        _framesNumber = 0;
        for (const auto &stats : _statsPanels)
            stats->restart();
        _frameToken = _stage->addEventListener(QLatin1String(DisplayEvent::ENTER_FRAME), [this](Event &) { updateCounter(); });
        _stage->startFrames();
    } else if (!anyShown && _frameToken) {
        _stage->removeEventListener(_frameToken);
        _frameToken = 0;
    }
}

void KestroApp::updateCounter()
{
    for (const auto &stats : _statsPanels)
        stats->frame();
    _framesNumber += 1;
    const double elapsed = (Clock::instance().now() - _startTime) / 1000.0;
    if (elapsed > 1 && _fps) {
        _fps->setText(QStringLiteral("FPS: ") + Value::numberToString(std::floor(_framesNumber / elapsed * 10) / 10));
        // 200 wide cuts the reading in the packaged font: the field widens to fit it.
        _fps->setWidth(std::max(200.0, std::ceil(_fps->textWidth()) + 4));
        _startTime = Clock::instance().now();
        _framesNumber = 0;
    }
}

QString KestroApp::fpsText() const
{
    return _fps ? _fps->text() : QString();
}

} // namespace kestro
