#include "KestroApp.h"

#include "applib/managers/Manager.h"
#include "platform/Clock.h"
#include "platform/display/Stage.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/stage/StageHost.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int code = 0;
    {
        auto stage = std::make_shared<kestro::Stage>();
        kestro::StageHost host;
        host.setWindowTitle(QStringLiteral("Kestro"));
        host.resize(450, 788);
        host.setStage(std::make_shared<kestro::DisplayHostedStage>(stage));

        kestro::KestroApp kestroApp(stage);
        kestroApp.onPreinitialize();
        // The logical scale lives on the application object; the host shows the stage pixel for pixel.
        host.setLogicalSize(host.width(), host.height(), 1);
        host.setDebugOverlayToggle([&kestroApp] { kestroApp.toggleDebugOverlay(); });
        host.show();
        stage->setStageSize(host.width(), host.height());
        kestroApp.onApplicationComplete();
        code = app.exec();
    }
    kestro::Manager::destroyAll();
    return code;
}
