/*
 * Checks how stories, frames and assets are built, copied and read from server JSON. A story made
 * by create() gets its size from Configuration and one component tree per frame, and the tests
 * walk those trees by child index. Server lists are read through accessors that either build new
 * objects on a call or hand back kept ones, and both behaviours are pinned down here. The managers
 * are shared singletons, so they are torn down around every test and set up again before it.
 */
#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/managers/Components.h"
#include "platform/json/JsonReader.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <set>

using namespace kestro;

class TestStory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The teardown comes first, so that nothing it clears can take the settings made below
        // with it. It also resets the id counters, which one test reads as absolute numbers.
        Manager::destroyAll();
        Logger::Instance().setEchoToDebugOutput(false);
        // Sizes are given as text here and come back as numbers: 600u from the story, 600.0 on the
        // canvas.
        Configuration::Instance().setProperty(QStringLiteral("StoryWidth"), QStringLiteral("600"));
        Configuration::Instance().setProperty(QStringLiteral("StoryHeight"), QStringLiteral("480"));
        Configuration::Instance().setProperty(QStringLiteral("RenderQuality"), QStringLiteral("80"));
        ComponentDefaults::Instance().load(ComponentDefaults::DEFAULT_URL);
    }
    void cleanup() { Manager::destroyAll(); }

    void createBuildsOneTreePerFrameUnderTheSameIds()
    {
        Story story;
        story.create(3);
        QCOMPARE(story.numFrames(), 3);
        QCOMPARE(story.width(), 600u);
        QCOMPARE(story.height(), 480u);
        QCOMPARE(story.getProperty(QStringLiteral("share_type")).toNumber(), 1.0);
        QCOMPARE(story.storyType(), QStringLiteral("Animation"));
        // Holds addresses, so a shell shared between two frames would be counted once and leave
        // fewer than three.
        std::set<const Component *> shells;
        for (int i = 0; i < 3; ++i) {
            const auto &frame = story.frames()[size_t(i)];
            // Positions count from 1 while the vector counts from 0, so index 2 holds position 3.
            QCOMPARE(frame->position(), i + 1);
            QCOMPARE(int(frame->components().size()), 1);
            const auto shell = std::dynamic_pointer_cast<Group>(frame->components().front());
            QCOMPARE(shell->id(), QStringLiteral("Shell"));
            QVERIFY(!shell->parent());
            const auto base = std::dynamic_pointer_cast<Group>(shell->getChildComponentAtIndex(0));
            QCOMPARE(base->id(), QStringLiteral("Base"));
            QCOMPARE(base->parent(), shell);
            const auto canvas = std::dynamic_pointer_cast<Group>(base->getChildComponentAtIndex(0));
            QCOMPARE(canvas->id(), QStringLiteral("Canvas"));
            QCOMPARE(canvas->width(), 600.0);
            QCOMPARE(canvas->height(), 480.0);
            QVERIFY(!base->getProperties().has(QStringLiteral("left")));
            shells.insert(shell.get());
        }
        // Nine groups exist now, three per frame, yet the counter read next stands at 3: the trees
        // do not each use up ids of their own.
        QCOMPARE(int(shells.size()), 3);
        // Three group ids were consumed, none drawn.
        QCOMPARE(Components::Instance().counter(QStringLiteral("Group")), 3);
        QVERIFY(!Components::Instance().find(QStringLiteral("Shell")));

        Story single;
        single.create();
        QCOMPARE(single.storyType(), QStringLiteral("Graphic"));
        // The type follows the number of frames at the time of the call: one frame reads as
        // Graphic, and a second one added by hand turns the same story into an Animation.
        single.frames().push_back(single.frames().front()->copyFrame());
        QCOMPARE(single.storyType(), QStringLiteral("Animation"));
        QCOMPARE(single.serialize(QStringLiteral("json")), QString());
    }

    void serverListsAsRecords()
    {
        Story story;
        QVERIFY(story.buildFromJSON(QStringLiteral(R"({"id":12,"assets":[{"uid":"A","media_type":"image","asset_url":"u"},)"
                                                   R"({"uid":"B","asset_type_name":"picture"}],"likes":[{"id":1}],)"
                                                   R"("comments":[{"id":1},{"id":2},{"id":3}]})")));
        const auto first = story.assets();
        const auto second = story.assets();
        QCOMPARE(int(first.size()), 2);
        // assets() builds new objects on each call, so a change made to one result does not show
        // in the next; only the contents agree.
        QVERIFY(first[0] != second[0]);
        QCOMPARE(first[0]->uid(), second[0]->uid());
        QCOMPARE(first[0]->type(), QStringLiteral("image"));
        // The second record has no media_type, so its type comes from asset_type_name.
        QCOMPARE(first[1]->type(), QStringLiteral("picture"));
        QCOMPARE(first[0]->url(), QStringLiteral("u"));
        QCOMPARE(first[0]->touchedAt(), QString());

        const auto &comments = story.comments();
        QCOMPARE(int(comments.size()), 3);
        // The server sent the ids 1, 2, 3, and 3 comes first here.
        QCOMPARE(comments[0]->id(), QStringLiteral("3"));
        // Unlike assets(), comments() returns a reference to one kept list, so the address and the
        // objects stay the same between calls.
        QCOMPARE(&story.comments(), &comments);
        QCOMPARE(story.comments()[0], comments[0]);
        QCOMPARE(int(story.likes().size()), 1);
        QCOMPARE(story.likes()[0], story.likes()[0]);
        QCOMPARE(story.recipients().size(), 0);
        // Recipients missing from the JSON read as an empty list, not as an undefined value, so
        // callers can iterate without a check.
        QVERIFY(story.recipients().isList());
    }

    void frameCopyKeepsIdsNotPicture()
    {
        Story story;
        story.create(1);
        const auto &frame = story.frames().front();
        frame->setProperty(QStringLiteral("id"), 77);
        const auto copy = frame->copyFrame(true);
        // No picture has been set yet, so this only covers the plain case; the copy made after
        // setImage below shows that a picture is left behind.
        QVERIFY(copy->image().isEmpty());
        QCOMPARE(copy->position(), 1);
        QCOMPARE(copy->id(), QStringLiteral("77"));
        QCOMPARE(copy->components().front()->id(), QStringLiteral("Shell"));
        // Ids are kept but the components are new objects, so editing the copy leaves the source
        // frame alone.
        QVERIFY(copy->components().front() != frame->components().front());
        frame->setImage(QByteArray("jpeg"));
        QVERIFY(frame->copyFrame()->image().isEmpty());
        QCOMPARE(Frame().position(), -1);
    }

    void assetIdsAndFiles()
    {
        // The sides differ, so a swap of width and height would show in the sizes compared below.
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        Asset asset;
        asset.create(QStringLiteral("image"), picture);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(asset.uid()).hasMatch());
        QCOMPARE(asset.cacheName(), asset.uid());
        QVERIFY(!asset.getProperties().has(QStringLiteral("data")));
        // An unknown format name still has to give bytes that decode to a picture of the same
        // size.
        for (const char *format : {"jpg", "png", "other"}) {
            const QImage back = QImage::fromData(asset.generateByteArray(QString::fromLatin1(format)));
            QCOMPARE(back.size(), QSize(8, 6));
        }
        // The leading bytes tell the formats apart, which the size check above cannot do.
        QVERIFY(asset.generateByteArray(QStringLiteral("png")).startsWith("\x89PNG"));
        QVERIFY(asset.generateByteArray(QStringLiteral("jpg")).startsWith("\xFF\xD8"));

        // A uid from the server names a cache file only through the safe-name rule.
        for (const char *uid : {"../../etc/passwd", "a/b", "..", "C:\\x", ""}) {
            Asset remote;
            remote.setUid(QString::fromLatin1(uid));
            const QString name = remote.cacheName();
            // Separators are refused anywhere, but dots only when they make up the whole name, so
            // a name such as "a..b" would pass.
            QVERIFY2(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String("..") &&
                         name != QLatin1String("."),
                     uid);
        }
    }
};

// The class is declared in a source file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestStory)
#include "tst_story.moc"
