// The app's start as a user meets it, in a real (offscreen) window on the
// real clock: from the app object's construction to the welcome screen's
// first painted frame, and from a stored session to the main view's first
// frame against the local server; beside a bare Qt window showing one
// painted picture.
#include "KestroApp.h"
#include "MemorySecureStore.h"
#include "KestroServer.h"
#include "application/controllers/AppController.h"
#include "application/controllers/MainController.h"
#include "application/controllers/WelcomeController.h"
#include "application/views/MainView.h"
#include "application/views/WelcomeView.h"
#include "application/views/forms/StoriesForm.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "managers/KestroService.h"
#include "platform/display/Stage.h"
#include "platform/securestore/SecureStore.h"
#include "platform/stage/DisplayHostedStage.h"
#include "platform/storage/StorageDirectory.h"
#include "platform/widgets/StageHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>

using namespace kestro;

namespace {

constexpr int W = 540;
constexpr int H = 960;

QApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_app";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return instance;
}

// Runs the event loop until the condition holds (false after ten seconds).
bool runUntil(const std::function<bool()> &condition)
{
    if (condition())
        return true;
    // Looked at after every turn of the loop, so that the wait ends with the
    // event that met it.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    poll.start(0);
    return loop.exec() == 0;
}

// The local server with one account, and its session token.
struct LocalServer {
    QTemporaryDir dir;
    KestroServer server;
    QString token;

    LocalServer()
    {
        server.open(dir.filePath(QStringLiteral("server")));
        server.start(0);
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(server.apiURL() + QStringLiteral("/users/authenticate")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, QByteArray("strategy=email&email=bench%40example.org&password=bench-pass&device=x")));
        runUntil([&] { return reply->isFinished(); });
        const QByteArray body = reply->readAll();
        const int at = body.indexOf("\"authentication_token\":\"");
        if (at >= 0) {
            const int from = at + int(sizeof("\"authentication_token\":\"")) - 1;
            token = QString::fromUtf8(body.mid(from, body.indexOf('"', from) - from));
        }
    }
};

LocalServer &localServer()
{
    static LocalServer *server = new LocalServer;
    return *server;
}

// One start of the app as main.cpp makes it, its client on the local server.
struct AppRun {
    std::shared_ptr<Stage> stage = std::make_shared<Stage>();
    StageHost host;
    std::unique_ptr<KestroApp> kestro;

    explicit AppRun(const QString &storedToken)
    {
        Manager::destroyAll();
        // The session token kept in memory, as a keychain would keep it across starts.
        auto store = std::make_unique<bench::MemorySecureStore>();
        if (!storedToken.isEmpty())
            store->preset(QStringLiteral("Auth"), QStringLiteral("Token"), storedToken);
        SecureStore::install(std::move(store));
        Logger::Instance().setEchoToDebugOutput(false);
        Configuration::Instance().setProperty(QStringLiteral("ServiceURL"), localServer().server.apiURL());
        KestroService::Instance();
        host.resize(W, H);
        host.setStage(std::make_shared<DisplayHostedStage>(stage));
        kestro = std::make_unique<KestroApp>(stage);
        kestro->onPreinitialize();
        host.setLogicalSize(W, H, 1);
        host.show();
        stage->setStageSize(W, H);
        kestro->onApplicationComplete();
    }
    ~AppRun()
    {
        kestro.reset();
        stage->removeChildren();
        ApplicationController::setUser(nullptr);
        Manager::destroyAll();
    }
    MainController *main() const
    {
        auto *root = kestro->applicationController.get();
        return root ? root->mainController.get() : nullptr;
    }
    // Waits for the first paint of the window after the condition holds.
    bool firstFrameAfter(const std::function<bool()> &condition)
    {
        if (!runUntil(condition))
            return false;
        const int painted = host.paintCount();
        return runUntil([&] { return host.paintCount() > painted; });
    }
};

void BM_AppToWelcomeScreenFrame(benchmark::State &state)
{
    app();
    localServer();
    std::optional<AppRun> run;
    for (auto _ : state) {
        run.emplace(QString());
        const bool shown = run->firstFrameAfter([&] {
            MainController *main = run->main();
            return main && main->welcomeController() && main->welcomeController()->welcomeView()
                   && main->welcomeController()->welcomeView()->stage();
        });
        if (!shown)
            state.SkipWithError("the welcome screen was never painted");
        // The run's end is no part of the start.
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}

void BM_StoredSessionToMainViewFrame(benchmark::State &state)
{
    app();
    const QString token = localServer().token;
    if (token.isEmpty()) {
        state.SkipWithError("the local server made no account");
        return;
    }
    std::optional<AppRun> run;
    for (auto _ : state) {
        run.emplace(token);
        const bool shown = run->firstFrameAfter([&] {
            MainController *main = run->main();
            return main && main->mainView() && main->mainView()->storiesForm()
                   && main->mainView()->storiesForm()->stage();
        });
        if (!shown)
            state.SkipWithError("the main view was never painted");
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}

// Bare Qt: one window that paints one picture (the splash over the theme colour).
class PictureWindow : public QWidget {
public:
    explicit PictureWindow(QImage picture) : _picture(std::move(picture)) {}
    int painted = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x12af31));
        painter.drawImage(QPointF((width() - _picture.width()) / 2.0, 36), _picture);
        ++painted;
    }

private:
    QImage _picture;
};

void BM_BareQtWindowWithOnePicture(benchmark::State &state)
{
    app();
    std::optional<PictureWindow> window;
    for (auto _ : state) {
        window.emplace(QImage(QStringLiteral(":/images/splash.png")));
        window->resize(W, H);
        window->show();
        if (!runUntil([&] { return window->painted > 0; }))
            state.SkipWithError("the window was never painted");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_AppToWelcomeScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredSessionToMainViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQtWindowWithOnePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
