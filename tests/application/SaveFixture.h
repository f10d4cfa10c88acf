#pragma once

#include "application/controllers/KestSave.h"
#include "application/controllers/KestroEditorController.h"
#include "applib/application/views/View.h"
#include "applib/application/views/controls/ProgressBar.h"
#include "applib/application/views/forms/ProgressForm.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Manager.h"
#include "applib/managers/Tips.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/engine/FakeEditorView.h"
#include "drawinglib/engine/KestFixture.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "managers/FrameUploader.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/dialogs/FakeAlertDialog.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"
#include "support/NetworkClock.h"
#include "support/TestHttpServer.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace kestro {

// The engine's recording canvas made a framework view, so that the save puts
// its progress form on it as it does on the real canvas.
class SaveView : public View, public FakeEditorView {
public:
    explicit SaveView(Controller *controller) : View(controller) {}
};

// An editor on a kest with the real player, the recording canvas and the
// real client, against a recording test server that answers every step of a
// save, on the virtual clock.
struct SaveFixture {
    static inline const QByteArray STORY = "/api/stories";
    static inline const QByteArray KEST = "/api/stories/7";
    static inline const QByteArray ASSETS = "/api/stories/7/assets/";

    std::unique_ptr<QTemporaryDir> dir;
    VirtualClock *clock = nullptr;
    std::unique_ptr<TestHttpServer> server;
    FakeAlertDialog *alerts = nullptr;
    std::shared_ptr<Story> story;
    std::shared_ptr<ComponentPlayer> player;
    std::shared_ptr<SaveView> view;
    std::shared_ptr<KestroEditorController> editor;
    // The story ids of "EditorPublish", and what held when it came.
    QStringList published;
    std::function<void()> onPublish;

    static QByteArray framePath(int position) { return KEST + "/frames/" + QByteArray::number(position); }

