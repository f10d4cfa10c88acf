/*
 * Runs the save and load chains of Media against a small client and a loopback HTTP server. Media
 * calls the create or get operation registered on Service with an asset, a story and a callback;
 * the client does the transfer, and its callback lets the chain go on to the next asset. At the
 * end Media sends one MediaEvent, which Events collects. MediaClient's static settings must be set
 * before its first Instance() call, because its constructor reads them. Tests without a waiting
 * answer check the event right after the call; the others let the event loop run.
 */
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/events/MediaEvent.h"
#include "drawinglib/managers/Media.h"
#include "platform/VirtualClock.h"
#include "platform/securestore/SecureStore.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"
#include "support/TestHttpServer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {

// The two media operations of the app's client in miniature, under their
// calling convention (asset, story, callback, options), answering from the
// loopback server. Every run and every answer is written to `trace`.
class MediaClient : public Service {
public:
    MediaClient()
    {
        // Copied once, so a later change of baseURL does not reach a client that already exists.
        _serviceURL = baseURL;
        // The operations go on the shared Service, where Media looks them up, and not on this
        // object, although it is a Service too. The functions capture this, so they must not be
        // called after the client is gone.
        Service &svc = Service::Instance();
        if (withCreate)
            svc.addService(Media::CREATE_OPERATION, Value::function([this](const ValueList &a) {
                                 createAsset(a.at(0).objectAs<Asset>(), a.at(1).objectAs<Story>(), a.at(2));
                                 return Value();
                             }));
        if (withGet)
            svc.addService(Media::GET_OPERATION, Value::function([this](const ValueList &a) {
                                 getAsset(a.at(0).objectAs<Asset>(), a.at(2));
                                 return Value();
                             }));
    }
    static MediaClient &Instance() { return CreateInstance<MediaClient>(); }

    // Posts the asset as a multipart file and reports through the callback: a record with "asset"
    // on success, or "status" false on failure. "up" is traced before the request and "uploaded"
    // on any answer, even a failed one, so the trace shows whether two uploads overlap.
    void createAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story, const Value &callback)
    {
        trace << "up " + asset->uid();
        const Value fields = Value::record({{"asset[uid]", asset->uid()}, {"asset[asset_type]", asset->type()}});
        // Story 42 gives the path /stories/42/assets/ below the base URL. The lambda holds the
        // asset by shared pointer, which keeps it alive until the answer comes.
        makeFileRequest(_serviceURL + "/stories/" + pathSegment(story->id()) + "/assets/",
                        asset->generateByteArray("jpg"), "asset[asset]",
                        Value::callback([this, asset, callback](const ValueList &r) {
                            trace << "uploaded " + asset->uid();
                            const Value parsed = Service::parseReply(r.at(0));
                            // A reply that does not parse to a record counts as a failed upload.
                            // The tests cause this with status 500.
                            if (!parsed.isRecord()) {
                                callback(Value::record({{"status", false}}));
                                return;
                            }
                            // The result is a new Asset filled from the reply, so its uid is the
                            // server's and may differ from the one sent.
                            auto answered = std::make_shared<Asset>();
                            answered->setProperties(parsed);
                            callback(Value::record({{"asset", Value(answered)}}));
                        }),
                        "POST", fields);
    }

    // Hands a loaded asset to the callback, or "status" false. The story argument of the calling
    // convention is not needed, since the asset brings its own URL.
    void getAsset(const std::shared_ptr<Asset> &asset, const Value &callback)
    {
        trace << "down " + asset->uid();
        if (memory.contains(asset->uid())) {
            auto loaded = std::make_shared<Asset>();
            loaded->setUid(asset->uid());
            loaded->data = memory.value(asset->uid());
            callback(Value::record({{"asset", Value(loaded)}}));
            return;
        }
        makePublicImageRequest(asset->url(), Value::callback([this, asset, callback](const ValueList &r) {
                                   trace << "downloaded " + asset->uid();
                                   const Value image = r.at(0).get("image");
                                   // Without a usable picture, as after a 404, the failure is
                                   // still reported through the callback. The chain waits for that
                                   // call and would otherwise stop here.
                                   if (!image.isImage()) {
                                       callback(Value::record({{"status", false}}));
                                       return;
                                   }
                                   // A picture reply carries no uid, so the new Asset takes it
                                   // from the one requested.
                                   auto loaded = std::make_shared<Asset>();
                                   loaded->setUid(asset->uid());
                                   loaded->data = image.toImage();
                                   callback(Value::record({{"asset", Value(loaded)}}));
                               }));
    }

    // Static, so that a test can set them before the client is built. init() gives them fresh
    // values, so one test's choice does not leak into the next.
    static inline QString baseURL;
    static inline bool withCreate = true;
    static inline bool withGet = true;
    QStringList trace;
    QHash<QString, QImage> memory; // pictures the client answers from memory, at once
};

