#pragma once

#include "KestroApp.h"
#include "application/controllers/AppController.h"
#include "application/controllers/MainController.h"
#include "application/controllers/WelcomeController.h"
#include "application/views/MainView.h"
#include "application/views/WelcomeView.h"
#include "application/views/controls/AccountField.h"
#include "application/views/forms/StoriesForm.h"
#include "application/views/modals/PasswordModal.h"
#include "applib/application/models/User.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/application/views/WelcomeScreen.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/device/FakeDeviceInfo.h"
#include "platform/dialogs/FakeAlertDialog.h"
#include "platform/display/Stage.h"
#include "platform/invocation/InvocationHub.h"
#include "platform/storage/StorageDirectory.h"
#include "platform/textentry/FakeTextInput.h"
#include "support/FakeFacebookClient.h"
#include "support/FakeSecureStore.h"
#include "support/FakeUrlOpener.h"
#include "support/NetworkClock.h"
#include "support/ReferenceImages.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace kestro {

// The whole app on a stage of the design size, on the virtual clock, with the
// platform's fakes (secure store, alerts, URL opener, Facebook, invocation hub,
// in-memory text fields) and its server client pointed at a recording test
// server. Input goes through the stage; the network through the real client.
struct AppFixture {
    static constexpr double WIDTH = 750;
    static constexpr double HEIGHT = 1314;

    std::unique_ptr<QTemporaryDir> dir;
    VirtualClock *clock = nullptr;
    std::unique_ptr<TestHttpServer> server;
    FakeSecureStore *secure = nullptr;
    FakeAlertDialog *alerts = nullptr;
    FakeUrlOpener *opener = nullptr;
    FakeFacebookClient *facebook = nullptr;
    InvocationHub *hub = nullptr;
    std::shared_ptr<Stage> stage;
    std::unique_ptr<KestroApp> app;

    // A user record as the server answers it, with a session token when given.
    static QByteArray userJson(int id, const QByteArray &token = QByteArray())
    {
        QByteArray json = "{\"id\":" + QByteArray::number(id) + ",\"first_name\":\"Ann\",\"email\":\"ann@example.org\"";
        if (!token.isEmpty())
            json += ",\"authentication_token\":\"" + token + "\"";
        return json + "}";
    }

    // Before the app starts: a server that announces no version and refuses
    // the stored session, and no stored token.
    void setUp(const QString &serviceURL = QString(), const QString &manufacturer = QStringLiteral("Qt Linux"))
    {
        Manager::destroyAll();
        auto device = std::make_unique<FakeDeviceInfo>();
        device->manufacturerText = manufacturer;
        device->width = int(WIDTH);
        device->height = int(HEIGHT);
        DeviceInfo::install(std::move(device));
        dir = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(dir->filePath(QStringLiteral("app")));
        QDir().mkpath(dir->filePath(QStringLiteral("app")));
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        secure = static_cast<FakeSecureStore *>(&SecureStore::install(std::make_unique<FakeSecureStore>()));
        alerts = static_cast<FakeAlertDialog *>(&AlertDialog::install(std::make_unique<FakeAlertDialog>()));
        opener = static_cast<FakeUrlOpener *>(&UrlOpener::install(std::make_unique<FakeUrlOpener>()));
        facebook = static_cast<FakeFacebookClient *>(&FacebookClient::install(std::make_unique<FakeFacebookClient>()));
        hub = static_cast<InvocationHub *>(&Invocation::install(std::make_unique<InvocationHub>()));
        NativeTextInput::setFactory({});
        Logger::Instance().setEchoToDebugOutput(false);
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        server->setReply("/api", TestHttpServer::Reply::json("{}"));
        server->setReply("/api/users/me", TestHttpServer::Reply::json("{}", 401));
        server->setReply("/api/users/sign_out", TestHttpServer::Reply::json("{}"));
        // The client takes its address when it is made, before the app reads
        // the packaged settings.
        Configuration::Instance().setProperty(QStringLiteral("ServiceURL"),
                                              serviceURL.isEmpty() ? server->url(QStringLiteral("/api")) : serviceURL);
        KestroService::Instance();
        stage = std::make_shared<Stage>();
        stage->setStageSize(WIDTH, HEIGHT);
    }

