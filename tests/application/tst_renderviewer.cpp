/*
 * Drives the render viewer end to end: each test scripts the replies of a local HTTP server, signs
 * in, opens a viewer for kest 12 and then checks what the view shows and which requests reached
 * the server. The serve helpers must run before the viewer opens, since it begins to load at once;
 * open() then hands back the view and shown() waits until it has a picture and stands still.
 * Timers and frames run on the fixture's virtual clock, which settle() and advance() move, while
 * answers from the server need waitFor() or a real wait. Taps go to the real buttons, and the
 * camera roll, permissions, uploader and link opener are fakes whose records the tests read back.
 */
#include "BoardFixture.h"

#include "application/models/Render.h"
#include "application/views/bars/SocialBar.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/forms/LoadingForm.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Tips.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/application/views/forms/SliderView.h"
#include "drawinglib/application/views/forms/ToggleSliderView.h"
#include "drawinglib/events/EditorEvent.h"
#include "platform/display/Bitmap.h"
#include "platform/display/GifPlayer.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/TextField.h"
#include "support/GifBytes.h"
#include "support/ReferenceImages.h"

#include <QPainter>

using namespace kestro;

// The render viewer against the recording test server: its poll, its title,
// the GIF played on the clock and the poster, the downloads, the Settings
// chooser with its follow-ups, the double tap, and late answers after close.
class TestRenderViewer : public QObject {
    Q_OBJECT
    BoardFixture b;
    // A shorthand for the fixture inside b. It has to stay declared after b, because members are
    // initialised in order of declaration and the reference is bound to a part of b.
    AppFixture &f = b.f;
    // The virtual time at which each request reached the server.
    QList<qint64> arrivals;

    // Sets up kest 12 and an empty story list for user 5, the one the tests sign in as. A creator
    // other than 5 makes it someone else's kest; lastRender is the JSON of the render that the
    // kest names as its latest, and stays empty for a kest without one.
    void serveKest(int creator = 5, const QByteArray &lastRender = QByteArray())
    {
        f.server->setReply("/api/users/5/stories", TestHttpServer::Reply::json(BoardFixture::page({})));
        f.server->setReply("/api/stories/12", TestHttpServer::Reply::json(b.storyJson(12, creator, false, QString(), lastRender)));
        f.server->setReply("/pics/12.png", BoardFixture::bytesReply(BoardFixture::png(Qt::red)));
    }
    // Status 3 is the answer that ends the polling, so a render served here is ready at the first
    // request and its file is fetched straight away.
    void serveGif(const QString &uid, const QByteArray &gif)
    {
        f.server->setReply(("/api/stories/12/renders/" + uid).toUtf8(), TestHttpServer::Reply::json(b.renderJson(uid, 12, 3)));
        f.server->setReply(("/files/renders/" + uid + ".gif").toUtf8(), BoardFixture::bytesReply(gif, "image/gif"));
    }
    // As serveGif(), for a finished image. The extra text is spliced into the render's JSON as it
    // stands, so it has to bring its own leading comma, as in ,"num_columns":"2".
    void servePoster(const QString &uid, const QByteArray &png, const QByteArray &extra = QByteArray())
    {
        f.server->setReply(("/api/stories/12/renders/" + uid).toUtf8(),
                           TestHttpServer::Reply::json(b.renderJson(uid, 12, 3, "poster", extra)));
        f.server->setReply(("/files/renders/" + uid + ".png").toUtf8(), BoardFixture::bytesReply(png));
    }
    // Returns as soon as the view exists, which can be before anything has loaded; follow it with
    // shown() when the test needs the picture. It gives null on a timeout instead of using
    // QVERIFY, which would only leave this helper and let the test run on. The pointer does not
    // own the view and must not be used once the viewer has closed.
    RenderView *open(const QString &uid = QStringLiteral("ab12"), const QString &label = QStringLiteral("Generating..."))
    {
        f.main()->openRender("12", uid, label);
        if (!f.waitFor([this] { return b.viewer() && b.viewer()->renderView(); }))
            return nullptr;
        return b.viewer()->renderView();
    }
    // Shown, with the modal at rest.
    bool shown(RenderView *view)
    {
        // The result is taken before the settle, so the slide-in time passes even when the wait
        // has failed and the caller still gets the true outcome.
        const bool ok = f.waitFor([view] { return view->isShown(); });
        f.settle(View::MODAL_IN_MS);
        return ok;
    }
    // The chooser the viewer laid over its modal, named as the viewer names them.
    template <typename T>
    T *chooser(const QString &name) const
    {
        const auto modal = b.viewer();
        DisplayObject *found = modal ? modal->getChildByName(name) : nullptr;
        return dynamic_cast<T *>(found);
    }
    // Collects the tips from all open viewers, including one that is still closing. Tests compare
    // the whole list, so a tip left over from an earlier step counts as a failure.
    QStringList modalTips() const
    {
        QStringList out;
        for (const auto &modal : b.viewers())
            for (const auto &child : modal->children())
                if (auto tip = std::dynamic_pointer_cast<HelperTipForm>(child))
                    out << tip->textField()->text();
        return out;
    }

private Q_SLOTS:
    // Qt Test runs this before each data row as well as before each plain test, so rows share
    // neither server replies nor recorded requests.
    void init()
    {
        b.setUp();
        arrivals.clear();
        // Adds one entry per request, which keeps arrivals in step with the server's own request
        // list: entry i of one belongs to entry i of the other. The clock is read inside the
        // lambda, at the moment the request comes in.
        connect(f.server.get(), &TestHttpServer::requestReceived, this, [this](int) { arrivals << f.clock->now(); });
    }
    // Also runs after a test that left early through a failed QVERIFY or QCOMPARE, so tests need
    // no clean-up of their own on those paths.
    void cleanup() { b.tearDown(); }

