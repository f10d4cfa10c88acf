#include "EditorScreenFixture.h"

#include "SaveFixture.h"
#include "ShapeCatalogue.h"
#include "applib/application/controllers/IApplicationContainer.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Service.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/commands/TreePath.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/SketchFill.h"
#include "managers/KestroService.h"
#include "platform/dialogs/FakeAlertDialog.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/securestore/SecureStore.h"
#include "support/FakeSecureStore.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kestro;

namespace {

// The application's container as the entry object gives it: the stage.
class StageContainer : public IApplicationContainer {
public:
    explicit StageContainer(Stage &stage) : _stage(stage) {}
    DisplayObjectContainer &applicationDisplay() override { return _stage; }
    void beginCreation() override {}

private:
    Stage &_stage;
};

constexpr int SAVE_AT_MS = 63700;
constexpr int WHOLE_SCRIPT_MS = 64450;

} // namespace

// The walk-through on the app's editor screen with the real engine and bars,
// the real client against a recording server that serves the local server's
// premade shapes and answers the save, on the virtual clock.
class TestTutorial : public QObject {
    Q_OBJECT

    EditorScreenFixture s;
    std::unique_ptr<StageContainer> container;
    std::unique_ptr<TestHttpServer> server;
    FakeAlertDialog *alerts = nullptr;
    QStringList published;
    // Virtual milliseconds since the kest was opened.
    qint64 openedAt = 0;

    qint64 elapsed() const { return s.c.f.clock->now() - openedAt; }
    // The script's steps follow one another on the clock while their
    // requests (the shapes, the save) travel in real time: the clock waits
    // for answers already asked for, as a user's would not run ahead of the
    // network, so that a slow (sanitizer) run meets the same timeline.
    // Real time until the answers already asked for have come (bounded).
    static void drainNetwork()
    {
        QElapsedTimer waited;
        waited.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        while (Service::Instance().isBusy() && waited.elapsed() < 10000);
    }
    void run(int virtualMs)
    {
        for (int i = 0; i < virtualMs; ++i) {
            drainNetwork();
            s.c.f.clock->advance(1);
        }
    }
    bool runUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 120000)
                return false;
            drainNetwork();
            if (!condition())
                s.c.f.clock->advance(1);
        }
        return true;
    }
    // Until that much time since the opening.
    void runTo(qint64 ms) { run(int(std::max<qint64>(0, ms - elapsed()))); }

    // The guy can be served as another document (a shape the script cannot drive).
    void serve(const QByteArray &guyDocument = QByteArray(), int listStatus = 200)
    {
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        server->setReply("/api/packages/1/shapes",
                         TestHttpServer::Reply::json(ShapeCatalogue::list(QStringLiteral("1")).body, listStatus));
        for (const QString &name : ShapeCatalogue::names())
            server->setReply("/api/shapes/" + name.toUtf8() + "/content",
                             TestHttpServer::Reply::json(ShapeCatalogue::document(name).body));
        if (!guyDocument.isEmpty())
            server->setReply("/api/shapes/guy/content", TestHttpServer::Reply::json(guyDocument));
        server->setReply(SaveFixture::STORY, TestHttpServer::Reply::json(R"({"id":7,"width":600,"height":600})"));
        server->setReply(SaveFixture::KEST, TestHttpServer::Reply::json(R"({"id":7,"width":600,"height":600})"));
        for (int i = 1; i <= 10; ++i)
            server->setReply(SaveFixture::framePath(i), TestHttpServer::Reply::json(R"({"position":1})"));
        Configuration &config = Configuration::Instance();
        config.setProperty(QStringLiteral("ServiceURL"), server->url(QStringLiteral("/api")));
        config.setProperty(QStringLiteral("TokenHeader"), QStringLiteral("X-AUTH-TOKEN"));
        config.setProperty(QStringLiteral("RenderQuality"), QStringLiteral("80"));
        KestroService::Instance();
    }

    // A kest made new, one empty frame, as the board's "new kest" opens it.
    void openNew()
    {
        s.c.story = std::make_shared<Story>();
        s.c.story->create(1);
        s.c.player = std::make_shared<ComponentPlayer>(s.c.story);
        s.editor = std::make_shared<KestroEditorController>(s.c.story, s.c.player);
        s.c.editor = s.editor;
        s.editor->registerView(s.c.main);
        s.editor->addEventListener(EditorEvent::PUBLISH, [this](Event &event) {
            const auto *e = event.as<EditorEvent>();
            published << (e ? e->value.toString() : QString());
        });
        openedAt = s.c.f.clock->now();
        s.editor->edit();
        s.c.view = std::dynamic_pointer_cast<EditorView>(s.editor->editorView());
        QVERIFY(s.screen());
    }

    Sprite *bar() const { return s.editor ? s.editor->tutorialBar().get() : nullptr; }
    bool locked() const { return !s.screen()->mouseEnabled() && !s.screen()->mouseChildren(); }
    bool unlocked() const { return s.screen()->mouseEnabled() && s.screen()->mouseChildren(); }
    std::shared_ptr<Group> canvasOf(size_t frame) const
    {
        return TreePath::findGroup({"Shell", "Base", "Canvas"}, *s.c.story->frames()[frame]);
    }
    std::shared_ptr<Group> guyIn(size_t frame) const
    {
        const auto children = canvasOf(frame)->getChildComponents();
        return children.empty() ? nullptr : std::dynamic_pointer_cast<Group>(children.front());
    }
    int requestsTo(const QByteArray &path) const { return int(server->requestsTo(path).size()); }