    void tearDown()
    {
        app.reset();
        if (stage)
            stage->removeChildren();
        stage.reset();
        ApplicationController::setUser(nullptr);
        Manager::destroyAll();
        server.reset();
        dir.reset();
    }

    // A later start of the app on the same device (its secure store and
    // storage kept), its client pointed at the address.
    void restart(const QString &serviceURL)
    {
        app.reset();
        stage->removeChildren();
        ApplicationController::setUser(nullptr);
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        Configuration::Instance().setProperty(QStringLiteral("ServiceURL"), serviceURL);
        KestroService::Instance();
        start();
    }

    // The app as main.cpp starts it, then on until the configuration has loaded.
    void start()
    {
        app = std::make_unique<KestroApp>(stage);
        app->onPreinitialize();
        app->onApplicationComplete();
        clock->advance(1);
    }

    // Runs the event loop (the network) and the virtual clock together, one
    // millisecond of each a step, until the condition holds.
    bool waitFor(const std::function<bool()> &condition, int realMs = 10000)
    {
        return test::NetworkClock::runUntil(*clock, condition, realMs);
    }
    // Lets the given virtual time pass with the network running.
    void settle(int virtualMs) { test::NetworkClock::run(*clock, virtualMs); }

    AppController *root() const { return app ? app->applicationController.get() : nullptr; }
    MainController *main() const { return root() ? root()->mainController.get() : nullptr; }
    WelcomeController *welcome() const { return main() ? main()->welcomeController().get() : nullptr; }
    std::shared_ptr<WelcomeView> welcomeView() const { return welcome() ? welcome()->welcomeView() : nullptr; }
    std::shared_ptr<MainView> mainView() const { return main() ? main()->mainView() : nullptr; }
    FakeTextInput *emailField() const
    {
        auto view = welcomeView();
        return view && view->textArea() ? dynamic_cast<FakeTextInput *>(view->textArea()->input()) : nullptr;
    }
    // Whether the sign-in box stands and its field shows.
    bool signInShown() const
    {
        auto view = welcomeView();
        return view && view->parent() && emailField() && emailField()->visible() && view->logo()->alpha() >= 1;
    }
    // Whether the board is up under a signed-in user.
    bool boardShown() const
    {
        auto view = mainView();
        return view && view->storiesForm() && view->storiesForm()->parent() && welcome()->isDisposed();
    }
    bool splashClosed() const { return app && !app->welcomeScreen()->parent(); }

    void tap(const DisplayObject *object)
    {
        const QPointF at = object->getBounds(nullptr).center();
        stage->handlePointer(Stage::Pointer::Press, 0, at);
        stage->handlePointer(Stage::Pointer::Release, 0, at);
    }
    // The user focuses the field, types and presses Go.
    static void type(FakeTextInput *field, const QString &text)
    {
        field->simulateUserFocus(true);
        field->simulateTyping(text);
        field->simulateEnter();
    }

    QList<TestHttpServer::Request> requestsTo(const QByteArray &path) const { return server->requestsTo(path); }

    int alertsTitled(const QString &title) const
    {
        int n = 0;
        for (const auto &shown : alerts->shown())
            n += shown.title == title;
        return n;
    }

    // The stage painted as the screen shows it.
    QImage shot() const { return ReferenceImages::shotOf(*stage, int(WIDTH), int(HEIGHT)); }

    // The first child of the root view of that class (the modals live there).
    template <typename T>
    std::shared_ptr<T> modalOnRoot() const
    {
        const auto rootView = root() ? root()->view() : nullptr;
        if (!rootView)
            return nullptr;
        for (const auto &child : rootView->children())
            if (auto modal = std::dynamic_pointer_cast<T>(child))
                return modal;
        return nullptr;
    }
    static FakeTextInput *fieldOf(const PasswordModal &dialog)
    {
        return dialog.textArea() ? dynamic_cast<FakeTextInput *>(dialog.textArea()->input()) : nullptr;
    }
    // A field of a form-encoded body, decoded; empty when absent.
    static QString formField(const QByteArray &body, const QString &key)
    {
        for (const QByteArray &pair : body.split('&')) {
            const int eq = pair.indexOf('=');
            if (QUrl::fromPercentEncoding(pair.left(eq)) == key)
                return QUrl::fromPercentEncoding(pair.mid(eq + 1));
        }
        return QString();
    }
};

} // namespace kestro