    void pollsOneAtATimeUntilDone();
    void showsTheLastRenderOrTheOneAskedFor_data();
    void showsTheLastRenderOrTheOneAskedFor();
    void aKestWithoutRenderOffersAFirstOne();
    void playsTheGifOnTheClock();
    void aStoredGifIsReadFromTheCache();
    void aFailedStreamIsNotAskedAgain();
    void posterLooksRight();
    void download_data();
    void download();
    void downloadNeedsTheRollAndItsPermission();
    void settingsOffersDeleteOnlyToTheOwner_data();
    void settingsOffersDeleteOnlyToTheOwner();
    void deleteConfirmedDropsTheTile();
    void reRenderOpensANewViewer_data();
    void reRenderOpensANewViewer();
    void duplicateAndEdit();
    void doubleTapOpensOnlyWebPages_data();
    void doubleTapOpensOnlyWebPages();
    void lateAnswersAfterCloseAreDropped_data();
    void lateAnswersAfterCloseAreDropped();
    void choosersLookRight_data();
    void choosersLookRight();
};

// A render that takes a while: one request at a time, each 500 ms after the
// answer before it, until the answer that says it is done.
void TestRenderViewer::pollsOneAtATimeUntilDone()
{
    serveKest();
    b.signIn();
    const QByteArray path = "/api/stories/12/renders/ab12";
    // The three queued answers are used up first, then the standing reply below takes over with
    // status 3. That makes four requests in all: 0, 1, 2 and 3.
    for (int status : {0, 1, 2}) {
        TestHttpServer::Reply slow = TestHttpServer::Reply::json(b.renderJson("ab12", 12, status, "poster"));
        // A slow answer gives a second poll the chance to overlap the first one, which is what the
        // gaps measured below would reveal.
        slow.delayMs = 120;
        f.server->queueReply(path, slow);
    }
    f.server->setReply(path, TestHttpServer::Reply::json(b.renderJson("ab12", 12, 3, "poster")));
    f.server->setReply("/files/renders/ab12.png", BoardFixture::bytesReply(BoardFixture::png(Qt::blue, 300, 150)));
    // Both lists have to be emptied together. Clearing only one would shift the indexes, and the
    // loop below would pair requests with the wrong arrival times.
    f.server->clearRequests();
    arrivals.clear();
    RenderView *view = open();
    QVERIFY(view);
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("Generating..."));
    QVERIFY(shown(view));
    QList<qint64> polls;
    for (int i = 0; i < f.server->requests().size(); ++i)
        if (f.server->requests()[i].path() == path)
            polls << arrivals[i];
    QCOMPARE(polls.size(), 4);
    QCOMPARE(view->renderRequests(), 4);
    // Only a lower bound can be checked, because the time the answer takes comes on top of the
    // pause between two polls.
    for (int i = 1; i < polls.size(); ++i)
        QVERIFY2(polls[i] - polls[i - 1] >= RenderView::POLL_MS, qPrintable(QString::number(polls[i] - polls[i - 1])));
    QVERIFY(!view->isPolling());
    // At 500 ms a poll, this leaves room for about four more requests, so a count that is still 4
    // afterwards shows that the polling has really ended.
    f.settle(2000);
    QCOMPARE(f.requestsTo(path).size(), 4);
    // A null parent means that the label and the overlay have been taken off the display, not
    // merely hidden.
    QVERIFY(!view->statusLabel()->parent());
    QVERIFY(!view->loadingOverlay()->parent());
}

// An empty uid leaves the choice to the viewer, which then has to take the kest's last render. The
// label is the text shown while it waits.
void TestRenderViewer::showsTheLastRenderOrTheOneAskedFor_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::newRow("from a tile: the last render") << "" << "Loading..." << "last1";
    QTest::newRow("after a publish: the one asked for") << "ab12" << "Generating..." << "ab12";
}