private Q_SLOTS:
    // The guy's head in a frame, if the guy has one.
    std::shared_ptr<Group> headIn(size_t frame) const
    {
        const auto guy = guyIn(frame);
        const auto parts = guy ? guy->getChildComponents() : std::vector<std::shared_ptr<Component>>{};
        return parts.size() > 1 ? std::dynamic_pointer_cast<Group>(parts[1]) : nullptr;
    }

    void init()
    {
        s.setUp();
        container = std::make_unique<StageContainer>(*s.c.f.stage);
        s.c.f.app->registerApplication(container.get());
        SecureStore::install(std::make_unique<FakeSecureStore>());
        alerts = static_cast<FakeAlertDialog *>(&AlertDialog::install(std::make_unique<FakeAlertDialog>()));
    }
    void cleanup()
    {
        published.clear();
        s.tearDown();
        s.c.f.app.reset();
        container.reset();
        server.reset();
    }

    // Left alone, the script puts its bar up at once, places the guy, draws
    // in his head, turns his arm over four frames and saves 63.7 s after the
    // start; the kest published holds the four frames with the arm at -50,
    // -75, -100 and -75, and the bar is gone.
    void runsToThePublishedKest()
    {
        serve();
        openNew();
        QVERIFY(s.editor->tutorialRunning());
        QVERIFY(locked());
        QVERIFY(bar());
        QCOMPARE(bar()->parent(), static_cast<DisplayObjectContainer *>(s.c.f.stage.get()));
        QCOMPARE(s.c.f.stage->getChildIndex(bar()), s.c.f.stage->numChildren() - 1);
        const QRectF bounds = bar()->getBounds(s.c.f.stage.get());
        QCOMPARE(bounds.top(), -28.0);
        QCOMPARE(bounds.height(), 103.0);
        QCOMPARE(bounds.width(), 750.0);
        const auto *label = dynamic_cast<TextField *>(bar()->getChildAt(0));
        QVERIFY(label);
        QCOMPARE(label->text(), KestroEditorController::TUTORIAL_BAR_LABEL);
        const auto tips = EditorScreenFixture::tipsOn(*s.screen());
        QCOMPARE(tips.size(), size_t(1));
        QVERIFY(tips.front()->isModalTip());

        QVERIFY(runUntil([&] { return requestsTo(SaveFixture::STORY) > 0; }));
        QVERIFY2(elapsed() >= SAVE_AT_MS && elapsed() < SAVE_AT_MS + 300, qPrintable(QString::number(elapsed())));
        QVERIFY(!bar());
        QVERIFY(!s.editor->tutorialRunning());
        QVERIFY(runUntil([&] { return !published.isEmpty(); }));
        QCOMPARE(published, QStringList{"7"});
        QVERIFY(alerts->shown().empty());

        const QByteArray body = server->requestsTo(SaveFixture::KEST).at(0).body;
        for (int i = 0; i < 4; ++i)
            QVERIFY(!SaveFixture::formField(body, QStringLiteral("story[frames][%1]").arg(10000 + i)).isEmpty());
        QVERIFY(SaveFixture::formField(body, QStringLiteral("story[frames][10004]")).isNull());
        QCOMPARE(s.c.story->frames().size(), size_t(4));
        const double angles[] = {-50, -75, -100, -75};
        for (size_t f = 0; f < 4; ++f) {
            const auto guy = guyIn(f);
            QVERIFY(guy);
            QCOMPARE(guy->getChildComponents().at(3)->angle(), angles[f]);
        }
        // The head holds the six pieces and the whole outline, each one history entry.
        const auto head = std::dynamic_pointer_cast<Group>(guyIn(0)->getChildComponents().at(1));
        int strokes = 0;
        for (const auto &child : head->getChildComponents())
            strokes += std::dynamic_pointer_cast<SketchFill>(child) != nullptr;
        QCOMPARE(strokes, 7);
    }

    // A tap on the bar at any moment before it goes ends the script there:
    // input is back, nothing later runs or is saved, what was done stays.
    // The next new kest then shows a tip, not the script.
    void tapOnTheBarStopsIt_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("frames");
        QTest::newRow("the first tip") << 2000 << 1;
        QTest::newRow("the guy placed") << 20000 << 1;
        QTest::newRow("drawing in the head") << 31500 << 1;
        QTest::newRow("frames added") << 47000 << 3;
    }
    void tapOnTheBarStopsIt()
    {
        QFETCH(int, at);
        QFETCH(int, frames);
        serve();
        openNew();
        runTo(at);
        QVERIFY(bar());
        // A shape chosen before the tap still arrives over the network (it
        // was asked for): what counts as done is read once it is in.
        QTRY_VERIFY_WITH_TIMEOUT(!Service::Instance().isBusy(), 20000);
        const size_t entries = s.editor->executionStack().size();
        const bool guyPlaced = guyIn(0) != nullptr;
        s.c.f.tap(EditorScreenFixture::centreOf(*bar()));
        QVERIFY(!bar());
        QVERIFY(!s.editor->tutorialRunning());
        QVERIFY(unlocked());
        run(WHOLE_SCRIPT_MS);
        QCOMPARE(s.editor->executionStack().size(), entries);
        QCOMPARE(s.c.story->frames().size(), size_t(frames));
        QCOMPARE(guyIn(0) != nullptr, guyPlaced);
        QCOMPARE(requestsTo(SaveFixture::STORY), 0);
        QVERIFY(published.isEmpty());
        // Input reaches the bars again.
        const auto chooserBefore = s.bar()->sketchSelectView();
        s.tapButton(QStringLiteral("Sketch"));
        QVERIFY(s.bar()->sketchSelectView() && s.bar()->sketchSelectView() != chooserBefore);

        s.close();
        s.editor.reset();
        openNew();
        QVERIFY(!s.editor->tutorialRunning());
        QVERIFY(!bar());
        QVERIFY(unlocked());
        const auto tips = EditorScreenFixture::tipsOn(*s.screen());
        QCOMPARE(tips.size(), size_t(1));
        QVERIFY(KestroEditorController::TIPS.contains(tips.front()->textField()->text()));
    }

    // The editor disposed in the middle (a sign-out rebuilds the app): its
    // bar leaves with it and its pending step never runs.
    void endsWithTheEditor_data()
    {
        QTest::addColumn<int>("at");
        QTest::newRow("before the picker") << 12000;
        QTest::newRow("the picker open") << 15000;
        QTest::newRow("in the head") << 35000;
        QTest::newRow("bar gone, before the save") << 62000;
    }
    void endsWithTheEditor()
    {
        QFETCH(int, at);
        serve();
        openNew();
        runTo(at);
        const size_t frames = s.c.story->frames().size();
        const size_t entries = s.editor->executionStack().size();
        const int stageChildren = s.c.f.stage->numChildren();
        const bool hadBar = bar() != nullptr;
        s.close();
        QVERIFY(!bar());
        QCOMPARE(s.c.f.stage->numChildren(), stageChildren - (hadBar ? 1 : 0));
        QVERIFY(!s.editor->tutorialRunning());
        run(WHOLE_SCRIPT_MS);
        QCOMPARE(s.c.story->frames().size(), frames);
        QCOMPARE(s.editor->executionStack().size(), entries);
        QCOMPARE(requestsTo(SaveFixture::STORY), 0);
        QVERIFY(published.isEmpty());
    }

    // A step that finds nothing to drive ends the script there: nothing
    // later runs, the bar stays, and a tap on it gives input back.
    void aMissingTargetEndsIt_data()
    {
        QTest::addColumn<QByteArray>("guy");
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<bool>("placed");
        // Where the script stopped: the strokes drawn in the head, the guy being edited.
        QTest::addColumn<int>("strokes");
        QTest::addColumn<bool>("inGuy");
        QTest::newRow("no shapes to choose") << QByteArray() << 500 << false << 0 << false;
        QTest::newRow("a guy without a head group") << ShapeCatalogue::document(QStringLiteral("Blocks")).body << 200
                                                    << true << 0 << false;
        // Body, head and one arm: the strokes go in, the arm to turn is missing.
        QJsonObject guy = QJsonDocument::fromJson(ShapeCatalogue::document(QStringLiteral("guy")).body).object();
        QJsonObject content = guy[QStringLiteral("content")].toObject();
        QJsonObject component = content[QStringLiteral("component")].toObject();
        QJsonObject shape = component[QStringLiteral("Shape")].toObject();
        QJsonArray parts = shape[QStringLiteral("children")].toArray();
        while (parts.size() > 3)
            parts.removeLast();
        shape[QStringLiteral("children")] = parts;
        component[QStringLiteral("Shape")] = shape;
        content[QStringLiteral("component")] = component;
        guy[QStringLiteral("content")] = content;
        QTest::newRow("a guy without the arm it turns") << QJsonDocument(guy).toJson(QJsonDocument::Compact) << 200
                                                        << true << 7 << true;
    }
    void aMissingTargetEndsIt()
    {
        QFETCH(QByteArray, guy);
        QFETCH(int, listStatus);
        QFETCH(bool, placed);
        QFETCH(int, strokes);
        QFETCH(bool, inGuy);
        serve(guy, listStatus);
        openNew();
        runTo(WHOLE_SCRIPT_MS + 1000);
        QVERIFY(!s.editor->tutorialRunning());
        QCOMPARE(guyIn(0) != nullptr, placed);
        const auto head = headIn(0);
        QCOMPARE(head ? int(head->getChildComponents().size()) - 3 : 0, strokes);
        QCOMPARE(s.editor->currentGroup(), inGuy ? guyIn(0) : canvasOf(0));
        QCOMPARE(s.c.story->frames().size(), size_t(1));
        QCOMPARE(requestsTo(SaveFixture::STORY), 0);
        QVERIFY(bar());
        QVERIFY(locked());
        s.c.f.tap(EditorScreenFixture::centreOf(*bar()));
        QVERIFY(!bar());
        QVERIFY(unlocked());
    }

    // A save that fails at the end leaves the editor open with its alert,
    // and input back.
    void aFailedSaveGivesInputBack()
    {
        serve();
        server->setReply(SaveFixture::STORY, TestHttpServer::Reply::json("{}", 500));
        openNew();
        QVERIFY(runUntil([&] { return !alerts->shown().empty(); }));
        QVERIFY(published.isEmpty());
        QVERIFY(!bar());
        QVERIFY(unlocked());
        QCOMPARE(s.c.story->frames().size(), size_t(4));
    }
};

QTEST_MAIN(TestTutorial)
#include "tst_tutorial.moc"
