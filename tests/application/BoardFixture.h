/*
 * Brings the app up to its signed-in story board for a test and gives the test handles on what the
 * board shows. A test calls setUp, scripts the server with the JSON and picture builders, calls
 * signIn to start the app and wait for the board, and ends with tearDown. The embedded AppFixture
 * owns the app, the server and the stage. Its server exists only between setUp and tearDown, and
 * the helpers that build addresses or set replies dereference it without a check.
 */
#pragma once

#include "AppFixture.h"

#include "application/views/RenderView.h"
#include "application/views/StoryView.h"
#include "application/views/forms/StoriesForm.h"
#include "application/views/lists/StoryList.h"
#include "application/views/modals/RenderModal.h"
#include "applib/application/views/itemrenderers/BaseItemRenderer.h"
#include "applib/application/views/skins/InitialFadeVScrollBar.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/engine/FakeEditorView.h"
#include "platform/clipboard/FakeSystemClipboard.h"
#include "platform/media/FakeCameraRoll.h"
#include "platform/media/Permissions.h"
#include "managers/IFrameUploadStatus.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>
#include <QImage>

#include <vector>

namespace kestro {

// The uploader's status as the board reads it, set by the test.
struct FakeUploadStatus : IFrameUploadStatus {
    // Shared with StoriesForm through setUploadStatus, so a test changes what the next status()
    // call returns by writing this field.
    int value = WAITING;
    int status() const override { return value; }
};

// Permissions a test grants or refuses, answering requests when told.
struct FakeBoardPermissions : Permissions {
    // The answer handed to a request when answerAtOnce is true. It does not affect isGranted,
    // which reports false throughout, so code that checks first still finds the permission missing
    // after a grant.
    bool granted = true;
    bool answerAtOnce = true;
    int requests = 0;
    // Holds the callback of the latest request made while answerAtOnce is false; the test calls it
    // with true or false to answer. A second unanswered request replaces the first.
    Answer pending;
    bool isGranted(Kind) const override { return false; }
    void request(Kind, Answer answer) override
    {
        ++requests;
        if (answerAtOnce)
            answer(granted);
        else
            pending = std::move(answer);
    }
};

// The app signed in as user 5 (ann), on the board, against the recording test
// server, with the fakes of the board's desktop stand-ins installed.
struct BoardFixture {
    AppFixture f;
    // The raw pointers here are borrowed: install() takes over the unique_ptr, and setUp keeps the
    // address only so that tests can reach the fake.
    FakeCameraRoll *roll = nullptr;
    FakeSystemClipboard *clipboard = nullptr;
    FakeBoardPermissions *permissions = nullptr;
    std::shared_ptr<FakeUploadStatus> uploader;
    // Views made by the factory that signIn sets, in order of creation. The shared pointers keep a
    // view readable after the app has let go of it; the list is emptied by the next setUp, not by
    // tearDown.
    std::vector<std::shared_ptr<FakeEditorView>> editorViews;

    static QByteArray png(QColor colour, int width = 60, int height = 60)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }
    static TestHttpServer::Reply bytesReply(const QByteArray &bytes, const QByteArray &type = "image/png", int status = 200)
    {
        TestHttpServer::Reply r;
        r.status = status;
        r.body = bytes;
        r.headers = {{"Content-Type", type}};
        return r;
    }

    QString address(const QString &path) const { return f.server->url(path); }