void TestRenderViewer::showsTheLastRenderOrTheOneAskedFor()
{
    QFETCH(QString, uid);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    // Creator 8 is not the signed-in user. Both renders are served, each in its own colour, so
    // that loading the wrong one shows up in the pixels and not as a missing file.
    serveKest(8, b.renderJson("last1", 12, 3, "poster"));
    servePoster("last1", BoardFixture::png(Qt::green, 200, 100));
    servePoster("ab12", BoardFixture::png(Qt::blue, 200, 100));
    b.signIn();
    RenderView *view = open(uid, label);
    QVERIFY(view);
    QCOMPARE(view->statusLabel()->text(), label);
    // The fetched variable named shown hides the helper of the same name, hence the explicit this.
    QVERIFY(this->shown(view));
    QCOMPARE(view->render()->uid(), shown);
    // Another user's kest too: the header names its creator.
    QCOMPARE(b.viewer()->name(), QStringLiteral("Kest by ann"));
    QCOMPARE(b.viewer()->headerLabel()->text(), QStringLiteral("Kest by ann"));
    QCOMPARE(view->socialBar()->title(), QStringLiteral("Kest by ann"));
    QCOMPARE(view->socialBar()->link(), b.address("/r/" + shown));
    QCOMPARE(view->poster()->bitmapData().pixel(5, 5), QColor(uid.isEmpty() ? Qt::green : Qt::blue).rgb());
}

// Never rendered: nothing to poll; its Settings offer a first render.
void TestRenderViewer::aKestWithoutRenderOffersAFirstOne()
{
    serveKest();
    // The path that ends in a slash is where new renders are created; the answer's uid, ab12, is
    // the one the next viewer must open with.
    f.server->setReply("/api/stories/12/renders/", TestHttpServer::Reply::json(b.renderJson("ab12", 12, 0)));
    b.signIn();
    RenderView *view = open(QString(), QStringLiteral("Loading..."));
    QVERIFY(view);
    // No picture will come here, so the test waits for the Settings button instead of using
    // shown().
    QVERIFY(f.waitFor([view] { return view->settingsButton() != nullptr; }));
    f.settle(View::MODAL_IN_MS);
    QCOMPARE(view->statusLabel()->text(), RenderView::NO_RENDER);
    QVERIFY(!view->loadingOverlay()->parent());
    QCOMPARE(view->renderRequests(), 0);
    // Without a render there is nothing to save or share, so neither the download button nor the
    // share bar may have been built.
    QVERIFY(!view->downloadButton() && !view->socialBar());
    f.tap(view->settingsButton());
    f.tap(chooser<SelectView>("SettingsChooser")->findButton("Gif"));
    f.settle(100);
    // There is no earlier delay to start from, so the slider stands at "fast", which is sent as a
    // delay of 20 further down.
    QCOMPARE(chooser<SliderView>("SpeedChooser")->valueLabel()->text(), QStringLiteral("fast"));
    f.tap(chooser<SliderView>("SpeedChooser")->actionButton());
    QVERIFY(f.waitFor([this] { return b.viewer() && b.viewer()->renderUid() == "ab12"; }));
    QCOMPARE(BoardFixture::fields(f.requestsTo("/api/stories/12/renders/").front()).value("render[delay]"), QStringLiteral("20"));
}

// The GIF is 60 by 40 with three frames. Fitted to a width of 750 its scale is 750 / 60 = 12.5,
// which makes it 40 * 12.5 = 500 high; the position of the share bar is checked against that
// height.
void TestRenderViewer::playsTheGifOnTheClock()
{
    serveKest();
    const QByteArray gif = GifBytes::coloured(3, 60, 40, {100, 200, 300});
    serveGif("ab12", gif);
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    GifPlayer *player = view->gifPlayer();
    QVERIFY(player);
    QVERIFY(player->isPlaying());
    QVERIFY(!player->smoothing());
    QCOMPARE(player->scaleX(), 750 / 60.0);
    QCOMPARE(player->y(), RenderView::RENDER_TOP);
    QCOMPARE(player->width(), 750.0);
    // The share bar and the buttons stand under the GIF, the viewer around all of it.
    QVERIFY(view->socialBar()->y() >= 35 + 500);
    QVERIFY(view->settingsButton()->y() > view->socialBar()->y());
    QCOMPARE(view->componentHeight(), view->settingsButton()->y() + 70 + 50);
    // Frames follow the file's delays on the clock, one decoded ahead at most.
    const int start = player->frameIndex();
    const int first = player->currentDelay();
    // Stops one millisecond short of the frame's delay, where nothing may change yet. The single
    // millisecond after it must bring the next frame, wrapping from frame 2 to frame 0.
    f.clock->advance(first - 1);
    QCOMPARE(player->frameIndex(), start);
    f.clock->advance(1);
    QCOMPARE(player->frameIndex(), (start + 1) % 3);
    QVERIFY(player->framesAhead() <= 1);
    const QImage frame = player->bitmapData();
    // The alpha bits are forced on so that only the colour is compared, whatever the image format
    // holds there. The pixel is the centre of the 60 by 40 frame.
    QCOMPARE(frame.pixel(30, 20) | 0xFF000000, GifBytes::colourOf((start + 1) % 3));
    // The first frames can play before the whole file has arrived, so time is given for the stream
    // to end before the cache is read.
    f.settle(1000);
    QVERIFY(view->isGifLoaded());
    // Kept for the next opening.
    QCOMPARE(Cache::Instance().getFileData(RenderView::GIF_CACHE, "ab12").toBytes(), gif);
}

