/*
 * Takes kests through the app's own requests to a local server and checks what comes back. Each
 * test signs in with its own address, builds a story from stored frame data, creates it on the
 * server, copies the new id onto the local story and then updates it, since the later requests are
 * addressed by that id. The first test goes on through frame pictures, renders and sign-out, the
 * second covers a frame with two root components. Answers arrive through the event loop, so the
 * helpers and the QTRY macros keep it turning while they wait.
 */
#include "ClientAndServer.h"
#include "KestroServer.h"
#include "RenderMaker.h"
#include "application/models/AppUser.h"
#include "application/models/Render.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/managers/Auth.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/managers/Shapes.h"
#include "managers/KestroService.h"
#include "platform/VirtualClock.h"
#include "platform/storage/StorageDirectory.h"
#include "support/FakeSecureStore.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestro;

namespace {

const QString PICTURE_UID = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// The side matters more than the colour here: the sizes checked later for the GIF, the video and
// the poster all follow from it.
QByteArray jpeg(const QColor &colour, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

// n counts from 1, while the frames of a story are indexed from 0. A file that cannot be opened
// gives an empty string, not a failed check here.
QString frameText(int n)
{
    QFile f(QStringLiteral(KESTRO_TEST_DATA "/drawinglib/data/kest_frame%1.json").arg(n));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A network error gives an empty array, which the test sees as an empty video or as a null poster
// image of the wrong size.
QByteArray download(const QString &address)
{
    QNetworkAccessManager network;
    // Declared after the manager so that it is destroyed first: the manager is the parent of its
    // replies and would otherwise delete this one before the unique_ptr did.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    QElapsedTimer timer;
    timer.start();
    while (!reply->isFinished() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

} // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT

    test::ClientAndServer world;

    Value run(const QString &name, ValueList args, const Value &options = Value::record())
    {
        return world.run(name, std::move(args), options);
    }

    // Asks for the render about every 50 ms until it reports done, for up to a minute, and returns
    // null when the time runs out, so callers check the pointer first. The object comes from the
    // last answer; take the urls of the finished files from it.
    std::shared_ptr<Render> waitUntilDone(const QString &storyID, const QString &uid)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            const Value r = run("getRender", {storyID, uid}, Value::record({{"force", true}}));
            auto render = r["render"].objectAs<Render>();
            if (render && render->isDone())
                return render;
            QTest::qWait(50);
        }
        return nullptr;
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function, and a failed check here keeps
    // that function from running.
    void init() { QVERIFY(world.setUp()); }
    void cleanup() { world.tearDown(); }

    void wholeRoundTrip()
    {
        // Sign in: a new address gets an account.
        int code = -1;
        Auth::Instance().signInEmail("rt@example.org", "pw", [&](int c) { code = c; });
        QTRY_COMPARE(code, Auth::SUCCESS);
        QVERIFY(!Auth::Instance().authToken().isEmpty());

        // A kest of three frames with a picture.
        auto story = std::make_shared<Story>();
        story->create(3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(story->frames()[size_t(i)]->build(frameText(i + 1), "json"));
        auto picture = std::make_shared<Asset>();
        QImage pixels(300, 200, QImage::Format_RGB32);
        pixels.fill(QColor(200, 40, 40));
        picture->create("image", pixels);
        // The fixed uid ties together the asset waiting in Media, the record in the story's assets
        // and the lookup after the kest is read back.
        picture->setUid(PICTURE_UID);
        Media::Instance().addNewAsset(picture);
        story->setProperty("assets", Value::list({Value::record({{"uid", PICTURE_UID}})}));

        const Value created = run("createStory", {Value(story)});
        const auto made = created["story"].objectAs<Story>();
        QVERIFY(made && !made->id().isEmpty());
        // Without the server's id on the local story, the update and the frame, render and read
        // requests below would not reach the record just created.
        story->setId(made->id());

        const Value saved = run("updateStory", {Value(story)});
        QVERIFY(saved["status"].toBool());
        QCOMPARE(saved["failedAssets"].size(), 0);
        // Updating the story also sends the pictures waiting in Media, so none may still be
        // counted as new afterwards.
        QCOMPARE(Media::Instance().newMediaCount(), 0);

        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            // The picture is set before the request because it is sent along with the frame. Each
            // frame gets its own colour, at 120 by 120.
            story->frames()[size_t(i)]->setImage(jpeg(colours[i], 120));
            QVERIFY(run("updateFrame", {story->id(), Value(story->frames()[size_t(i)])})["frame"].isReference());
        }

        // Read it back: the record, then its frames with their picture.
        const auto loaded = run("getStory", {story->id()}, Value::record({{"force", true}}))["story"].objectAs<Story>();
        QVERIFY(loaded);
        QCOMPARE(loaded->width(), 600u);
        QVERIFY(!loaded->getProperty("image_url").toString().contains("missing"));
        QCOMPARE(int(loaded->assets().size()), 1);
        QCOMPARE(loaded->assets()[0]->uid(), PICTURE_UID);
        // getFrames fills the story it is given, so the checks below read the frames from loaded
        // and not from the answer.
        QVERIFY(run("getFrames", {Value(loaded)})["story"].isReference());
        QCOMPARE(loaded->numFrames(), 3);
        for (int i = 0; i < 3; ++i) {
            // Positions count from 1: the frame at index 0 must say 1, the one at index 2 must say
            // 3.
            QCOMPARE(loaded->frames()[size_t(i)]->position(), i + 1);
            QCOMPARE(loaded->frames()[size_t(i)]->serialize("json"), story->frames()[size_t(i)]->serialize("json"));
        }
        const auto back = Media::Instance().getAsset(PICTURE_UID);
        QVERIFY(back);
        QCOMPARE(back->data.size(), QSize(300, 200));

        // A GIF render: created at 0, made once the app says ready.
        auto gif = run("createRender", {story->id(), "gif"}, Value::record({{"delay", "20"}}))["render"].objectAs<Render>();
        QVERIFY(gif);
        QCOMPARE(gif->status(), Render::STATUS_INITIALIZED);
        QVERIFY(gif->imageURL().contains("missing"));
        gif->setStatus(Render::STATUS_READY);
        // The new status is set on the local object, and this request carries it to the server.
        // The answer is not taken as a finished render; waitUntilDone() polls for that.
        QVERIFY(run("updateRender", {story->id(), Value(gif)})["render"].isReference());
        const auto doneGif = waitUntilDone(story->id(), gif->uid());
        QVERIFY(doneGif);
        QVERIFY(!doneGif->imageURL().contains("missing"));

        const Value stream = run("streamGIF", {doneGif->imageURL(), Value::callback([](const ValueList &) {})});
        QVERIFY(stream["status"].toBool());
        // 120 is the side of the frame pictures, and the three images counted below are one for
        // each frame.
        QCOMPARE(stream["width"].toInt(), 120);
        QBuffer buffer;
        buffer.setData(stream["bytes"].toBytes());
        QImageReader reader(&buffer, "gif");
        QCOMPARE(reader.imageCount(), 3);

        const QByteArray video = download(doneGif->videoURL());
        QVERIFY(!video.isEmpty());
        const QString videoPath = world.dir->filePath("v.mp4");
        QFile out(videoPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(video);
        // QFile buffers its writes, so the file is closed before the probe opens it by path;
        // otherwise the end of the video could be absent.
        out.close();
        const RenderMaker::VideoInfo info = RenderMaker::probeVideo(videoPath);
        QVERIFY(info.ok);
        QCOMPARE(info.frames, 3);
        QCOMPARE(info.width, 120);

        // A poster of the frames in two columns.
        auto poster =
            run("createRender", {story->id(), "poster"}, Value::record({{"numColumns", "2"}}))["render"].objectAs<Render>();
        QVERIFY(poster);
        poster->setStatus(Render::STATUS_READY);
        run("updateRender", {story->id(), Value(poster)});
        const auto donePoster = waitUntilDone(story->id(), poster->uid());
        QVERIFY(donePoster);
        const QImage posterImage = QImage::fromData(download(donePoster->imageURL()));
        // Three pictures of 120 by 120 in two columns need two rows, the second half empty: 2 x
        // 120 wide and 2 x 120 high.
        QCOMPARE(posterImage.size(), QSize(240, 240));

        // The kest's last render is the poster, under the same uid.
        const auto again = run("getStory", {story->id()}, Value::record({{"force", true}}))["story"].objectAs<Story>();
        QCOMPARE(Render::fromObject(again->getProperty("last_render"))->uid(), poster->uid());

        // The board's list holds the kest.
        const Value list = run("getStories", {ApplicationController::current_user()->id()},
                               Value::record({{"page", 1}, {"per", 18}}));
        // The account is new to this test and made one kest, so anything but 1 means a lost or
        // doubled entry.
        QCOMPARE(list["stories"].size(), 1);

        // A premade shape from the server builds.
        std::shared_ptr<ShapeComponent> shape;
        const Value shapes = run("getShapes", {"1"});
        QVERIFY(shapes["shapes"].size() >= 1);
        Shapes::Instance().loadShape(shapes["shapes"].at(0)["name"].toString(),
                                     [&](const std::shared_ptr<ShapeComponent> &s) { shape = s; });
        QTRY_VERIFY(shape);

        // Signing out ends the token on the server.
        bool out2 = false;
        // The token is kept before signing out and put back afterwards, so that the last request
        // carries the old token. Its failure then shows that the server has ended the token, not
        // just that the client forgot it.
        const QString token = Auth::Instance().authToken();
        Auth::Instance().signOut([&] { out2 = true; });
        QTRY_VERIFY(out2);
        Auth::Instance().setAuthToken(token);
        QVERIFY(run("getUser", {"me"}).get("status").toBool() == false);
    }

    void aFrameOfTwoRootsIsSavedAndReadBack()
    {
        int code = -1;
        Auth::Instance().signInEmail("roots@example.org", "pw", [&](int c) { code = c; });
        QTRY_COMPARE(code, Auth::SUCCESS);
        auto story = std::make_shared<Story>();
        story->create(2);
        const auto &frame = story->frames()[1];
        QVERIFY(frame->build(frameText(1), "json"));
        // This is a copy of the component list, so the frame changes only when setComponents()
        // hands the longer list back.
        auto second = frame->components();
        second.push_back(second.front()->copy(true));
        frame->setComponents(second);
        // Taken before anything is sent, as the form that the frame read back must match.
        const QString text = frame->serialize("json");
        story->setId(run("createStory", {Value(story)})["story"].objectAs<Story>()->id());

        QVERIFY(run("updateStory", {Value(story)})["status"].toBool());
        // A fresh story holding nothing but the id, so the frames checked below can only have come
        // through getFrames.
        auto loaded = std::make_shared<Story>();
        loaded->setId(story->id());
        QVERIFY(run("getFrames", {Value(loaded)})["story"].isReference());
        QCOMPARE(loaded->numFrames(), 2);
        // The count is checked apart from the text, so a lost second root shows up as 1 against 2
        // and not just as two long strings that differ.
        QCOMPARE(int(loaded->frames()[1]->components().size()), 2);
        QCOMPARE(loaded->frames()[1]->serialize("json"), text);
    }
};

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
