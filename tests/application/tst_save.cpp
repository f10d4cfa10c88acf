#include "SaveFixture.h"

#include "applib/managers/Cache.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/tools/Tool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

using namespace kestro;

namespace {

QStringList expectedLines(int frames)
{
    QStringList lines{"Story Saved.", "Frame 0 Generated.", "Frame Image Saved.", "Frames Uploaded."};
    if (frames == 1)
        return lines;
    for (int i = 0; i < frames - 1; ++i)
        lines << QStringLiteral("Frame %1 Generated.").arg(i) << "Frame Image Saved.";
    return lines << "Frames Uploaded." << "Upload frames complete.";
}

QStringList storedForms(const Story &story)
{
    QStringList forms;
    for (const auto &frame : story.frames())
        forms << frame->serialize(QStringLiteral("json"));
    return forms;
}

// A stored form with its fractions rounded off: a picture shares one display
// object across the frames, and showing frames moves its size in the model by
// hundredths of a unit, which the save neither causes nor minds.
QString settled(QString form)
{
    static const QRegularExpression fraction(QStringLiteral("\"(-?\\d+\\.\\d+)\""));
    QRegularExpressionMatch match;
    qsizetype from = 0;
    while ((match = fraction.match(form, from)).hasMatch()) {
        const QString rounded = QLatin1Char('"') + QString::number(qRound(match.captured(1).toDouble())) + QLatin1Char('"');
        form.replace(match.capturedStart(), match.capturedLength(), rounded);
        from = match.capturedStart() + rounded.size();
    }
    return form;
}
QStringList settled(const QStringList &forms)
{
    QStringList out;
    for (const QString &form : forms)
        out << settled(form);
    return out;
}

} // namespace

class TestSave : public QObject {
    Q_OBJECT

    SaveFixture f;