// Counts requests for the file across two viewers: one request after the first opening, and still
// one after the second, which has to find its bytes in the cache under the render's uid.
void TestRenderViewer::aStoredGifIsReadFromTheCache()
{
    serveKest();
    const QByteArray gif = GifBytes::coloured(2, 30, 30, {100});
    serveGif("ab12", gif);
    b.signIn();
    RenderView *first = open();
    QVERIFY(first && shown(first));
    QCOMPARE(f.requestsTo("/files/renders/ab12.gif").size(), 1);
    b.viewer()->close();
    f.settle(700);
    // Makes sure that the first viewer is gone, so that the next open() waits for a new view and
    // does not return the old one. From here on the first pointer must not be used.
    QVERIFY(b.viewers().empty());
    RenderView *second = open();
    QVERIFY(second && shown(second));
    QCOMPARE(f.requestsTo("/files/renders/ab12.gif").size(), 1);
    // A second display of the same viewer streams nothing more either.
    second->displayRender();
    f.settle(200);
    QCOMPARE(f.requestsTo("/files/renders/ab12.gif").size(), 1);
}

void TestRenderViewer::aFailedStreamIsNotAskedAgain()
{
    serveKest();
    f.server->setReply("/api/stories/12/renders/ab12", TestHttpServer::Reply::json(b.renderJson("ab12", 12, 3)));
    f.server->setReply("/files/renders/ab12.gif", TestHttpServer::Reply::json("{}", 404));
    b.signIn();
    RenderView *view = open();
    QVERIFY(view);
    // The flag turns true when the stream has ended, with or without a picture. That is why it can
    // be waited for after a 404, and why it keeps displayRender() from asking again.
    QVERIFY(f.waitFor([view] { return view->isGifLoaded(); }));
    view->displayRender();
    f.settle(500);
    QCOMPARE(f.requestsTo("/files/renders/ab12.gif").size(), 1);
    QVERIFY(!view->gifPlayer());
    // With no GIF to put in their place, the label and the overlay stay on display; the view does
    // not count as finished.
    QVERIFY(view->statusLabel()->parent());
    QVERIFY(view->loadingOverlay()->parent());
}

void TestRenderViewer::posterLooksRight()
{
    serveKest();
    QImage poster(600, 300, QImage::Format_RGB32);
    poster.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved; QPainter must not be active
        // on an image that other code is reading.
        QPainter p(&poster);
        p.fillRect(20, 20, 270, 260, QColor(0x12, 0xaf, 0x31));
        p.fillRect(310, 20, 270, 260, QColor(0xff, 0x88, 0x00));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    poster.save(&buffer, "PNG");
    servePoster("ab12", png, ",\"num_columns\":\"2\"");
    // Done before signing in, so that the board's tip does not appear and end up in the
    // screenshot.
    Tips::Instance().seen(StoriesForm::ADD_TIP_ID);
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    // The 600 by 300 image is scaled by 750 / 600 = 1.25, which gives a height of 375.
    QCOMPARE(view->poster()->width(), 750.0);
    QCOMPARE(view->poster()->height(), 375.0);
    const QImage shot = b.settledShot();
    const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/application/data/viewer_poster.png"));
    QVERIFY(!reference.isNull());
    // A small number of differing pixels is accepted, so that slight differences in drawing do not
    // fail the comparison, while a part that has moved or is missing does.
    QVERIFY(ReferenceImages::differingPixels(shot, reference) < 800);
}

// Only a GIF render on iOS is saved as a video; the other three rows are saved as pictures. An
// empty tip means that the viewer itself must show none.
void TestRenderViewer::download_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("type");
    // Kept as an int because a column's type has to be known to Qt's meta-type system, which the
    // enum would first need to be registered with.
    QTest::addColumn<int>("kind"); // CameraRoll::Kind
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("tip");
    QTest::newRow("video off iOS: the GIF") << "Qt Linux" << "gif" << int(CameraRoll::Kind::Picture) << "gif" << "Saved";
    QTest::newRow("image") << "Qt Linux" << "poster" << int(CameraRoll::Kind::Picture) << "png" << "Saved";
    QTest::newRow("video on iOS: the MP4") << "iOS" << "gif" << int(CameraRoll::Kind::Video) << "mp4" << "";
    QTest::newRow("image on iOS") << "iOS" << "poster" << int(CameraRoll::Kind::Picture) << "png" << "Saved";
}

