#pragma once

#include "applib/application/controllers/IApplicationContainer.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Lifetime.h"
#include "platform/display/Sprite.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class AppController;
class LoggerWindow;
class Stage;
class StatsPanel;
class TextField;
class WelcomeScreen;

// The entry object: has the packaged configuration read, fixes the logical
// size once the stage is there, registers the built-in pictures, builds the
// controller tree (again after a sign-out) and, in debug mode, the debug
// overlay. The configuration and the stage may come in either order.
//
// On the stage, bottom to top: the application object (scaled from logical
// units to pixels), the pop-up layer (scaled alike), and the splash, which
// works in pixels.
class KestroApp : public IApplicationContainer {
public:
    explicit KestroApp(std::shared_ptr<Stage> stage);
    ~KestroApp() override;

    // Pre-initialisation: starts the file reads and puts up the splash.
    void onPreinitialize(const QString &configurationPath = QStringLiteral("config/Configuration.xml"));
    // Application-complete: the stage exists and has its size in pixels.
    void onApplicationComplete();
    void onConfigurationLoaded();

    void beginCreation() override;
    DisplayObjectContainer &applicationDisplay() override { return *_application; }

    // Shows or hides every log window and counters layer (two-finger tap, F12).
    void toggleDebugOverlay();

    std::shared_ptr<AppController> applicationController;

    double applicationWidth() const { return _application->scaleX() ? _width : 0; }
    double applicationHeight() const { return _height; }
    double applicationScale() const { return _application->scaleX(); }
    bool isApplicationComplete() const { return _applicationComplete; }
    bool isConfigurationLoaded() const { return _configurationLoaded; }

    Stage &stage() const { return *_stage; }
    Sprite &popupLayer() const { return *_popups; }
    const std::shared_ptr<WelcomeScreen> &welcomeScreen() const { return _welcome; }
    const std::vector<std::shared_ptr<LoggerWindow>> &loggerWindows() const { return _loggerWindows; }
    const std::vector<std::shared_ptr<Sprite>> &countersLayers() const { return _counters; }
    QString fpsText() const;
    std::shared_ptr<TextField> fpsField() const { return _fps; }

    // Called with the logical size and scale once they are fixed.
    void setLogicalSizeHandler(std::function<void(double width, double height, double scale)> handler)
    {
        _logicalSizeHandler = std::move(handler);
    }

private:
    void addAssets();
    void buildDebugOverlay();
    void placeLoggerWindow(LoggerWindow &window) const;
    void buildCounters(Sprite &layer);
    void updateCounter();
    void setCountersVisible(Sprite &layer, bool visible);

    std::shared_ptr<Stage> _stage;
    std::shared_ptr<Sprite> _application;
    std::shared_ptr<Sprite> _popups;
    std::shared_ptr<WelcomeScreen> _welcome;
    std::vector<std::shared_ptr<LoggerWindow>> _loggerWindows;
    std::vector<std::shared_ptr<Sprite>> _counters;
    std::vector<std::shared_ptr<AppController>> _retired;
    std::shared_ptr<TextField> _fps;
    // One statistics panel per counters layer.
    std::vector<std::shared_ptr<StatsPanel>> _statsPanels;
    qint64 _startTime = 0;
    int _framesNumber = 0;
    EventDispatcher::Token _frameToken = 0;
    double _width = 0;
    double _height = 0;
    bool _applicationComplete = false;
    bool _configurationLoaded = false;
    bool _assetsAdded = false;
    bool _showOverlayAtStart = false;
    std::function<void(double, double, double)> _logicalSizeHandler;
    Lifetime _lifetime;
};

} // namespace kestro