    // A kest as the server lists it; its picture at /pics/<id>.png unless missing.
    QByteArray storyJson(int id, int creator = 5, bool missing = false, const QString &updated = QString(),
                         const QByteArray &lastRender = QByteArray()) const
    {
        // The strings are pasted into the JSON unescaped, and lastRender goes in as a raw JSON
        // value, so a caller must pass text that is already valid there. The username stays "ann"
        // even when another creator id is given.
        const QString picture = missing ? address("/images/missing.png") : address(QStringLiteral("/pics/%1.png").arg(id));
        const QString when = updated.isEmpty() ? QStringLiteral("2024-06-11T10:00:00Z") : updated;
        QByteArray json = "{\"id\":" + QByteArray::number(id) + ",\"creator_id\":" + QByteArray::number(creator)
                          + ",\"creator_username\":\"ann\",\"width\":600,\"height\":600,\"image_url\":\""
                          + picture.toUtf8() + "\",\"updated_at\":\"" + when.toUtf8() + "\"";
        if (!lastRender.isEmpty())
            json += ",\"last_render\":" + lastRender;
        return json + "}";
    }
    QByteArray renderJson(const QString &uid, int storyID, int status, const QString &type = QStringLiteral("gif"),
                          const QByteArray &extra = QByteArray()) const
    {
        // Only status 3 yields file addresses. With uid "ab" and type "gif" the picture is
        // /files/renders/ab.gif and the video ab.mp4; with another type the picture is ab.png and
        // the video stays the missing image. For other statuses both are the missing image.
        const bool done = status == 3;
        const QString ext = type == QLatin1String("gif") ? QStringLiteral("gif") : QStringLiteral("png");
        const QString picture = done ? address(QStringLiteral("/files/renders/%1.%2").arg(uid, ext)) : address("/images/missing.png");
        const QString video = done && type == QLatin1String("gif") ? address(QStringLiteral("/files/renders/%1.mp4").arg(uid))
                                                                  : address("/images/missing.png");
        QByteArray json = "{\"uid\":\"" + uid.toUtf8() + "\",\"story_id\":" + QByteArray::number(storyID)
                          + ",\"status\":" + QByteArray::number(status) + ",\"render_type\":\"" + type.toUtf8()
                          + "\",\"image_url\":\"" + picture.toUtf8() + "\",\"video_url\":\"" + video.toUtf8()
                          + "\",\"url\":\"" + address(QStringLiteral("/r/%1").arg(uid)).toUtf8() + "\"";
        // Appended as it stands, so extra must begin with a comma, as in ,"key":1.
        return json + extra + "}";
    }
    static QByteArray page(const QList<QByteArray> &stories, int total = -1)
    {
        QByteArray out = "{\"results\":[";
        for (int i = 0; i < stories.size(); ++i)
            out += (i ? "," : "") + stories[i];
        // A negative total means the number of stories given; a larger total lets a test announce
        // more stories than this page carries.
        return out + "],\"total_count\":" + QByteArray::number(total < 0 ? stories.size() : total) + "}";
    }
    // The frames of a kest of one empty frame, as the server keeps them.
    static QByteArray framesJson()
    {
        Story story;
        story.create(1);
        // The serialized frame is itself JSON and is embedded as an object, not as a quoted
        // string.
        const QByteArray content = story.frames().front()->serialize(QStringLiteral("json")).toUtf8();
        return "{\"results\":[{\"id\":31,\"position\":1,\"content\":" + content + "}]}";
    }

    // Serves kests 1..n (each with its picture) as one page, the later pages empty.
    void serveStories(int n, int first = 1)
    {
        QList<QByteArray> stories;
        // Ids run from first to first + n - 1, so serveStories(3, 4) lists 4, 5 and 6. The hue
        // steps by 47 degrees an id, wrapping at 360 (id 1 gives 47, id 8 gives 16), which keeps
        // neighbouring tiles apart in colour.
        for (int id = first; id < first + n; ++id) {
            stories << storyJson(id);
            f.server->setReply(QByteArray("/pics/") + QByteArray::number(id) + ".png",
                               bytesReply(png(QColor::fromHsv((id * 47) % 360, 160, 230))));
        }
        f.server->setReply("/api/users/5/stories", TestHttpServer::Reply::json(page(stories)));
    }

    // The two parameters come in the opposite order to AppFixture::setUp; both are QStrings, so
    // the compiler would not notice a swap.
    void setUp(const QString &manufacturer = QStringLiteral("Qt Linux"), const QString &serviceURL = QString())
    {
        f.setUp(serviceURL, manufacturer);
        roll = static_cast<FakeCameraRoll *>(&CameraRoll::install(std::make_unique<FakeCameraRoll>()));
        clipboard = static_cast<FakeSystemClipboard *>(&SystemClipboard::install(std::make_unique<FakeSystemClipboard>()));
        permissions = static_cast<FakeBoardPermissions *>(&Permissions::install(std::make_unique<FakeBoardPermissions>()));
        uploader = std::make_shared<FakeUploadStatus>();
        StoriesForm::setUploadStatus(uploader);
        StoryView::setRandomSource([] { return 0.5; });
        // Fixes "now" at three days and two hours after the default updated_at of storyJson, so
        // texts that depend on a story's age do not change with the day of the run.
        StoryView::setNowSource([] { return QDateTime(QDate(2024, 6, 14), QTime(12, 0), QTimeZone::utc()); });
        editorViews.clear();
    }
    void tearDown()
    {
        // The app goes first, while the status and sources it may read are still set. These are
        // static and would otherwise carry over into the next test.
        f.tearDown();
        StoriesForm::setUploadStatus(nullptr);
        StoryView::setRandomSource({});
        StoryView::setNowSource({});
    }