void TestRenderViewer::download()
{
    QFETCH(QString, device);
    QFETCH(QString, type);
    QFETCH(int, kind);
    QFETCH(QString, extension);
    QFETCH(QString, tip);
    // init() has already set up the default device, and the device is chosen in setUp(), so the
    // fixture is taken down and built again for this row. Replies have to be served after this
    // point.
    b.tearDown();
    b.setUp(device);
    serveKest();
    const QByteArray gif = GifBytes::coloured(2, 30, 30, {100});
    const QByteArray png = BoardFixture::png(Qt::blue, 200, 100);
    if (type == QLatin1String("gif"))
        serveGif("ab12", gif);
    else
        servePoster("ab12", png);
    // The MP4 is on offer in all rows, so a row that saves a GIF or PNG shows that the viewer
    // chose it and did not fall back for want of the video.
    f.server->setReply("/files/renders/ab12.mp4", BoardFixture::bytesReply("not really an mp4", "video/mp4"));
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    f.tap(view->downloadButton());
    QVERIFY(f.waitFor([this] { return !b.roll->added.isEmpty(); }));
    const FakeCameraRoll::Added saved = b.roll->added.front();
    QCOMPARE(int(saved.kind), kind);
    QCOMPARE(saved.extension, extension);
    QCOMPARE(saved.baseName, QStringLiteral("kest-ab12"));
    // The expected bytes follow the extension: the served GIF, the served PNG, or else the MP4
    // text. They must arrive unchanged, not encoded again.
    QCOMPARE(saved.bytes, extension == QLatin1String("gif") ? gif : extension == QLatin1String("png") ? png
                                                                                                 : QByteArray("not really an mp4"));
    QCOMPARE(b.permissions->requests, 1);
    QCOMPARE(modalTips(), tip.isEmpty() ? QStringList() : QStringList{tip});
    // Asked again at every download.
    f.settle(1200);
    f.tap(view->downloadButton());
    QVERIFY(f.waitFor([this] { return b.roll->added.size() == 2; }));
    QCOMPARE(b.permissions->requests, 2);
}

// Goes through three cases with one viewer: permission refused, permission given late, and a
// device without a camera roll. The order matters, because the last two count the saves made so
// far.
void TestRenderViewer::downloadNeedsTheRollAndItsPermission()
{
    serveKest();
    servePoster("ab12", BoardFixture::png(Qt::blue, 200, 100));
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    b.permissions->granted = false;
    f.tap(view->downloadButton());
    f.settle(100);
    // A refusal is silent: nothing is saved and no tip appears.
    QVERIFY(b.roll->added.isEmpty());
    QVERIFY(modalTips().isEmpty());
    // Granted later: the save runs when the answer comes.
    b.permissions->granted = true;
    // From now on the fake keeps the answer back in pending, so the test decides when it comes.
    // Until then the tap must not have saved anything.
    b.permissions->answerAtOnce = false;
    f.tap(view->downloadButton());
    QVERIFY(b.roll->added.isEmpty());
    b.permissions->pending(true);
    QCOMPARE(b.roll->added.size(), 1);
    // Lets the tip of the save just made go away; the check below expects "Not supported" as the
    // only tip.
    f.settle(1200);
    b.roll->supported = false;
    f.tap(view->downloadButton());
    QCOMPARE(modalTips(), QStringList{"Not supported"});
    QCOMPARE(b.roll->added.size(), 1);
}

// These are the names of the buttons, not their texts, in the order in which they stand. The one
// named "Cancel" is the delete button: tapping it opens the DeleteChooser, and it is missing for
// another user's kest.
void TestRenderViewer::settingsOffersDeleteOnlyToTheOwner_data()
{
    QTest::addColumn<int>("creator");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("own kest") << 5 << QStringList{"Copy", "Gif", "Poster", "Cancel"};
    QTest::newRow("someone else's") << 8 << QStringList{"Copy", "Gif", "Poster"};
}

void TestRenderViewer::settingsOffersDeleteOnlyToTheOwner()
{
    QFETCH(int, creator);
    QFETCH(QStringList, buttons);
    serveKest(creator);
    servePoster("ab12", BoardFixture::png(Qt::blue, 200, 100));
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    QCOMPARE(view->isOwnStory(), creator == 5);
    f.tap(view->settingsButton());
    auto *settings = chooser<SelectView>("SettingsChooser");
    QVERIFY(settings);
    QStringList ids;
    for (const auto &button : settings->buttons())
        ids << button->name();
    QCOMPARE(ids, buttons);
    QCOMPARE(settings->titleLabel()->text(), QStringLiteral("Settings"));
    QCOMPARE(settings->componentWidth(), 750.0);
}

