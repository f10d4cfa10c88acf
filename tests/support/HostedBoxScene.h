#pragma once

#include "platform/Clock.h"
#include "platform/VirtualClock.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/input/TouchInputMode.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/widgets/StageHost.h"

#include <QtTest>

#include <memory>

namespace kestro {

// A real window on the virtual clock: a 400 × 300 stage host showing a
// 200 × 150 stage at scale 2, with one 40 × 40 box at (50, 30), that is
// 100..180 by 60..140 in pixels. For tests that feed the window's own input.
struct HostedBoxScene {
    VirtualClock *clock = nullptr;
    std::unique_ptr<StageHost> host;
    std::shared_ptr<DisplayHostedStage> hosted;
    std::shared_ptr<Sprite> box;

    bool openScene()
    {
        TouchInputMode::reset();
        clock = static_cast<VirtualClock *>(&Clock::install(std::make_unique<VirtualClock>()));
        hosted = std::make_shared<DisplayHostedStage>(std::make_shared<Stage>());
        host = std::make_unique<StageHost>();
        host->resize(400, 300);
        host->setStage(hosted);
        host->setLogicalSize(200, 150, 2.0);
        box = std::make_shared<Sprite>();
        box->graphics().beginFill(0x336699);
        box->graphics().drawRect(0, 0, 40, 40);
        box->graphics().endFill();
        box->setPosition(50, 30);
        hosted->stage().addChild(box);
        host->show();
        return QTest::qWaitForWindowExposed(host.get());
    }

    void closeScene()
    {
        host.reset();
        hosted.reset();
        box.reset();
        TouchInputMode::reset();
    }
};

} // namespace kestro