    // The reply that makes one step fail, or the refusal of its connection:
    // the server stops listening as the request before it arrives.
    QMetaObject::Connection failStep(const QByteArray &path, const QByteArray &before, int status)
    {
        if (status > 0) {
            f.server->setReply(path, TestHttpServer::Reply::json("{}", status));
            return {};
        }
        if (before.isEmpty()) {
            f.server->stop();
            return {};
        }
        TestHttpServer *server = f.server.get();
        return connect(server, &TestHttpServer::requestReceived, this, [server, before](int index) {
            if (server->requests().at(index).path() == before)
                server->stop();
        });
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // The whole save of a kest: its requests, the lines it logs, the uploader's
    // status as the board polls it, and the editor closed the way the main
    // controller closes it while the later frames are still on their way.
    void savesAndPublishes_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("parent");
        QTest::newRow("one frame") << 1 << "";
        QTest::newRow("three frames") << 3 << "";
        QTest::newRow("four frames of a remix") << 4 << "3";
    }
    void savesAndPublishes()
    {
        QFETCH(int, frames);
        QFETCH(QString, parent);
        for (int i = 1; i <= frames; ++i) {
            auto slow = TestHttpServer::Reply::json("{}");
            slow.delayMs = 15;
            f.server->setReply(SaveFixture::framePath(i), slow);
        }
        f.open(frames);
        if (!parent.isEmpty())
            f.story->setParentID(parent);
        Cache::Instance().setFileItem("StoryImages", "7", "old picture");

        // How many frame answers had been handled when each frame request came.
        QList<int> answeredAtRequest;
        connect(f.server.get(), &TestHttpServer::requestReceived, this, [&](int index) {
            if (f.server->requests().at(index).path().contains("/frames/"))
                answeredAtRequest << SaveFixture::count("Frame Image Saved.");
        });
        QStringList linesAtPublish;
        int statusAtPublish = -1;
        f.onPublish = [&] {
            linesAtPublish = SaveFixture::saveLines();
            statusAtPublish = FrameUploader::Instance().status();
            f.editor->dispose();
            f.editor.reset();
        };

        f.editor->save();
        QList<int> polls;
        QVERIFY(f.waitFor([&] { return SaveFixture::count("Frame Image Saved.") == frames; },
                          [&] {
                              if (SaveFixture::count("Frame 0 Generated.") > 0 &&
                                  SaveFixture::count("Frame Image Saved.") < frames)
                                  polls << FrameUploader::Instance().status();
                          }));

        QCOMPARE(SaveFixture::saveLines(), expectedLines(frames));
        QCOMPARE(f.published, QStringList{"7"});
        QCOMPARE(linesAtPublish, expectedLines(frames).mid(0, frames > 1 ? 5 : 4));
        QCOMPARE(statusAtPublish, frames > 1 ? FrameUploader::WORKING : FrameUploader::WAITING);
        QVERIFY(polls.size() > 20);
        QVERIFY2(!polls.contains(FrameUploader::WAITING), "the board saw the uploader idle before the last answer");
        QCOMPARE(FrameUploader::Instance().status(), FrameUploader::WAITING);

        QStringList expected{"POST /api/stories", "PUT /api/stories/7"};
        QList<int> oneAfterAnother;
        for (int i = 1; i <= frames; ++i) {
            expected << "PUT /api/stories/7/frames/" + QString::number(i);
            oneAfterAnother << i - 1;
        }
        QCOMPARE(f.requestLines(), expected);
        QCOMPARE(answeredAtRequest, oneAfterAnother);

        const auto create = f.server->requestsTo(SaveFixture::STORY).at(0).body;
        QCOMPARE(SaveFixture::formField(create, "story[parent_id]"), parent);
        QCOMPARE(SaveFixture::formField(create, "story[width]"), QString("600"));
        QCOMPARE(SaveFixture::formField(create, "story[height]"), QString("600"));
        // Every frame as the player draws it at scale 1, each its own picture.
        QList<QImage> pictures;
        for (int i = 1; i <= frames; ++i) {
            const QImage picture = SaveFixture::framePicture(f.server->requestsTo(SaveFixture::framePath(i)).at(0));
            QCOMPARE(picture.size(), QSize(600, 600));
            QVERIFY(!pictures.contains(picture));
            pictures << picture;
        }
        QVERIFY(f.alerts->shown().empty());
        QVERIFY(Cache::Instance().getFileItem("StoryImages", "7").isNullish());
    }