// Follows a delete from the viewer to the board. The tile has to be on show before the viewer
// opens, or its disappearance at the end would prove nothing.
void TestRenderViewer::deleteConfirmedDropsTheTile()
{
    b.serveStories(1, 12);
    f.server->setReply("/api/stories/12", TestHttpServer::Reply::json(b.storyJson(12)));
    servePoster("ab12", BoardFixture::png(Qt::blue, 200, 100));
    b.signIn();
    QVERIFY(f.waitFor([this] { return b.tilesShown(1); }));
    RenderView *view = open();
    QVERIFY(view && shown(view));
    f.tap(view->settingsButton());
    f.tap(chooser<SelectView>("SettingsChooser")->findButton("Cancel"));
    f.settle(100);
    auto *confirm = chooser<SelectView>("DeleteChooser");
    QVERIFY(confirm);
    QCOMPARE(confirm->titleLabel()->text(), QStringLiteral("Delete?"));
    // Loading and deleting use the same path, so the reply can only be swapped once the kest has
    // been loaded.
    f.server->setReply("/api/stories/12", TestHttpServer::Reply::json("{}"));
    const auto modal = b.viewer();
    f.tap(confirm->findButton("Ok"));
    // The modal goes first; the request follows 100 ms later.
    QVERIFY(modal->isClosing());
    // Half of the 100 ms have passed. Up to one request is allowed on this path, the GET that
    // loaded the kest, but no DELETE yet.
    f.settle(50);
    QVERIFY(f.requestsTo("/api/stories/12").size() <= 1);
    for (const auto &r : f.requestsTo("/api/stories/12"))
        QVERIFY(r.method != "DELETE");
    QVERIFY(f.waitFor([this] {
        for (const auto &r : f.requestsTo("/api/stories/12"))
            if (r.method == "DELETE")
                return true;
        return false;
    }));
    f.settle(1600);
    // The tile is still in the list and can be asked for; it has only been made invisible.
    QVERIFY(!b.tile(0)->tile()->visible());
    QVERIFY(b.viewers().empty());
}

// The title and first columns are what the slider shows on opening, the fields what is sent when
// it is confirmed untouched. So a delay of 40 reads "normal" and goes out as 40 again, while a
// missing delay reads "fast" and goes out as 20.
void TestRenderViewer::reRenderOpensANewViewer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QMap<QString, QString>>("fields");
    QTest::newRow("video at its own speed") << "Gif" << QByteArray(",\"delay\":\"40\"") << "Animation Speed" << "normal"
                                            << QMap<QString, QString>{{"render[render_type]", "gif"}, {"render[delay]", "40"}};
    QTest::newRow("video, no speed yet") << "Gif" << QByteArray() << "Animation Speed" << "fast"
                                         << QMap<QString, QString>{{"render[render_type]", "gif"}, {"render[delay]", "20"}};
    QTest::newRow("image") << "Poster" << QByteArray(",\"num_columns\":\"2\"") << "Columns" << "double"
                           << QMap<QString, QString>{{"render[render_type]", "poster"}, {"render[num_columns]", "2"}};
}

// A re-render: the slider starts at the render's own value; its View closes
// the modal, creates the render, opens a viewer for it and marks it ready at
// once, whatever the uploader does.
void TestRenderViewer::reRenderOpensANewViewer()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, extra);
    QFETCH(QString, title);
    QFETCH(QString, first);
    using Fields = QMap<QString, QString>;
    // The alias is needed because the comma in QMap<QString, QString> would split the macro's
    // arguments.
    QFETCH(Fields, fields);
    serveKest();
    // The open render is a poster in all three rows, even where a GIF is asked for next; the
    // slider takes its start value from the extra field alone.
    servePoster("ab12", BoardFixture::png(Qt::blue, 200, 100), extra);
    TestHttpServer::Reply created = TestHttpServer::Reply::json(b.renderJson("cd34", 12, 0));
    // The delay holds the new render back, so the first modal can be seen closing before there is
    // anything to open.
    created.delayMs = 200;
    f.server->setReply("/api/stories/12/renders/", created);
    // Status 1 is not done, so the new viewer keeps polling and still carries its "Generating..."
    // label when it is checked.
    f.server->setReply("/api/stories/12/renders/cd34", TestHttpServer::Reply::json(b.renderJson("cd34", 12, 1)));
    b.uploader->value = IFrameUploadStatus::WORKING;
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    const auto firstModal = b.viewer();
    f.tap(view->settingsButton());
    f.tap(chooser<SelectView>("SettingsChooser")->findButton(kind));
    f.settle(100);
    auto *slider = chooser<SliderView>(kind == QLatin1String("Gif") ? "SpeedChooser" : "ColumnsChooser");
    QVERIFY(slider);
    QCOMPARE(slider->titleLabel()->text(), title);
    QCOMPARE(slider->valueLabel()->text(), first);
    f.tap(slider->actionButton());
    QVERIFY(firstModal->isClosing());
    // Waits for both halves of the change: the old viewer has to be gone and the one left has to
    // belong to cd34.
    QVERIFY(f.waitFor([this] { return b.viewers().size() == 1 && b.viewer()->renderUid() == "cd34"; }, 15000));
    QCOMPARE(b.viewer()->label(), QStringLiteral("Generating..."));
    QCOMPARE(BoardFixture::fields(f.requestsTo("/api/stories/12/renders/").front()), fields);
    // The polls go to the same path as the update, so the requests are told apart by their method.
    QVERIFY(f.waitFor([this] {
        for (const auto &r : f.requestsTo("/api/stories/12/renders/cd34"))
            if (r.method == "PUT")
                return true;
        return false;
    }));
    for (const auto &r : f.requestsTo("/api/stories/12/renders/cd34"))
        if (r.method == "PUT")
            QCOMPARE(BoardFixture::fields(r), (QMap<QString, QString>{{"render[status]", "1"}}));
}

