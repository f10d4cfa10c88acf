#pragma once

#include "KestroServer.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

namespace kestro::test {

// The app's REST client against a local server in the same process, on the
// virtual clock: the set-up of the tests that go through both.
struct ClientAndServer {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<KestroServer> server;
    VirtualClock *clock = nullptr;

    // Before each case: a scratch folder, no manager left, a fresh clock and
    // an in-memory secure store; then a server and the client set to it.
    // The waits below move the virtual clock at every turn, far faster than
    // real time, while a request is made on the real one: the server's
    // connection time-outs (which run on the same clock) are set out of
    // their reach, so that they never close a connection the client is
    // about to use. The time-outs have tests of their own.
    bool setUp(ServerSettings settings = {})
    {
        constexpr int DAY_MS = 24 * 3600 * 1000;
        settings.http.idleTimeoutMs = DAY_MS;
        settings.http.headTimeoutMs = DAY_MS;
        dir = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(dir->filePath("app"));
        QDir().mkpath(dir->filePath("app"));
        Manager::destroyAll();
        clock = &static_cast<VirtualClock &>(Clock::install(std::make_unique<VirtualClock>()));
        SecureStore::install(std::make_unique<FakeSecureStore>());
        Logger::Instance().setEchoToDebugOutput(false);
        server = std::make_unique<KestroServer>(settings);
        if (!server->open(dir->filePath("server")) || !server->start(0))
            return false;
        Configuration &config = Configuration::Instance();
        config.setProperty("ServiceURL", server->apiURL());
        config.setProperty("TokenHeader", QStringLiteral("X-AUTH-TOKEN"));
        config.setProperty("StoryWidth", QStringLiteral("600"));
        config.setProperty("StoryHeight", QStringLiteral("600"));
        config.setProperty("RenderQuality", QStringLiteral("80"));
        KestroService::Instance();
        return true;
    }

    void tearDown()
    {
        ApplicationController::setUser(nullptr);
        Manager::destroyAll();
        server.reset();
        dir.reset();
    }

    // Runs an operation through the service layer and waits for its answer.
    Value run(const QString &name, ValueList args, const Value &options = Value::record())
    {
        auto answer = std::make_shared<Value>();
        auto answered = std::make_shared<bool>(false);
        args.push_back(Value::callback([answer, answered](const ValueList &a) {
            *answer = a.empty() ? Value() : a[0];
            *answered = true;
        }));
        args.push_back(options);
        Service::Instance().call(KestroService::Instance().operation(name), std::move(args));
        QElapsedTimer timer;
        timer.start();
        while (!*answered && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock->advance(10);
        }
        return *answer;
    }
};

} // namespace kestro::test
