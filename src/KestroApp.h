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
    DisplayObjectContainer &applicationDisplay() override { return *m_application; }

    // Shows or hides every log window and counters layer (two-finger tap, F12).
    void toggleDebugOverlay();

    std::shared_ptr<AppController> applicationController;

    double applicationWidth() const { return m_application->scaleX() ? m_width : 0; }
    double applicationHeight() const { return m_height; }
    double applicationScale() const { return m_application->scaleX(); }
    bool isApplicationComplete() const { return m_applicationComplete; }
    bool isConfigurationLoaded() const { return m_configurationLoaded; }

    Stage &stage() const { return *m_stage; }
    Sprite &popupLayer() const { return *m_popups; }
    const std::shared_ptr<WelcomeScreen> &welcomeScreen() const { return m_welcome; }
    const std::vector<std::shared_ptr<LoggerWindow>> &loggerWindows() const { return m_loggerWindows; }
    const std::vector<std::shared_ptr<Sprite>> &countersLayers() const { return m_counters; }
    QString fpsText() const;

    // Called with the logical size and scale once they are fixed.
    void setLogicalSizeHandler(std::function<void(double width, double height, double scale)> handler)
    {
        m_logicalSizeHandler = std::move(handler);
    }

private:
    void addAssets();
    void buildDebugOverlay();
    void placeLoggerWindow(LoggerWindow &window) const;
    void buildCounters(Sprite &layer);
    void updateCounter();
    void setCountersVisible(Sprite &layer, bool visible);

    std::shared_ptr<Stage> m_stage;
    std::shared_ptr<Sprite> m_application;
    std::shared_ptr<Sprite> m_popups;
    std::shared_ptr<WelcomeScreen> m_welcome;
    std::vector<std::shared_ptr<LoggerWindow>> m_loggerWindows;
    std::vector<std::shared_ptr<Sprite>> m_counters;
    std::vector<std::shared_ptr<AppController>> m_retired;
    std::shared_ptr<TextField> _fps;
    // One statistics panel per counters layer.
    std::vector<std::shared_ptr<StatsPanel>> m_statsPanels;
    qint64 _startTime = 0;
    int _framesNumber = 0;
    EventDispatcher::Token m_frameToken = 0;
    double m_width = 0;
    double m_height = 0;
    bool m_applicationComplete = false;
    bool m_configurationLoaded = false;
    bool m_assetsAdded = false;
    bool _showOverlayAtStart = false;
    std::function<void(double, double, double)> m_logicalSizeHandler;
    Lifetime m_lifetime;
};

} // namespace kestro