    void setUp()
    {
        KestFixture::setUpManagers();
        clock = &KestFixture::clock();
        dir = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(dir->filePath(QStringLiteral("app")));
        QDir().mkpath(dir->filePath(QStringLiteral("app")));
        // The saves here are the user's own, not the walk-through's on a
        // first new kest, and nothing lies over the editor but the save's form.
        Tips::Instance().seen(KestroEditorController::TUTORIAL_MARK);
        Tips::Instance().seen(KestroEditorController::TIPS_MARK);
        SecureStore::install(std::make_unique<FakeSecureStore>());
        alerts = static_cast<FakeAlertDialog *>(&AlertDialog::install(std::make_unique<FakeAlertDialog>()));
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        server->setReply(STORY, TestHttpServer::Reply::json(R"({"id":7,"width":600,"height":600})"));
        server->setReply(KEST, TestHttpServer::Reply::json(R"({"id":7,"width":600,"height":600})"));
        server->setReply(ASSETS, TestHttpServer::Reply::json(R"({"uid":"made","asset_url":"http://x/a.jpg"})"));
        for (int i = 1; i <= 60; ++i)
            server->setReply(framePath(i), TestHttpServer::Reply::json(R"({"position":1})"));
        Configuration &config = Configuration::Instance();
        config.setProperty(QStringLiteral("ServiceURL"), server->url(QStringLiteral("/api")));
        config.setProperty(QStringLiteral("TokenHeader"), QStringLiteral("X-AUTH-TOKEN"));
        config.setProperty(QStringLiteral("RenderQuality"), QStringLiteral("80"));
        KestroService::Instance();
    }

    void tearDown()
    {
        published.clear();
        onPublish = {};
        editor.reset();
        view.reset();
        player.reset();
        story.reset();
        Manager::destroyAll();
        server.reset();
        dir.reset();
    }

    // A kest of that many frames, boxes a, b and c moving from frame to
    // frame, opened in the editor; a new one unless it has an id; with that
    // many pictures imported as the editor imports them.
    void open(int frames, const QString &id = QString(), int pictures = 0)
    {
        story = std::make_shared<Story>();
        story->create(frames);
        if (!id.isEmpty())
            story->setId(id);
        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < 3; ++i)
                TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(f)])
                    ->addChildComponent(KestFixture::box(QString(QChar('a' + i)), 60.0 * i + 30 * f, 50.0 * i + 20 * f,
                                                         80, 60));
        Media::Instance().clear();
        player = std::make_shared<ComponentPlayer>(story);
        editor = std::make_shared<KestroEditorController>(story, player);
        editor->setViewFactory([this](EditorController &controller) {
            view = std::make_shared<SaveView>(&controller);
            view->setSize(750, 1314);
            return view;
        });
        editor->edit();
        for (int p = 0; p < pictures; ++p) {
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(QColor(200, 40 + 60 * p, 40));
            editor->createMediaFromMediaSelect(picture, Value::record({{"maskType", "Rectangle"}}));
        }
        // Every frame shown once, as a user looks through them, and the
        // import's own timers run: the picture's size settles to what it keeps.
        for (int i = frames - 1; i >= 0; --i)
            player->renderFrame(unsigned(i));
        clock->advance(1000);
        editor->addEventListener(EditorEvent::PUBLISH, [this](Event &event) {
            const auto *e = event.as<EditorEvent>();
            published << (e ? e->value.toString() : QString());
            if (onPublish)
                onPublish();
        });
    }

    bool waitFor(const std::function<bool()> &condition, const std::function<void()> &eachStep = {},
                 int realMs = 20000)
    {
        return test::NetworkClock::runUntil(*clock, condition, realMs, eachStep);
    }
    void settle(int virtualMs) { test::NetworkClock::run(*clock, virtualMs); }

    // The lines of the save and of the uploader, in order.
    static QStringList saveLines()
    {
        static const QRegularExpression ours(QStringLiteral(
            "^(Story Saved\\.|Frame \\d+ Generated\\.|Frame Image Saved\\.|Frames Uploaded\\.|Upload frames complete\\.)$"));
        QStringList lines;
        for (const auto &entry : Logger::Instance().entries())
            if (ours.match(entry.message).hasMatch())
                lines << entry.message;
        return lines;
    }
    static int count(const QString &line) { return int(saveLines().count(line)); }
    static int warnings(const QString &containing)
    {
        int n = 0;
        for (const auto &entry : Logger::Instance().entries())
            n += entry.level == Logger::WARN && entry.message.contains(containing);
        return n;
    }

    KestSave *saving() const { return editor ? editor->saving().get() : nullptr; }
    bool saveEnded() const { return !published.isEmpty() || !alerts->shown().empty(); }
    bool uploaderIdle() const { return FrameUploader::Instance().status() == FrameUploader::WAITING; }

    // Paths of the requests in the order they came, with their method.
    QStringList requestLines() const
    {
        QStringList lines;
        for (const auto &request : server->requests())
            lines << QString::fromLatin1(request.method + ' ' + request.path());
        return lines;
    }
    int requestsTo(const QByteArray &path) const { return int(server->requestsTo(path).size()); }

    // A field of a form-encoded body, decoded; null when absent.
    static QString formField(const QByteArray &body, const QString &key)
    {
        for (const QByteArray &pair : body.split('&')) {
            const int eq = pair.indexOf('=');
            if (QUrl::fromPercentEncoding(pair.left(eq).replace('+', ' ')) == key)
                return QUrl::fromPercentEncoding(pair.mid(eq + 1).replace('+', ' '));
        }
        return QString();
    }
    static QStringList formKeys(const QByteArray &body)
    {
        QStringList keys;
        for (const QByteArray &pair : body.split('&'))
            keys << QUrl::fromPercentEncoding(pair.left(pair.indexOf('=')));
        return keys;
    }
    // The bytes of a multipart body's file part of that name.
    static QByteArray filePart(const QByteArray &body, const QByteArray &name)
    {
        const int head = body.indexOf("name=\"" + name + "\"; filename=");
        const int start = head < 0 ? -1 : body.indexOf("\r\n\r\n", head);
        if (start < 0)
            return {};
        const int end = body.indexOf("\r\n\r\n--", start + 4);
        return end < 0 ? QByteArray() : body.mid(start + 4, end - start - 4);
    }
    static QImage framePicture(const TestHttpServer::Request &request)
    {
        return QImage::fromData(filePart(request.body, "frame[image]"), "JPEG");
    }
};

} // namespace kestro