    // The stored form goes with the ids of every picture of the kest, those it
    // came with and those imported since, numbered from 10000 apart.
    void fieldsAreNumberedFrom10000()
    {
        f.open(3, "7", 2);
        f.story->setProperty("assets", Value::list({Value::record({{"uid", "loaded-1"}})}));
        const QStringList forms = storedForms(*f.story);
        QStringList uids{"loaded-1"};
        for (const auto &asset : Media::Instance().getMedia())
            uids << asset->uid();
        QCOMPARE(uids.size(), 3);

        f.editor->save();
        QVERIFY(f.waitFor([&] { return !f.published.isEmpty() && f.uploaderIdle(); }));

        QCOMPARE(f.requestsTo(SaveFixture::STORY), 0);
        const QByteArray body = f.server->requestsTo(SaveFixture::KEST).at(0).body;
        QStringList keys = SaveFixture::formKeys(body);
        keys.sort();
        QCOMPARE(keys, (QStringList{"story[assets][10000]", "story[assets][10001]", "story[assets][10002]",
                                    "story[frames][10000]", "story[frames][10001]", "story[frames][10002]"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(SaveFixture::formField(body, QStringLiteral("story[assets][%1]").arg(10000 + i)), uids[i]);
            QCOMPARE(SaveFixture::formField(body, QStringLiteral("story[frames][%1]").arg(10000 + i)), forms[i]);
        }
        QCOMPARE(f.requestsTo(SaveFixture::ASSETS), 2);
        QCOMPARE(Media::Instance().newMediaCount(), 0);
    }

    // The bar counts a step per frame and one more, against the frames and
    // the pictures waiting; it never shows more than its maximum.
    void barCountsTheSteps_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("fullAtStep");
        QTest::newRow("no picture: full as the last frame starts") << 0 << 3;
        QTest::newRow("one picture: full as the drawing ends") << 1 << 4;
        QTest::newRow("two pictures: short of full") << 2 << -1;
    }
    void barCountsTheSteps()
    {
        QFETCH(int, pictures);
        QFETCH(int, fullAtStep);
        f.open(3, "7", pictures);
        f.editor->save();
        KestSave *save = f.saving();
        QVERIFY(save && save->progressForm());
        QCOMPARE(save->progressMaximum(), 3 + pictures);
        // Modal, over the editor, the rest of it still shown.
        QCOMPARE(f.view->viewStack().size(), size_t(1));
        QVERIFY(f.view->viewStack().front() == std::static_pointer_cast<Form>(save->progressForm()));
        QVERIFY(save->progressForm()->isModalTip());
        QCOMPARE(f.view->numChildren(), 1);
        QVERIFY(save->progressForm()->visible());

        QList<int> steps;
        QList<double> shown;
        std::shared_ptr<ProgressForm> form = save->progressForm();
        QVERIFY(f.waitFor([&] { return !f.published.isEmpty(); },
                          [&] {
                              if (steps.isEmpty() || steps.last() != save->progress()) {
                                  steps << save->progress();
                                  shown << (form->_progressBar ? form->_progressBar->value() : 0);
                              }
                          }));
        steps.removeAll(0);
        QCOMPARE(steps, (QList<int>{1, 2, 3, 4}));
        for (int i = 0; i < steps.size(); ++i) {
            const double bar = shown[shown.size() - steps.size() + i];
            QCOMPARE(bar, double(std::min(steps[i], 3 + pictures)));
            if (fullAtStep > 0)
                QCOMPARE(bar >= 3 + pictures, steps[i] >= fullAtStep);
            else
                QVERIFY(bar < 3 + pictures);
        }
    }

    // On a fast server the first step shows before the bar's reset is due:
    // the reset must not wipe it out.
    void barResetNeverHidesAShownStep()
    {
        f.open(2, "7");
        f.editor->save();
        KestSave *save = f.saving();
        // The stored form is answered half-way to the reset, the clock held
        // while the network runs, so the first frame's step shows then and
        // its drawing ends only after the reset is due.
        f.clock->advance(KestSave::BAR_RESET_MS / 2);
        QElapsedTimer timer;
        timer.start();
        while (save->progress() < 1 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCOMPARE(save->progress(), 1);
        f.clock->advance(KestSave::BAR_RESET_MS / 2 + 1);
        QCOMPARE(save->progress(), 1);
        QCOMPARE(save->progressForm()->_progressBar->value(), 1.0);
    }

    // The save draws every frame with the player: the kest it leaves in the
    // editor (kept open when a picture did not reach the server) must still
    // hold its pictures in every frame for the next save.
    void drawingTheFramesKeepsTheirPictures()
    {
        f.open(3, "7", 1);
        const QString uid = Media::Instance().getMedia().front()->uid();
        const QStringList forms = storedForms(*f.story);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(forms[i].contains("\"source\":\"" + uid + "\""));
            QVERIFY(!forms[i].contains("\"source\":\"\""));
        }
        for (int i : {1, 2, 0, 2})
            f.player->renderFrame(unsigned(i));
        f.settle(200);
        QCOMPARE(settled(storedForms(*f.story)), settled(forms));
    }

    // The save draws the components, locked so, with the open groups closed
    // and no overlay left, and only then the progress form.
    void savesFromTheCanvasDrawnAsComponents()
    {
        f.open(2, "7");
        auto inner = f.editor->createGroup({f.editor->canvasGroup()->getChildComponentAtIndex(0)});
        QVERIFY(inner);
        f.editor->editGroup(inner);
        QVERIFY(f.editor->currentGroup() != f.editor->canvasGroup());
        f.view->clear();
        f.editor->save();

        QCOMPARE(f.editor->currentGroup(), f.editor->canvasGroup());
        QVERIFY(f.view->rendering);
        const QStringList calls = f.view->calls;
        QVERIFY(calls.indexOf("renderAsComponents") >= 0);
        QVERIFY(calls.lastIndexOf("removeOverlays") > calls.indexOf("renderAsComponents"));
        QCOMPARE(calls.last(), QString("removeOverlays"));
        QVERIFY(f.saving()->isSaving());
        QVERIFY(f.waitFor([&] { return !f.published.isEmpty() && f.uploaderIdle(); }));
    }

    // A second Save while one runs changes nothing.
    void saveWhileSavingIsIgnored()
    {
        f.open(2);
        f.editor->save();
        f.editor->save();
        QVERIFY(f.waitFor([&] { return !f.published.isEmpty() && f.uploaderIdle(); }));
        f.settle(300);
        QCOMPARE(f.requestsTo(SaveFixture::STORY), 1);
        QCOMPARE(f.requestsTo(SaveFixture::KEST), 1);
        QCOMPARE(f.published.size(), 1);
    }

    // A step that fails leaves the kest as it is in the editor, which stays
    // open and takes input again after an alert; the next save sends
    // everything, the picture that was waiting included.
    void failedStepKeepsTheEditorOpen_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("status");
        for (const char *step : {"createStory", "updateStory", "asset", "first frame"})
            for (int status : {400, 500, 0})
                QTest::addRow("%s %s", step, status ? qPrintable(QString::number(status)) : "refused")
                    << QString(step) << status;
    }
    void failedStepKeepsTheEditorOpen()
    {
        QFETCH(QString, step);
        QFETCH(int, status);
        f.open(3, QString(), 1);
        const QString uid = Media::Instance().getMedia().front()->uid();
        const QStringList forms = storedForms(*f.story);
        const quint16 port = f.server->port();
        const QByteArray path = step == "createStory"   ? SaveFixture::STORY
                                : step == "updateStory" ? SaveFixture::KEST
                                : step == "asset"       ? SaveFixture::ASSETS
                                                        : SaveFixture::framePath(1);
        const QByteArray before = step == "createStory"   ? QByteArray()
                                  : step == "updateStory" ? SaveFixture::STORY
                                  : step == "asset"       ? SaveFixture::KEST
                                                          : SaveFixture::ASSETS;
        const QMetaObject::Connection refusing = failStep(path, before, status);

        f.editor->save();
        QVERIFY(f.waitFor([&] { return f.saveEnded() && f.uploaderIdle(); }));
        f.settle(200);

        QVERIFY(f.published.isEmpty());
        QCOMPARE(f.alerts->shown().size(), size_t(1));
        QCOMPARE(f.alerts->shown()[0].title, KestSave::ALERT_TITLE);
        const bool kestRefused = step == "createStory" || step == "updateStory";
        QCOMPARE(f.alerts->shown()[0].message, kestRefused ? KestSave::KEST_NOT_SAVED : KestSave::PICTURES_NOT_SAVED);
        // The editor is given back.
        KestSave *save = f.saving();
        QVERIFY(!save->isSaving());
        QVERIFY(!save->progressForm());
        QVERIFY(f.view->viewStack().empty());
        QCOMPARE(f.view->numChildren(), 0);
        QVERIFY(!f.view->rendering);
        QVERIFY(f.editor->currentTool() && f.editor->currentTool()->isActive());
        // Nothing of the kest is lost, and no later step ran after a refusal
        // of the kest itself.
        QCOMPARE(settled(storedForms(*f.story)), settled(forms));
        QCOMPARE(Media::Instance().getMedia().size(), size_t(1));
        QCOMPARE(f.story->id(), step == "createStory" ? QString() : QString("7"));
        if (step == "createStory")
            QCOMPARE(f.requestsTo(SaveFixture::KEST), 0);
        if (kestRefused) {
            QCOMPARE(SaveFixture::count("Story Saved."), 0);
            QCOMPARE(SaveFixture::count("Frame 0 Generated."), 0);
        } else {
            // The later uploads were not stopped by the failed one.
            QCOMPARE(SaveFixture::count("Frame Image Saved."), 3);
        }
        // A picture the server did not take waits for the next save.
        const bool pictureWaits = step == "createStory" || step == "asset" || (step == "updateStory" && status == 0);
        QCOMPARE(Media::Instance().newMediaCount(), pictureWaits ? 1 : 0);

        // The server is back: the next save publishes everything.
        disconnect(refusing);
        f.server->setReply(path, TestHttpServer::Reply::json(path == SaveFixture::STORY ? R"({"id":7})" : "{}"));
        if (status == 0)
            QVERIFY(f.server->start(QHostAddress::LocalHost, port));
        f.server->clearRequests();
        f.editor->save();
        QVERIFY(f.waitFor([&] { return !f.published.isEmpty() && f.uploaderIdle(); }));
        QCOMPARE(f.published, QStringList{"7"});
        QCOMPARE(Media::Instance().newMediaCount(), 0);
        const QByteArray body = f.server->requestsTo(SaveFixture::KEST).last().body;
        QCOMPARE(SaveFixture::formField(body, "story[assets][10000]"), uid);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(settled(SaveFixture::formField(body, QStringLiteral("story[frames][%1]").arg(10000 + i))),
                     settled(forms[i]));
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(SaveFixture::framePicture(f.server->requestsTo(SaveFixture::framePath(i)).last()).size(),
                     QSize(600, 600));
    }