// Both ways into the editor, one after the other. A copy opens as a new story with an empty id and
// 12 as its parent; Edit opens story 12 itself.
void TestRenderViewer::duplicateAndEdit()
{
    serveKest();
    servePoster("ab12", BoardFixture::png(Qt::blue, 200, 100));
    f.server->setReply("/api/stories/12/frames", TestHttpServer::Reply::json(BoardFixture::framesJson()));
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    f.tap(view->settingsButton());
    f.tap(chooser<SelectView>("SettingsChooser")->findButton("Copy"));
    QVERIFY(f.waitFor([this] { return f.main()->isEditing(); }));
    QCOMPARE(f.main()->editorController()->story()->id(), QString());
    QCOMPARE(f.main()->editorController()->story()->parentID(), QStringLiteral("12"));
    // Leaves the editor through its own cancel event. Without it isEditing() would still be true,
    // and the wait in the second half would pass before the Edit button had done anything.
    EditorEvent cancel(EditorEvent::CANCEL);
    f.main()->editorController()->dispatchEvent(cancel);
    f.settle(700);
    QVERIFY(b.viewers().empty());

    // The earlier view went away with its viewer, so the pointer is set anew before it is used
    // again.
    view = open();
    QVERIFY(view && shown(view));
    f.tap(view->editButton());
    QVERIFY(f.waitFor([this] { return f.main()->isEditing(); }));
    QCOMPARE(f.main()->editorController()->story()->id(), QStringLiteral("12"));
    // Closing, or already gone on a slow run.
    const auto viewer = b.viewer();
    QVERIFY(!viewer || viewer->isClosing());
}

void TestRenderViewer::doubleTapOpensOnlyWebPages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://127.0.0.1:3000/r/ab12" << true;
    QTest::newRow("https") << "https://kestro.app/r/ab12" << true;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("app link") << "kestro://stories/12" << false;
    QTest::newRow("no host") << "http:///r/ab12" << false;
}

void TestRenderViewer::doubleTapOpensOnlyWebPages()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    serveKest();
    QByteArray render = b.renderJson("ab12", 12, 3, "poster");
    // The render's JSON carries the address of its page; here it is exchanged for the row's
    // address, so the viewer receives it from the server in the usual way.
    render.replace(b.address("/r/ab12").toUtf8(), url.toUtf8());
    f.server->setReply("/api/stories/12/renders/ab12", TestHttpServer::Reply::json(render));
    f.server->setReply("/files/renders/ab12.png", BoardFixture::bytesReply(BoardFixture::png(Qt::blue, 200, 100)));
    b.signIn();
    RenderView *view = open();
    QVERIFY(view && shown(view));
    // A point inside the poster, turned into stage coordinates because the pointer events are sent
    // to the stage and not to the view.
    const QPointF on = view->poster()->localToGlobal(QPointF(100, 50));
    f.opener->opened.clear();
    // Two full taps on one spot, 100 ms apart on the virtual clock, which the viewer takes as a
    // double tap.
    for (int i = 0; i < 2; ++i) {
        f.stage->handlePointer(Stage::Pointer::Press, 0, on);
        f.stage->handlePointer(Stage::Pointer::Release, 0, on);
        f.clock->advance(100);
    }
    // The whole list is compared, so opening the page twice would fail as well as not opening it.
    QCOMPARE(f.opener->opened, opened ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
}

// Each row names the answer that is still on its way when the viewer is closed. In the timer row
// no answer is held back; there the viewer closes during the pause between two polls.
void TestRenderViewer::lateAnswersAfterCloseAreDropped_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("the kest") << "story";
    QTest::newRow("a poll") << "render";
    QTest::newRow("the GIF stream") << "stream";
    QTest::newRow("the poster") << "poster";
    QTest::newRow("the next poll's timer") << "timer";
}