// Holds copies of the event's fields, so a test can look at them after the event has been
// delivered.
struct Outcome {
    QString type;
    QStringList failed;
    bool serviceMissing = false;
    bool success = false;
};

// Collects the MediaEvents sent on Media.
struct Events {
    QList<Outcome> list;
    // Call this before the operation under test, as a chain may end before the call returns. The
    // listeners keep a pointer to this object, so it must not be moved or copied in their place.
    void watch()
    {
        // Listens for both types, so an event of the wrong kind is recorded as well and shows up
        // in the count or the type check.
        for (const QString &type : {MediaEvent::SAVED, MediaEvent::LOADED})
            Media::Instance().addEventListener(type, [this](Event &e) {
                const auto *m = e.as<MediaEvent>();
                // Inside the lambda a failed QVERIFY leaves only the lambda. The test function
                // goes on, with an entry missing from the list.
                QVERIFY(m);
                list << Outcome{m->type(), m->failed, m->serviceMissing, m->success()};
            });
    }
    int size() const { return int(list.size()); }
};

std::shared_ptr<Asset> asset(const QString &uid, const QColor &color = Qt::red)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(color);
    auto a = std::make_shared<Asset>();
    a->create(QStringLiteral("png"), picture);
    a->setUid(uid);
    return a;
}