    // Once the first frame's picture is stored the kest is published; a later
    // frame that fails is logged and the ones after it still go.
    void failedLaterFrameIsLoggedAndTheRestGo_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("500") << 500;
        QTest::newRow("refused") << 0;
    }
    void failedLaterFrameIsLoggedAndTheRestGo()
    {
        QFETCH(int, status);
        f.open(3);
        failStep(SaveFixture::framePath(2), SaveFixture::framePath(1), status);
        f.editor->save();
        QVERIFY(f.waitFor([&] { return SaveFixture::count("Upload frames complete.") == 1; }));

        QCOMPARE(f.published, QStringList{"7"});
        QVERIFY(f.alerts->shown().empty());
        QCOMPARE(FrameUploader::Instance().status(), FrameUploader::WAITING);
        QCOMPARE(SaveFixture::warnings("frame 2 of kest 7 was not saved"), 1);
        // Refused, the third frame fails as well; else it arrives.
        QCOMPARE(SaveFixture::warnings("frame 3 of kest 7 was not saved"), status ? 0 : 1);
        QCOMPARE(f.requestsTo(SaveFixture::framePath(3)), status ? 1 : 0);
        QCOMPARE(SaveFixture::count("Frame Image Saved."), 3);
        // The kest's stored form reached the server whole.
        const QByteArray body = f.server->requestsTo(SaveFixture::KEST).at(0).body;
        QCOMPARE(SaveFixture::formKeys(body).size(), 3);
    }

    // An editor disposed during its save (a sign-out) hears no more of it.
    void disposedEditorHearsNoMore()
    {
        f.open(3, QString(), 1);
        connect(f.server.get(), &TestHttpServer::requestReceived, this, [&](int index) {
            if (f.server->requests().at(index).path() == SaveFixture::KEST && f.editor)
                f.editor->dispose();
        });
        f.editor->save();
        QVERIFY(f.waitFor([&] { return f.requestsTo(SaveFixture::ASSETS) == 1; }));
        f.settle(1000);
        QVERIFY(f.published.isEmpty());
        QVERIFY(f.alerts->shown().empty());
        QCOMPARE(SaveFixture::count("Story Saved."), 0);
        QCOMPARE(SaveFixture::count("Frame 0 Generated."), 0);
        QCOMPARE(f.uploaderIdle(), true);
    }
};

QTEST_MAIN(TestSave)
#include "tst_save.moc"