void TestRenderViewer::lateAnswersAfterCloseAreDropped()
{
    QFETCH(QString, stage);
    serveKest();
    const bool gif = stage == QLatin1String("stream");
    f.server->setReply("/api/stories/12/renders/ab12",
                       TestHttpServer::Reply::json(b.renderJson("ab12", 12, stage == QLatin1String("timer") ? 1 : 3,
                                                                gif ? "gif" : "poster")));
    f.server->setReply("/files/renders/ab12.gif", BoardFixture::bytesReply(GifBytes::coloured(2, 30, 30, {100}), "image/gif"));
    f.server->setReply("/files/renders/ab12.png", BoardFixture::bytesReply(BoardFixture::png(Qt::blue)));
    // The timer row falls through to the PNG path, but does not use it: both places that read
    // slowPath leave that row out.
    const QByteArray slowPath = stage == QLatin1String("story")    ? "/api/stories/12"
                                : stage == QLatin1String("render") ? "/api/stories/12/renders/ab12"
                                : stage == QLatin1String("stream") ? "/files/renders/ab12.gif"
                                                                   : "/files/renders/ab12.png";
    b.signIn();
    if (stage != QLatin1String("timer")) {
        TestHttpServer::Reply slow;
        if (stage == QLatin1String("story"))
            slow = TestHttpServer::Reply::json(b.storyJson(12));
        else if (stage == QLatin1String("render"))
            slow = TestHttpServer::Reply::json(b.renderJson("ab12", 12, 3, "poster"));
        else if (stage == QLatin1String("stream"))
            slow = BoardFixture::bytesReply(GifBytes::coloured(2, 30, 30, {100}), "image/gif");
        else
            slow = BoardFixture::bytesReply(BoardFixture::png(Qt::blue));
        // Long enough for the test to see the request arrive and close the viewer before the
        // answer is sent.
        slow.delayMs = 300;
        f.server->setReply(slowPath, slow);
    }
    RenderView *view = open();
    QVERIFY(view);
    // A weak pointer, so that the test does not itself keep the view alive. After the close the
    // raw pointer may dangle, and only this one can still be asked.
    const std::weak_ptr<DisplayObject> weak = view->shared_from_this();
    if (stage == QLatin1String("timer")) {
        // The first answer has come (not done): the next poll waits on its timer.
        QVERIFY(f.waitFor([&] { return f.requestsTo("/api/stories/12/renders/ab12").size() == 1; }));
        b.realWait(150);
        QVERIFY(view->isPolling());
    } else
        QVERIFY(f.waitFor([&] { return !f.requestsTo(slowPath).isEmpty(); }));
    b.viewer()->close();
    // It polls on while it slides away; its removal ends everything.
    f.settle(600);
    QVERIFY(b.viewers().empty());
    // Either the view has been freed, or something still holds it and it has been disposed. The
    // order of the two tests matters: lock() is only reached while the object exists.
    QVERIFY(weak.expired() || static_cast<RenderView *>(weak.lock().get())->isDisposed());
    // What was sent before the removal arrives; nothing is sent after it.
    b.realWait(200);
    // The count is taken after a short wait, so that requests sent before the removal are part of
    // it and only later ones make a difference.
    const int asked = int(f.server->requests().size());
    b.realWait(500);
    // Far longer than the 500 ms between polls, so a timer that outlived its view would have fired
    // and sent a request.
    f.settle(2000);
    // Nothing more was asked, and nothing was shown or stored.
    QCOMPARE(int(f.server->requests().size()), asked);
    // This matters most in the stream row, where the complete GIF arrives after the close and must
    // not be stored under its uid.
    QVERIFY(Cache::Instance().getFileData(RenderView::GIF_CACHE, "ab12").isNullish());
}

// The kind also names the reference image: "select" is compared with chooser_select.png.
void TestRenderViewer::choosersLookRight_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("settings (select)") << "select";
    QTest::newRow("speed (slider)") << "slider";
    QTest::newRow("render chooser (toggle)") << "toggle";
}

// Each kind of chooser as the viewer and the board use it.
void TestRenderViewer::choosersLookRight()
{
    QFETCH(QString, kind);
    serveKest();
    servePoster("ab12", BoardFixture::png(Qt::blue, 200, 100), ",\"delay\":\"100\"");
    Tips::Instance().seen(StoriesForm::ADD_TIP_ID);
    b.signIn();
    if (kind == QLatin1String("toggle")) {
        // The render chooser belongs to the board, not to the viewer, so this row opens no viewer
        // and has the board bring up the chooser for kest 12.
        b.board()->refresh("12");
        QVERIFY(b.board()->renderChooser());
        f.tap(b.board()->renderChooser()->findButton("Poster"));
    } else {
        RenderView *view = open();
        QVERIFY(view && shown(view));
        f.tap(view->settingsButton());
        // The slider is reached through Settings, so the first tap above serves both rows and the
        // select row simply stops there.
        if (kind == QLatin1String("slider")) {
            f.tap(chooser<SelectView>("SettingsChooser")->findButton("Gif"));
            f.settle(100);
            QVERIFY(chooser<SliderView>("SpeedChooser"));
        }
    }
    const QImage shot = b.settledShot();
    const QImage reference =
        ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/application/data/chooser_%1.png").arg(kind));
    QVERIFY(!reference.isNull());
    QVERIFY(ReferenceImages::differingPixels(shot, reference) < 800);
}

// Supplies main(), which runs the private slots as tests. The moc output is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestRenderViewer)
#include "tst_renderviewer.moc"
