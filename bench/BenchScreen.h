#pragma once

#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/View.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "platform/VirtualClock.h"
#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

namespace kestro {

// The offscreen app of a benchmark run, made once, with the packaged fonts.
inline QGuiApplication *benchApp(const char *name)
{
    static QByteArray appName(name);
    static int argc = 1;
    static char *argv[] = {appName.data(), nullptr};
    static QGuiApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *a = new QGuiApplication(argc, argv);
        Fonts::load();
        return a;
    }();
    return instance;
}

class BenchRootController : public ApplicationController {
public:
    void setRootView(std::shared_ptr<View> view) { _view = std::move(view); }
};

// A stage of the given size with the packaged settings, on the virtual clock,
// holding a root view, painted through the display list into an image.
// `configure` runs once the settings are read, before the stage and view are made.
struct BenchScreen {
    VirtualClock *clock;
    std::shared_ptr<Stage> stage = std::make_shared<Stage>();
    std::shared_ptr<BenchRootController> controller = std::make_shared<BenchRootController>();
    std::shared_ptr<View> root;
    QImage target;

    BenchScreen(const char *appName, int width, int height, const std::function<void()> &configure = {})
        : target(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        benchApp(appName);
        Manager::destroyAll();
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        Logger::Instance().setEchoToDebugOutput(false);
        Configuration::Instance().load(QStringLiteral("config/Configuration.xml"));
        clock->advance(1);
        if (configure)
            configure();
        stage->setStageSize(width, height);
        controller->registerApplication(nullptr);
        root = std::make_shared<View>(controller.get());
        root->setViewSize(width, height);
        controller->setRootView(root);
        stage->addChild(root);
    }
    // The settings of an app screen of that logical size, with the built-in
    // pictures (for `configure`).
    static void sizeAppScreen(int width, int height)
    {
        Configuration &config = Configuration::Instance();
        for (const char *key : {"AppWidth", "NativeAppWidth"})
            config.setProperty(QLatin1String(key), width);
        for (const char *key : {"AppHeight", "NativeAppHeight"})
            config.setProperty(QLatin1String(key), height);
        Assets::Instance().addBuiltInPictures();
    }
    ~BenchScreen()
    {
        stage->removeChildren();
        Manager::destroyAll();
    }
    BenchScreen(const BenchScreen &) = delete;
    BenchScreen &operator=(const BenchScreen &) = delete;

    void paint(bool antialias)
    {
        target.fill(Qt::white);
        QPainter p(&target);
        if (antialias)
            p.setRenderHint(QPainter::Antialiasing);
        Renderer::render(p, *stage);
        p.end();
        stage->markPainted();
    }
};

} // namespace kestro
