#include "SaveFixture.h"

#include "applib/managers/Auth.h"
#include "drawinglib/application/models/Frame.h"

#include <QtTest>

using namespace kestro;

namespace {

// Jobs for frames 1..n of a kest, each a picture of its own colour.
std::vector<FrameUploader::Job> jobs(const QString &storyID, int frames)
{
    std::vector<FrameUploader::Job> list;
    for (int i = 1; i <= frames; ++i) {
        QImage picture(60, 60, QImage::Format_RGB32);
        picture.fill(QColor(40 * i, 100, 200 - 30 * i));
        list.push_back({picture, std::make_shared<Frame>(i), storyID});
    }
    return list;
}

QByteArray path(const QString &storyID, int position)
{
    return "/api/stories/" + storyID.toLatin1() + "/frames/" + QByteArray::number(position);
}

TestHttpServer::Reply slow(int ms)
{
    auto reply = TestHttpServer::Reply::json("{}");
    reply.delayMs = ms;
    return reply;
}

} // namespace

class TestFrameUploader : public QObject {
    Q_OBJECT

    SaveFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // A kest saved while another kest's later frames are still on their way
    // to a slow server: the new batch starts at once, the old one's frames
    // not yet sent go after it, an answer counts only for the batch it
    // answers, and the uploader is idle only when every frame is answered.
    void replacedBatchGoesOnAfterTheNewOne_data()
    {
        QTest::addColumn<int>("oldReplyMs");
        QTest::addColumn<int>("newReplyMs");
        QTest::newRow("the new batch answered first") << 300 << 20;
        QTest::newRow("the old batch's answer while the new one waits") << 60 << 400;
    }
    void replacedBatchGoesOnAfterTheNewOne()
    {
        QFETCH(int, oldReplyMs);
        QFETCH(int, newReplyMs);
        for (int i = 1; i <= 3; ++i)
            f.server->setReply(path("7", i), slow(oldReplyMs));
        for (int i = 1; i <= 2; ++i)
            f.server->setReply(path("8", i), slow(newReplyMs));
        FrameUploader &uploader = FrameUploader::Instance();
        QStringList events;
        QList<int> statusAtCallback;
        // What had been answered when each request came, by the log.
        QList<int> answeredAtRequest;
        connect(f.server.get(), &TestHttpServer::requestReceived, this, [&](int index) {
            answeredAtRequest << SaveFixture::count("Frame Image Saved.");
            events << QString::fromLatin1(f.server->requests().at(index).path()).section('/', 3);
        });

        uploader.upload(jobs("7", 3), [&](int failed) {
            events << QStringLiteral("old done %1").arg(failed);
            statusAtCallback << uploader.status();
        });
        QVERIFY(f.server->waitForRequests(1));
        QCOMPARE(uploader.pendingBatches(), 1);
        uploader.upload(jobs("8", 2), [&](int failed) {
            events << QStringLiteral("new done %1").arg(failed);
            statusAtCallback << uploader.status();
        });
        // At once, beside the old batch's request still under way.
        QVERIFY(f.server->waitForRequests(2));
        QCOMPARE(SaveFixture::count("Frame Image Saved."), 0);
        QCOMPARE(uploader.pendingBatches(), 2);

        QList<int> polls;
        QVERIFY(f.waitFor([&] { return SaveFixture::count("Frame Image Saved.") == 5; },
                          [&] {
                              if (SaveFixture::count("Frame Image Saved.") < 5)
                                  polls << uploader.status();
                          }));
        f.settle(100);

        QCOMPARE(events, (QStringList{"7/frames/1", "8/frames/1", "8/frames/2", "new done 0", "7/frames/2",
                                      "7/frames/3", "old done 0"}));
        // One request of a batch at a time: each came after the one before it in
        // its batch was answered, and the new batch's second frame only after
        // its own first answer.
        const int newSecond = events.indexOf("8/frames/2");
        QVERIFY(answeredAtRequest[2] >= 1);
        QCOMPARE(answeredAtRequest[newSecond], oldReplyMs < newReplyMs ? 2 : 1);
        QCOMPARE(statusAtCallback, (QList<int>{FrameUploader::WORKING, FrameUploader::WAITING}));
        QVERIFY(!polls.contains(FrameUploader::WAITING));
        QCOMPARE(uploader.status(), FrameUploader::WAITING);
        QCOMPARE(uploader.pendingBatches(), 0);
        // Every picture sent once, none past its batch.
        QCOMPARE(f.server->requests().size(), 5);
        QCOMPARE(SaveFixture::count("Frames Uploaded."), 2);
        QCOMPARE(SaveFixture::saveLines().filter("Generated").join(' '),
                 QString("Frame 0 Generated. Frame 0 Generated. Frame 1 Generated. Frame 1 Generated. "
                         "Frame 2 Generated."));
    }

    // The next batch is handed over inside the previous one's callback, as the
    // save does: no poll ever finds the uploader idle in between.
    void batchHandedOverInTheCallbackKeepsItWorking()
    {
        FrameUploader &uploader = FrameUploader::Instance();
        bool done = false;
        uploader.upload(jobs("7", 1), [&](int) {
            QCOMPARE(uploader.status(), FrameUploader::WAITING);
            uploader.upload(jobs("7", 3), [&](int) { done = true; });
            QCOMPARE(uploader.status(), FrameUploader::WORKING);
        });
        QList<int> polls;
        QVERIFY(f.waitFor([&] { return done; }, [&] {
            if (!done)
                polls << uploader.status();
        }));
        QVERIFY(!polls.contains(FrameUploader::WAITING));
        QCOMPARE(f.server->requests().size(), 4);
    }

    // A picture that never went out (nothing to send) counts as failed and
    // the batch goes on.
    void pictureThatCannotBeSentIsFailedAndTheRestGo()
    {
        auto list = jobs("7", 3);
        list[1].bitmap = QImage();
        int failed = -1;
        FrameUploader::Instance().upload(std::move(list), [&](int n) { failed = n; });
        QVERIFY(f.waitFor([&] { return failed >= 0; }));
        QCOMPARE(failed, 1);
        QCOMPARE(SaveFixture::warnings("frame 2 of kest 7 was not saved"), 1);
        QCOMPARE(f.requestsTo(path("7", 1)), 1);
        QCOMPARE(f.requestsTo(path("7", 2)), 0);
        QCOMPARE(f.requestsTo(path("7", 3)), 1);
        QCOMPARE(FrameUploader::Instance().status(), FrameUploader::WAITING);
    }

    // The uploader outlives the session: frames still waiting after a
    // sign-out go out with whatever token there is then (none), as they are.
    void keepsSendingAfterSignOut()
    {
        for (int i = 1; i <= 3; ++i)
            f.server->setReply(path("7", i), slow(30));
        Auth::Instance().setAuthToken("session-1");
        bool done = false;
        FrameUploader::Instance().upload(jobs("7", 3), [&](int) { done = true; });
        QVERIFY(f.server->waitForRequests(1));
        Auth::Instance().setAuthToken(QString());
        QVERIFY(f.waitFor([&] { return done; }));
        const auto requests = f.server->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].header("X-AUTH-TOKEN"), QByteArray("session-1"));
        QVERIFY(!requests[1].hasHeader("X-AUTH-TOKEN"));
        QVERIFY(!requests[2].hasHeader("X-AUTH-TOKEN"));
    }
};

QTEST_MAIN(TestFrameUploader)
#include "tst_frameuploader.moc"