// Encodes a 5 by 5 picture of one colour as PNG in memory. The buffer has to be open for writing
// before save() can use it.
QByteArray pngBytes(const QColor &color)
{
    QImage picture(5, 5, QImage::Format_ARGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Builds a story whose "assets" list has a uid and a URL for each entry; uid A points to
// /files/A.png on the server. Without a server the URL stays empty, which is enough for tests that
// download nothing over HTTP.
std::shared_ptr<Story> story(const QString &id, const QStringList &uids, TestHttpServer *server)
{
    auto s = std::make_shared<Story>();
    s->setId(id);
    Value assets = Value::list();
    for (const QString &uid : uids)
        assets.push(Value::record({{"uid", uid}, {"asset_url", server ? server->url("/files/" + uid + ".png") : QString()}}));
    s->setProperty(QStringLiteral("assets"), assets);
    return s;
}

} // namespace

class TestMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One storage folder serves the whole run. QTemporaryDir deletes the folder when it is
    // destroyed, so it is kept in a member.
    void initTestCase()
    {
        storage = std::make_unique<QTemporaryDir>();
        StorageDirectory::instance().setRoot(storage->path());
    }

    void init()
    {
        // Old managers go first, so that the ones made later in the test start with the new clock
        // and secure store. The Logger setting must also come after this, or it would be lost with
        // the old instance.
        Manager::destroyAll();
        Clock::install(std::make_unique<VirtualClock>());
        SecureStore::install(std::make_unique<FakeSecureStore>());
        Logger::Instance().setEchoToDebugOutput(false);
        server = std::make_unique<TestHttpServer>();
        // The server has to be running before its URL is taken for baseURL.
        QVERIFY(server->start());
        MediaClient::baseURL = server->url("/api");
        MediaClient::withCreate = MediaClient::withGet = true;
    }

    void cleanup()
    {
        // The managers go before the server, so a chain that is still running is dropped while the
        // server exists.
        Manager::destroyAll();
        server.reset();
    }

    void emptyChainEndsBeforeReturning_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("save, nothing queued") << true;
        QTest::newRow("load, story without assets") << false;
    }
    // No event loop runs between the call and the checks, so the event must be sent inside
    // saveMedia() or loadMedia(). A client exists, which rules out a missing operation as the
    // cause of the end.
    void emptyChainEndsBeforeReturning()
    {
        QFETCH(bool, save);
        MediaClient &client = MediaClient::Instance();
        Events events;
        events.watch();
        if (save)
            Media::Instance().saveMedia(story("1", {}, nullptr));
        else
            Media::Instance().loadMedia(story("1", {}, nullptr));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.list[0].type, save ? MediaEvent::SAVED : MediaEvent::LOADED);
        QVERIFY(events.list[0].success);
        QVERIFY(client.trace.isEmpty());
        QVERIFY(!Media::Instance().isSaving() && !Media::Instance().isLoading());
    }

    // Newest first, and each upload waits for the answer to the one before.
    void uploadsNewestFirstOneAtATime()
    {
        MediaClient &client = MediaClient::Instance();
        // Each upload gets the same uid "x" back. The queue must still empty, so success cannot
        // depend on the answer repeating the uid that was sent.
        server->setDefaultReply(TestHttpServer::Reply::json("{\"uid\":\"x\"}"));
        Media &media = Media::Instance();
        for (const QString uid : {"A", "B", "C"})
            media.addNewAsset(asset(uid));
        QCOMPARE(media.newMediaCount(), 3);
        Events events;
        events.watch();
        media.saveMedia(story("42", {}, nullptr));
        // Only C has started, because its answer needs the event loop, which first runs in the
        // QTRY_COMPARE below.
        QCOMPARE(client.trace, QStringList{"up C"});
        QVERIFY(media.isSaving());
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(client.trace, (QStringList{"up C", "uploaded C", "up B", "uploaded B", "up A", "uploaded A"}));
        QVERIFY(events.list[0].success);
        QCOMPARE(media.newMediaCount(), 0);

        // The wire form: one multipart POST per asset, to the story's assets.
        const auto requests = server->requestsTo("/api/stories/42/assets/");
        // The requests are in order of arrival, so index 0 is C and index 2 is A. In the multipart
        // body an empty line separates a field's header from its value.
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests[0].body.contains("name=\"asset[uid]\"\r\n\r\nC\r\n"));
        QVERIFY(requests[2].body.contains("name=\"asset[uid]\"\r\n\r\nA\r\n"));
        QVERIFY(requests[0].body.contains("name=\"asset[asset]\""));
    }

    // A failed upload is not lost: the end event names it, and it waits for the next save.
    void failedUploadStaysQueuedAndIsReported()
    {
        MediaClient &client = MediaClient::Instance();
        const QByteArray path = "/api/stories/5/assets/";
        // Queued replies are used up in request order. Uploads go D, C, B, A, so D and B succeed
        // while C and A get the 500. That is why the failed list reads C, A.
        server->queueReply(path, TestHttpServer::Reply::json("{\"uid\":\"D\"}"));
        server->queueReply(path, TestHttpServer::Reply::json("{}", 500));
        server->queueReply(path, TestHttpServer::Reply::json("{\"uid\":\"B\"}"));
        server->queueReply(path, TestHttpServer::Reply::json("{}", 500));
        Media &media = Media::Instance();
        for (const QString uid : {"A", "B", "C", "D"})
            media.addNewAsset(asset(uid));
        Events events;
        events.watch();
        media.saveMedia(story("5", {}, nullptr));
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events.list[0].type, MediaEvent::SAVED);
        QVERIFY(!events.list[0].success);
        QCOMPARE(events.list[0].failed, (QStringList{"C", "A"}));
        QVERIFY(!events.list[0].serviceMissing);
        QCOMPARE(media.newMediaCount(), 2);
        // The failed asset can still be looked up by its uid, not only counted.
        QVERIFY(media.getAsset("C"));

        // The next save tries the two again, in their old order, and succeeds.
        client.trace.clear();
        // A standing reply for the path, as the queued four are used up by now. C goes before A
        // again, so the failures must return to the queue as A, C: the chain takes from the end.
        server->setReply(path, TestHttpServer::Reply::json("{\"uid\":\"ok\"}"));
        media.saveMedia(story("5", {}, nullptr));
        QTRY_COMPARE(events.size(), 2);
        QVERIFY(events.list[1].success);
        QCOMPARE(client.trace, (QStringList{"up C", "uploaded C", "up A", "uploaded A"}));
        QCOMPARE(media.newMediaCount(), 0);
    }

    void missingOperationEndsWithAFailure_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("no createAsset") << true;
        QTest::newRow("no getAsset") << false;
    }
    void missingOperationEndsWithAFailure()
    {
        QFETCH(bool, save);
        // Must come before Instance(), whose constructor then registers neither operation.
        MediaClient::withCreate = MediaClient::withGet = false;
        MediaClient::Instance();
        Media &media = Media::Instance();
        Events events;
        events.watch();
        if (save) {
            media.addNewAsset(asset("A"));
            media.addNewAsset(asset("B"));
            media.saveMedia(story("1", {}, nullptr));
        } else {
            media.loadMedia(story("1", {"A", "B"}, server.get()));
        }
        // Checked without waiting: with no operation to call, the chain ends inside the call
        // itself.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.list[0].type, save ? MediaEvent::SAVED : MediaEvent::LOADED);
        QVERIFY(!events.list[0].success);
        QVERIFY(events.list[0].serviceMissing);
        // Both assets are named, in the order in which the chain would have moved them.
        QCOMPARE(events.list[0].failed, (QStringList{"B", "A"}));
        // Nothing was taken off the upload queue.
        QCOMPARE(media.newMediaCount(), save ? 2 : 0);
        QVERIFY(!media.isSaving() && !media.isLoading());
    }

    // Downloads go last first; a failed one is left out and named, the rest still load.
    void loadRegistersEachAnswerAndSkipsFailures()
    {
        MediaClient &client = MediaClient::Instance();
        server->setReply("/files/A.png", TestHttpServer::Reply::text(pngBytes(Qt::green)));
        // The failure sits in the middle, between C and A, so the test shows that the chain goes
        // on after it.
        server->setReply("/files/B.png", TestHttpServer::Reply::text("", 404));
        server->setReply("/files/C.png", TestHttpServer::Reply::text(pngBytes(Qt::blue)));
        Media &media = Media::Instance();
        Events events;
        events.watch();
        media.loadMedia(story("9", {"A", "B", "C"}, server.get()));
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events.list[0].type, MediaEvent::LOADED);
        QCOMPARE(client.trace,
                 (QStringList{"down C", "downloaded C", "down B", "downloaded B", "down A", "downloaded A"}));
        QCOMPARE(events.list[0].failed, QStringList{"B"});
        QVERIFY(!events.list[0].success);
        QVERIFY(media.getAsset("A"));
        // A and C have different colours, so a picture stored under the wrong uid would be
        // noticed. Pixel (2,2) is the centre of the 5 by 5 picture.
        QCOMPARE(media.getAsset("A")->data.pixelColor(2, 2), QColor(Qt::green));
        QCOMPARE(media.getAsset("C")->data.pixelColor(2, 2), QColor(Qt::blue));
        QVERIFY(!media.getAsset("B"));
        QCOMPARE(int(media.getMedia().size()), 2);
    }

    // Answers that come before the call returns (a client's memory) must not
    // nest the chain: each operation runs with nothing of the chain below it.
    void synchronousAnswersDoNotNest_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("uploads") << true;
        QTest::newRow("downloads") << false;
    }
    void synchronousAnswersDoNotNest()
    {
        QFETCH(bool, save);
        // No MediaClient is made here; the test registers its own operation, which calls back
        // before it returns.
        MediaClient::withCreate = MediaClient::withGet = false;
        int depth = 0, deepest = 0, runs = 0;
        const Value op = Value::function([&](const ValueList &a) {
            ++runs;
            // depth goes up on entry and down only after the callback has returned. If the
            // callback started the next operation itself, that run would see a depth of 2, and
            // deepest would no longer be 1.
            deepest = std::max(deepest, ++depth);
            auto answered = std::make_shared<Asset>();
            // The answer keeps the uid asked for, so the count of registered media at the end must
            // equal the number of assets.
            answered->setUid(a.at(0).objectAs<Asset>()->uid());
            a.at(2)(Value::record({{"asset", Value(answered)}}));
            --depth;
            return Value();
        });
        Service::Instance().addService(save ? Media::CREATE_OPERATION : Media::GET_OPERATION, op);
        // Large enough that a chain which nested on each answer would pile up a great many stack
        // frames.
        const int count = 20000;
        QStringList uids;
        for (int i = 0; i < count; ++i)
            uids << QString::number(i);
        Media &media = Media::Instance();
        Events events;
        events.watch();
        if (save) {
            for (const QString &uid : uids)
                media.addNewAsset(asset(uid));
            media.saveMedia(story("1", {}, nullptr));
        } else {
            media.loadMedia(story("1", uids, nullptr));
        }
        QCOMPARE(events.size(), 1);
        QVERIFY(events.list[0].success);
        QCOMPARE(runs, count);
        QCOMPARE(deepest, 1);
        QCOMPARE(int(media.getMedia().size()), count);
    }

    // A second call while a chain runs joins it: every asset moves once, one event.
    void secondCallJoinsTheRunningChain_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saveMedia") << true;
        QTest::newRow("loadMedia") << false;
    }
    void secondCallJoinsTheRunningChain()
    {
        QFETCH(bool, save);
        MediaClient &client = MediaClient::Instance();
        server->setDefaultReply(TestHttpServer::Reply::json("{\"uid\":\"x\"}"));
        // Each row needs just one kind of reply, but both are set up, as the same body serves
        // uploads and downloads.
        for (const QString uid : {"A", "B", "C"})
            server->setReply(("/files/" + uid + ".png").toUtf8(), TestHttpServer::Reply::text(pngBytes(Qt::red)));
        Media &media = Media::Instance();
        Events events;
        events.watch();
        const auto kest = story("3", {"A", "B"}, server.get());
        if (save) {
            media.addNewAsset(asset("A"));
            media.addNewAsset(asset("B"));
            media.saveMedia(kest);
            // B is already on its way and A is waiting. C joins as the newest, so it goes next and
            // A comes last.
            media.addNewAsset(asset("C"));
            media.saveMedia(kest);
        } else {
            media.loadMedia(kest);
            // A and B are already part of the running chain and must not be fetched again. C is
            // added behind the waiting A, which gives B, A, C.
            media.loadMedia(story("3", {"A", "B", "C"}, server.get()));
        }
        QTRY_COMPARE(events.size(), 1);
        // Leaves time for a wrong second event to arrive before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(events.size(), 1);
        QVERIFY(events.list[0].success);
        // The space matters: "up " does not match "uploaded", nor "down " "downloaded", so the
        // filter keeps only the starts.
        const QString verb = save ? "up " : "down ";
        QCOMPARE(client.trace.filter(QRegularExpression("^" + verb)),
                 save ? (QStringList{"up B", "up C", "up A"}) : (QStringList{"down B", "down A", "down C"}));
    }

    void clearForgetsEverythingAndDropsTheRunningChain()
    {
        MediaClient &client = MediaClient::Instance();
        // The upload under way will fail, and a failed asset normally goes back into the queue.
        // After clear() it must not.
        server->setDefaultReply(TestHttpServer::Reply::json("{}", 500));
        Media &media = Media::Instance();
        media.addNewAsset(asset("A"));
        media.addNewAsset(asset("B"));
        Events events;
        events.watch();
        media.saveMedia(story("1", {}, nullptr));
        QCOMPARE(client.trace, QStringList{"up B"});
        // B's request is still open at this point. clear() empties the queue and ends the saving
        // state at once, without waiting for the answer.
        media.clear();
        QCOMPARE(media.newMediaCount(), 0);
        QVERIFY(!media.getAsset("A"));
        QVERIFY(media.getMedia().empty());
        QVERIFY(!media.isSaving());

        // The failed answer of the dropped kest neither queues B again nor
        // ends a chain that a later save might be listening for.
        QTRY_COMPARE(client.trace.size(), 2);
        // The second trace entry shows that the client has its answer; the extra wait gives a late
        // event time to appear.
        QTest::qWait(30);
        QCOMPARE(events.size(), 0);
        QCOMPARE(media.newMediaCount(), 0);
        QVERIFY(!media.getAsset("B"));

        // With nothing queued, the new save ends at once and succeeds, so no failure from the
        // dropped chain is carried over.
        media.saveMedia(story("2", {}, nullptr));
        QCOMPARE(events.size(), 1);
        QVERIFY(events.list[0].success);
    }

private:
    // Replaced by init() for each test, whereas the storage folder lives for the whole run.
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<QTemporaryDir> storage;
};

// No GUI is needed, but the QCoreApplication it creates is: the loopback requests and the QTRY
// waits depend on its event handling.
QTEST_GUILESS_MAIN(TestMedia)
#include "tst_media.moc"