    // A stored session the server accepts: the board of user 5.
    void signIn()
    {
        // Token and accepting reply must be in place before start(), since AppFixture::setUp
        // leaves no token and a 401 on this path.
        f.secure->entries.insert("Auth/Token", "session");
        f.server->setReply("/api/users/me", TestHttpServer::Reply::json(
                                                "{\"id\":5,\"first_name\":\"Ann\",\"username\":\"ann\",\"email\":\"ann@example.org\"}"));
        f.start();
        QVERIFY(f.waitFor([this] { return f.boardShown() && f.splashClosed(); }));
        // A later session check comes without the token: the server refuses it.
        f.server->setReply("/api/users/me", TestHttpServer::Reply::json("{}", 401));
        // Set after the start because main() is null until the app exists. The lambda captures
        // this, so the fixture must stay in place while the controller can call it.
        f.main()->setEditorViewFactory([this](EditorController &) {
            auto view = std::make_shared<FakeEditorView>();
            editorViews.push_back(view);
            return view;
        });
    }

    // Real time passes with the network running, the virtual clock keeping pace.
    void realWait(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        qint64 seen = 0;
        while (seen < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = timer.elapsed();
            // Several passes can fall within one millisecond; the clock moves only by the whole
            // milliseconds gained. Readings of 3 and then 8 advance it by 3 and then 5, so the
            // total equals the real time elapsed, which may slightly exceed ms.
            if (now > seen) {
                f.clock->advance(int(now - seen));
                seen = now;
            }
        }
    }

    // The screen once every list's scroll bar has faded away, as a user looks at it.
    QImage settledShot()
    {
        f.settle(InitialFadeVScrollBar::INITIAL_FADE_MS + InitialFadeVScrollBar::FADE_MS + 100);
        return f.shot();
    }

    // Null until the main view and its form exist; list() and tile() pass that null on, so they
    // can be polled from a waitFor condition.
    StoriesForm *board() const { return f.mainView() ? f.mainView()->storiesForm().get() : nullptr; }
    StoryList *list() const { return board() ? board()->list() : nullptr; }
    StoryView *tile(int index) const
    {
        BaseItemRenderer *cell = list() ? list()->getItemRendererAt(index) : nullptr;
        return cell ? dynamic_cast<StoryView *>(cell->view().get()) : nullptr;
    }
    // Whether the first n tiles show their pictures.
    bool tilesShown(int n) const
    {
        // Too few rows means not yet, so a list still loading gives false. With n of 0 an existing
        // list is enough.
        if (!list() || list()->rowCount() < n)
            return false;
        for (int i = 0; i < n; ++i)
            if (!tile(i) || !tile(i)->isShown())
                return false;
        return true;
    }
    // The render viewers on the root view, oldest first.
    std::vector<std::shared_ptr<RenderModal>> viewers() const
    {
        std::vector<std::shared_ptr<RenderModal>> out;
        if (f.root() && f.root()->view())
            for (const auto &child : f.root()->view()->children())
                if (auto modal = std::dynamic_pointer_cast<RenderModal>(child))
                    out.push_back(modal);
        return out;
    }
    std::shared_ptr<RenderModal> viewer() const
    {
        const auto all = viewers();
        // The newest viewer, whereas modalOnRoot would return the oldest.
        return all.empty() ? nullptr : all.back();
    }
    // The form fields of a request body.
    static QMap<QString, QString> fields(const TestHttpServer::Request &request)
    {
        QMap<QString, QString> out;
        const QByteArray text = request.method == "GET" ? request.query() : request.body;
        for (const QByteArray &pair : text.split('&')) {
            if (pair.isEmpty())
                continue;
            const int eq = pair.indexOf('=');
            const QByteArray key = eq < 0 ? pair : pair.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
            // Plus signs become spaces before percent-decoding, so an encoded plus survives:
            // "a+b%2Bc" gives "a b+c". The copies are needed because replace() edits in place. A
            // key without "=" gets an empty value, and for a repeated key the last value wins.
            out.insert(QUrl::fromPercentEncoding(QByteArray(key).replace('+', ' ')),
                       QUrl::fromPercentEncoding(QByteArray(value).replace('+', ' ')));
        }
        return out;
    }
};

} // namespace kestro
