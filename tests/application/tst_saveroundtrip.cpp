/*
 * Opens a kest in the editor, saves it to a local server and compares the result from two sides:
 * what the client reads back, and what the server keeps in its database and files. The world
 * supplies the server and the clock, while the fixture supplies the editor and waits for the save.
 * The forms to compare are taken before the save, and the server's storage is read only once the
 * uploader is idle.
 */
#include "ClientAndServer.h"
#include "SaveFixture.h"

#include "applib/managers/Auth.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/managers/ComponentDefaults.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace kestro;

// A kest drawn in the editor, saved and published through the app's own
// client to the local server, then read back from the server.
class TestSaveRoundTrip : public QObject {
    Q_OBJECT

    test::ClientAndServer world;
    // Its own setUp() is not called in this class: init() hands it the world's clock and a fake
    // alert dialog instead.
    SaveFixture f;

private Q_SLOTS:
    void init()
    {
        QVERIFY(world.setUp());
        f.clock = world.clock;
        // install() takes over the dialog and returns a reference to it; the fixture keeps a plain
        // pointer to look up the alerts shown.
        f.alerts = static_cast<FakeAlertDialog *>(&AlertDialog::install(std::make_unique<FakeAlertDialog>()));
        Configuration::Instance().setProperty("Link", QStringLiteral("true"));
        Configuration::Instance().setProperty("Quality", QStringLiteral("Low"));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
        int code = -1;
        Auth::Instance().signInEmail("saver@example.org", "pw", [&](int c) { code = c; });
        QTRY_COMPARE(code, Auth::SUCCESS);
    }
    void cleanup()
    {
        // The fixture is a member and outlives a single test, so its list is emptied by hand. The
        // editor goes before the view, player and story it works with, and all of them before the
        // world is torn down.
        f.published.clear();
        f.editor.reset();
        f.view.reset();
        f.player.reset();
        f.story.reset();
        world.tearDown();
    }

    void savedKestReadsBackWhole()
    {
        // Three frames, no id yet and one imported picture, so the save has to create the kest
        // first.
        f.open(3, QString(), 1);
        const QString uid = Media::Instance().getMedia().front()->uid();
        QStringList sent;
        for (const auto &frame : f.story->frames()) {
            sent << frame->serialize("json");
            QVERIFY(sent.last().contains(uid));
        }
        f.editor->save();
        // Both conditions are needed: the kest is published once the first frame's picture is
        // stored, while the later frames are still being uploaded.
        QVERIFY(f.waitFor([&] { return !f.published.isEmpty() && f.uploaderIdle(); }));
        QVERIFY(f.alerts->shown().empty());
        const QString id = f.published.front();
        QCOMPARE(f.story->id(), id);

        // The record lists the picture; the frames come back as they were sent.
        const auto loaded = world.run("getStory", {id}, Value::record({{"force", true}}))["story"].objectAs<Story>();
        QVERIFY(loaded);
        QCOMPARE(int(loaded->assets().size()), 1);
        QCOMPARE(loaded->assets()[0]->uid(), uid);
        QVERIFY(!loaded->getProperty("image_url").toString().contains("missing"));
        QVERIFY(world.run("getFrames", {Value(loaded)})["story"].isReference());
        QCOMPARE(loaded->numFrames(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(loaded->frames()[size_t(i)]->serialize("json"), sent[i]);
        // The picture itself, downloaded again with the kest.
        const auto picture = Media::Instance().getAsset(uid);
        QVERIFY(picture);
        QCOMPARE(picture->data.size(), QSize(120, 80));

        // Every frame's picture is stored, byte for byte what the app sent.
        {
            // The block ends the lives of db and query before removeDatabase() below, since Qt
            // warns about a connection that is still in use when removed.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "saved");
            db.setDatabaseName(world.dir->filePath("server/kestro.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("SELECT position, file FROM frame_images WHERE story_id = " + id + " ORDER BY position"));
            int position = 0;
            while (query.next()) {
                ++position;
                // Rows come in order of position, so a gap or a duplicate fails here: positions 1
                // and 3 would compare 3 with 2 on the second row.
                QCOMPARE(query.value(0).toInt(), position);
                QFile file(world.dir->filePath("server/files/frames/" + query.value(1).toString()));
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                QCOMPARE(bytes, f.story->frames()[size_t(position - 1)]->image());
                QCOMPARE(QImage::fromData(bytes, "JPEG").size(), QSize(600, 600));
            }
            // Catches what the loop cannot: no rows at all, or the last ones absent.
            QCOMPARE(position, 3);
            QVERIFY(query.exec("SELECT file FROM assets WHERE uid = '" + uid + "'"));
            QVERIFY(query.next());
            QVERIFY(QFile::exists(world.dir->filePath("server/files/assets/" + query.value(0).toString())));
        }
        QSqlDatabase::removeDatabase("saved");
    }
};

QTEST_MAIN(TestSaveRoundTrip)
#include "tst_saveroundtrip.moc"
