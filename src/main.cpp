#include "KestroApp.h"

#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "platform/Clock.h"
#include "platform/display/Stage.h"
#include "platform/invocation/InvocationStartup.h"
#include "platform/dialogs/AlertDialog.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/widgets/FileDialogPicker.h"
#include "platform/widgets/MessageBoxAlertDialog.h"
#include "platform/widgets/MultimediaCameraCapture.h"
#include "platform/widgets/StageHost.h"
#include "platform/widgets/WindowHandOff.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace {

// The window as the user sees it: the alerts open over it are separate
// windows, drawn in at their places.
void saveWindow(QWidget &host, const QString &file)
{
    QImage picture = host.grab().toImage();
    QPainter painter(&picture);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == &host || !window->isVisible())
            continue;
        painter.drawPixmap(window->geometry().topLeft() - host.geometry().topLeft(), window->grab());
    }
    painter.end();
    picture.save(file);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/packaging/kestro.svg")));
    // A second start hands its address (a kestro:// link, a sign-in redirect)
    // to the running instance and ends.
    kestro::InvocationStartup invocation;
    if (!invocation.begin(app, kestro::InvocationStartup::defaultInstanceName(), app.arguments()))
        return 0;
    kestro::AlertDialog::install(std::make_unique<kestro::MessageBoxAlertDialog>());
    kestro::FilePicker::install(std::make_unique<kestro::FileDialogPicker>());
    kestro::CameraCapture::install(std::make_unique<kestro::MultimediaCameraCapture>());
    int code = 0;
    {
        auto stage = std::make_shared<kestro::Stage>();
        kestro::StageHost host;
        host.setWindowTitle(QStringLiteral("Kestro"));
        host.resize(540, 960);
        host.setStage(std::make_shared<kestro::DisplayHostedStage>(stage));
        // Every later start brings this window forward; without it the app ends.
        kestro::WindowHandOff handOff(&host);
        invocation.setHandOffHandler([&handOff] {
            kestro::Logger::Instance().log(QStringLiteral("A later start handed over; bringing the window forward"));
            handOff.bringForward();
        });

        kestro::KestroApp kestroApp(stage);
        kestroApp.onPreinitialize();
        // The logical scale lives on the application object; the host shows the stage pixel for pixel.
        host.setLogicalSize(host.width(), host.height(), 1);
        host.setDebugOverlayToggle([&kestroApp] { kestroApp.toggleDebugOverlay(); });
        host.show();
        stage->setStageSize(host.width(), host.height());
        kestroApp.onApplicationComplete();
        // KESTRO_SCREENSHOT=<file>[,<ms>] saves the window after that time and quits (documentation shots).
        const QStringList shot = qEnvironmentVariable("KESTRO_SCREENSHOT").split(QLatin1Char(','));
        if (!shot.first().isEmpty())
            QTimer::singleShot(shot.size() > 1 ? shot.at(1).toInt() : 1000, &host, [&host, file = shot.first()] {
                saveWindow(host, file);
                QApplication::quit();
            });
        code = app.exec();
        invocation.setHandOffHandler({});
    }
    kestro::Manager::destroyAll();
    return code;
}
