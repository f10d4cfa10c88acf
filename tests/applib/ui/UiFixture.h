#pragma once

#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/View.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "platform/VirtualClock.h"
#include "platform/device/FakeDeviceInfo.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"
#include "platform/input/KeyboardEvent.h"
#include "support/ReferenceImages.h"

#include <QPainter>
#include <QtTest>

#include <memory>

namespace kestro {

// The root controller of a test: its view is the root view that modals land on.
class TestRootController : public ApplicationController {
public:
    void setRootView(std::shared_ptr<View> view) { _view = std::move(view); }
};

// A stage of the app's logical size with the packaged settings and pictures,
// a root view on it and the virtual clock; input goes through the stage.
struct UiFixture {
    VirtualClock *clock = nullptr;
    std::shared_ptr<Stage> stage;
    std::shared_ptr<TestRootController> app;
    std::shared_ptr<View> root;

    void setUp(double width = 750, double height = 1314)
    {
        Manager::destroyAll();
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        Logger::Instance().setEchoToDebugOutput(false);
        bool configured = false;
        Configuration::Instance().load(QStringLiteral("config/Configuration.xml"), [&configured] { configured = true; });
        clock->advance(1);
        QVERIFY(configured);
        Configuration &config = Configuration::Instance();
        config.setProperty(QStringLiteral("AppWidth"), width);
        config.setProperty(QStringLiteral("AppHeight"), height);
        config.setProperty(QStringLiteral("NativeAppWidth"), width);
        config.setProperty(QStringLiteral("NativeAppHeight"), height);
        config.setProperty(QStringLiteral("ScreenOrientation"), QStringLiteral("default"));
        Assets::Instance().addBuiltInPictures();
        stage = std::make_shared<Stage>();
        stage->setStageSize(width, height);
        app = std::make_shared<TestRootController>();
        app->registerApplication(nullptr);
        root = std::make_shared<View>(app.get());
        root->setViewSize(width, height);
        app->setRootView(root);
        stage->addChild(root);
    }

    void tearDown()
    {
        if (stage)
            stage->removeChildren();
        root.reset();
        app.reset();
        stage.reset();
        Manager::destroyAll();
    }

    // The device facts are read when the configuration is made: start again on that device.
    void poseAs(const QString &manufacturer, const QString &os)
    {
        tearDown();
        auto device = std::make_unique<FakeDeviceInfo>();
        device->manufacturerText = manufacturer;
        device->osText = os;
        DeviceInfo::install(std::move(device));
        setUp();
    }

    void press(QPointF p, int id = 0) { stage->handlePointer(Stage::Pointer::Press, id, p); }
    void move(QPointF p, int id = 0) { stage->handlePointer(Stage::Pointer::Move, id, p); }
    void release(QPointF p, int id = 0) { stage->handlePointer(Stage::Pointer::Release, id, p); }
    void tap(QPointF p, int id = 0)
    {
        press(p, id);
        release(p, id);
    }
    void key(int code)
    {
        KeyboardEvent event(QLatin1String(KeyboardEvent::KEY_DOWN), code, QString(), false, false, false);
        stage->dispatchEvent(event);
    }
    // The stage painted as the screen shows it, at one logical unit a pixel.
    QImage shot(int width, int height) const { return ReferenceImages::shotOf(*stage, width, height); }
};

} // namespace kestro
