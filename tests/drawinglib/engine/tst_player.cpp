/*
 * Plays a story of several frames through a ComponentPlayer and checks display lists, painted
 * pixels, logs, events and the stored frames. The frames repeat the same component ids, and the
 * player keeps one display object per id in the Components registry, so showing another frame
 * mostly updates shared objects instead of building new ones. The make functions build the story
 * first and the player over it; renderFrame() then brings a frame onto the player's canvas. Time
 * passes only when a case advances the fixture's clock, which drives playback, picture settling
 * and the delayed frame pictures.
 */
#include "KestFixture.h"

#include "drawinglib/application/models/Asset.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/events/PlayerEvent.h"
#include "drawinglib/graphics/DrawingSurface.h"
#include "drawinglib/graphics/PictureControl.h"
#include "drawinglib/managers/Components.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"

#include <QPainter>
#include <QtTest>

using namespace kestro;

namespace {

// Every change the player makes to the display lists under its canvas.
class DisplaySpy {
public:
    // Entries such as "removed:b", in the order in which the changes happened.
    QStringList operations;
    // Listens at the root only: changes further down are seen because display events travel up
    // through the parents.
    explicit DisplaySpy(DisplayObject &root)
    {
        for (const char *type : {DisplayEvent::ADDED, DisplayEvent::REMOVED})
            root.addEventListener(QString::fromLatin1(type), [this, type](Event &event) {
                auto *target = static_cast<DisplayEvent &>(event).targetObject();
                operations << QString::fromLatin1(type) + QLatin1Char(':') + (target ? target->name() : QString());
            });
    }
};

QStringList logsSince(size_t from)
{
    // The argument is the number of log entries noted before the step under test, so earlier
    // messages stay out of the result.
    QStringList lines;
    const auto &entries = Logger::Instance().entries();
    for (size_t i = from; i < entries.size(); ++i)
        lines << entries[i].message;
    return lines;
}

QStringList displayNames(const std::shared_ptr<Component> &group)
{
    // Names run from the bottom of the display list to the top. Mask children are left out so that
    // the result can be compared with component ids, and a group that has no display object, or
    // one that holds no children, gives an empty list.
    QStringList names;
    if (auto shown = group->displayObject())
        if (auto *container = shown->asContainer())
            for (const auto &child : container->children())
                if (!child->name().startsWith(QLatin1String("MASK")))
                    names << child->name();
    return names;
}

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

    std::shared_ptr<Story> story;
    std::shared_ptr<ComponentPlayer> player;

    // Finds the model's canvas group in one frame. Each frame has its own, while the display
    // objects behind them are shared, so displayNames() reads what is shown now whichever frame is
    // asked. The index must be within the story.
    std::shared_ptr<Group> canvasOf(int frame) const
    {
        return TreePath::findGroup({"Shell", "Base", "Canvas"}, *story->frames()[size_t(frame)]);
    }

    // Three frames of a, b, c, each later frame moved on.
    void makeKest(int frames = 3)
    {
        story = std::make_shared<Story>();
        story->create(frames);
        // Box i of frame f lies at (50i + 10f, 40i + 5f): b in frame 2 is at (70, 50). The ids
        // repeat in each frame, which is what lets the player share display objects between
        // frames.
        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < 3; ++i)
                canvasOf(f)->addChildComponent(
                    KestFixture::box(QString(QChar('a' + i)), 50.0 * i + 10 * f, 40.0 * i + 5 * f));
        player = std::make_shared<ComponentPlayer>(story);
        player->addFrames(0, story->frames());
    }

    // One picture of 120 x 80 in every frame under the same ids (as an import
    // linked to every frame makes it), at each frame's size of its own.
    void makePictureKest(const QList<QSizeF> &sizes)
    {
        story = std::make_shared<Story>();
        story->create(int(sizes.size()));
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        auto asset = std::make_shared<Asset>();
        asset->create(QStringLiteral("image"), picture);
        // Registered before any image names its uid as a source, since that is how the picture is
        // looked up.
        Media::Instance().addNewAsset(asset);
        for (int f = 0; f < int(sizes.size()); ++f) {
            auto group = std::make_shared<ImageGroup>();
            group->create();
            group->setId(QStringLiteral("ImageGroup1"));
            auto image = std::make_shared<Image>();
            image->create();
            image->setId(QStringLiteral("Image1"));
            image->setProperty(QStringLiteral("left"), 0);
            image->setProperty(QStringLiteral("top"), 0);
            image->setProperty(QStringLiteral("source"), asset->uid());
            image->setProperty(QStringLiteral("maskPoints"), QString());
            // Group and picture get the same size, so a settling that writes to either of them
            // shows up in pictureSizes().
            for (const std::shared_ptr<Component> &sized : {std::static_pointer_cast<Component>(group),
                                                            std::static_pointer_cast<Component>(image)}) {
                sized->setProperty(QStringLiteral("width"), sizes[f].width());
                sized->setProperty(QStringLiteral("height"), sizes[f].height());
                sized->setProperty(QStringLiteral("maskType"), QStringLiteral("Rectangle"));
            }
            group->setProperty(QStringLiteral("left"), 90);
            group->setProperty(QStringLiteral("top"), 160);
            group->addChildComponent(image);
            canvasOf(f)->addChildComponent(group);
        }
        player = std::make_shared<ComponentPlayer>(story);
        player->addFrames(0, story->frames());
    }

    QStringList storedForms() const
    {
        // Two such snapshots, taken before and after showing frames, prove that rendering wrote
        // nothing into the model.
        QStringList forms;
        for (const auto &frame : story->frames())
            forms << frame->serialize(QStringLiteral("json"));
        return forms;
    }

    // Each frame's picture group and picture size, as stored.
    QStringList pictureSizes() const
    {
        QStringList sizes;
        for (const auto &frame : story->frames())
            for (const QStringList &path : {QStringList{"Shell", "Base", "Canvas", "ImageGroup1"},
                                            QStringList{"Shell", "Base", "Canvas", "ImageGroup1", "Image1"}}) {
                // Each frame gives two entries, the group before its picture, in the form "Image1
                // 420x280", so a failed comparison names what changed.
                const auto component = TreePath::find(path, *frame);
                sizes << path.back() + QLatin1Char(' ') + component->getProperty(QStringLiteral("width")).toString() +
                             QLatin1Char('x') + component->getProperty(QStringLiteral("height")).toString();
            }
        return sizes;
    }

    // Two frames of the same six filled boxes on a 200 x 200 page, shown on a host.
    std::shared_ptr<Sprite> makePage()
    {
        story = std::make_shared<Story>();
        story->create(2);
        // At 30 x 30 each box stands clear of the others except c and d: c covers 10 to 40 across
        // and d starts at 25, so they overlap from (25, 75) to (40, 90). That area shows which of
        // the two is in front.
        const QList<QPoint> places{{10, 10}, {60, 10}, {10, 60}, {25, 75}, {60, 60}, {110, 110}};
        for (int f = 0; f < 2; ++f) {
            auto shell = story->frames()[size_t(f)]->components().front();
            shell->getProperties().set(QStringLiteral("width"), 200);
            shell->getProperties().set(QStringLiteral("height"), 200);
            for (int i = 0; i < places.size(); ++i) {
                auto made = KestFixture::box(QString(QChar('a' + i)), places[i].x(), places[i].y(), 30, 30);
                // Multiples give each box a colour of its own: b is 0x204060. For f the blue part
                // runs over, 6 * 0x30 = 0x120, and carries into green, giving 0x60C120.
                made->setProperty(QStringLiteral("backgroundColor"), 0x102030 * (i + 1));
                made->setProperty(QStringLiteral("backgroundAlpha"), 1);
                canvasOf(f)->addChildComponent(made);
            }
        }
        player = std::make_shared<ComponentPlayer>(story);
        player->addFrames(0, story->frames());
        auto host = std::make_shared<Sprite>();
        host->addChild(player->canvas());
        return host;
    }

    static QImage paint(DisplayObject &host)
    {
        QImage screen(200, 200, QImage::Format_ARGB32_Premultiplied);
        // White underneath, so a point that no box covers reads as white.
        screen.fill(Qt::white);
        QPainter painter(&screen);
        Renderer::render(painter, host);
        return screen;
    }

    // Where the picture does not show the colour wanted at a point.
    static QStringList mismatches(const QImage &shown, const QList<QPair<QPoint, QColor>> &wanted)
    {
        QStringList wrong;
        for (const auto &[at, colour] : wanted)
            if (shown.pixelColor(at) != colour)
                wrong << QStringLiteral("%1,%2: %3 for %4")
                             .arg(at.x())
                             .arg(at.y())
                             .arg(shown.pixelColor(at).name(), colour.name());
        return wrong;
    }

    static QMap<QString, int> strokes()
    {
        // Looks up all six ids without a check, so a frame of the page has to be rendered first; a
        // hidden box still counts, as it stays registered.
        QMap<QString, int> counts;
        for (const char *id : {"a", "b", "c", "d", "e", "f"})
            counts[QString::fromLatin1(id)] = Components::Instance().find(QString::fromLatin1(id))->contentPaintCount();
        return counts;
    }

private Q_SLOTS:
    void init()
    {
        KestFixture::setUpManagers();
        // Milliseconds between two steps of playback, which the times in the playing cases rely
        // on.
        Configuration::Instance().setProperty(QStringLiteral("PlaySpeed"), QStringLiteral("70"));
    }
    void cleanup()
    {
        // The player goes before the story it shows, and both before the managers.
        player.reset();
        story.reset();
        Manager::destroyAll();
    }

    void rerenderingTheShownFrameChangesNoDisplayList()
    {
        makeKest();
        player->renderFrame(0);
        const auto a = Components::Instance().find(QStringLiteral("a"));
        QVERIFY(a);
        QCOMPARE(displayNames(canvasOf(0)), QStringList({"a", "b", "c"}));
        // Attached after the first rendering, so building the display list is not recorded.
        DisplaySpy spy(*player->canvas());
        const size_t mark = Logger::Instance().entries().size();
        player->renderFrame(0);
        QCOMPARE(spy.operations, QStringList());
        QCOMPARE(Components::Instance().find(QStringLiteral("a")), a);
        const QStringList lines = logsSince(mark);
        QCOMPARE(lines.filter(QStringLiteral("removing")), QStringList());
        QCOMPARE(lines.filter(QStringLiteral("rendering")), QStringList());
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Frame: 0: \\d+$"))).size(), 1);

        // Another frame of the same ids only moves the shared display objects.
        player->renderFrame(2);
        // Both frames hold a, b and c in the same order, so nothing has to leave or join the list.
        // Only positions change: a goes to 10 * 2 = 20.
        QCOMPARE(spy.operations, QStringList());
        QCOMPARE(a->x(), 20.0);
        QCOMPARE(player->frameNumber(), 2u);
    }

    void zOrderChangeRebuildsFromTheFirstDifferingIndex_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("operations");
        // Index 0 agrees, so a stays. The lists part at index 1: the tail is taken off from the
        // top, c then b, and added again in the new order.
        QTest::newRow("top two swapped") << QStringList{"a", "c", "b"}
                                         << QStringList{"removed:c", "removed:b", "added:c", "added:b"};
        // Here the first index already differs, so all three leave, again from the top down, and
        // come back in the new order.
        QTest::newRow("bottom to top") << QStringList{"b", "c", "a"}
                                       << QStringList{"removed:c", "removed:b", "removed:a", "added:b", "added:c",
                                                      "added:a"};
        QTest::newRow("same order") << QStringList{"a", "b", "c"} << QStringList{};
    }
    void zOrderChangeRebuildsFromTheFirstDifferingIndex()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, operations);
        makeKest(2);
        auto canvas = canvasOf(1);
        std::vector<std::shared_ptr<Component>> reordered;
        for (const QString &id : order)
            reordered.push_back(canvas->getChildComponent(id));
        canvas->setChildComponents(reordered);
        player->renderFrame(0);
        DisplaySpy spy(*player->canvas());
        player->renderFrame(1);
        QCOMPARE(spy.operations, operations);
        QCOMPARE(displayNames(canvas), order);
        spy.operations.clear();
        // Going back has to restore the first frame's order by the same rule, without leftovers
        // from the other one.
        player->renderFrame(0);
        QCOMPARE(displayNames(canvasOf(0)), QStringList({"a", "b", "c"}));
    }

    void aMissingComponentLeavesAndComesBackInModelOrder()
    {
        makeKest(2);
        canvasOf(1)->removeChildComponent(canvasOf(1)->getChildComponent(QStringLiteral("b")));
        player->renderFrame(0);
        // Holding the old object keeps it alive, so the comparison further down cannot be fooled
        // by a new object at the same address.
        const auto oldB = Components::Instance().find(QStringLiteral("b"));
        DisplaySpy spy(*player->canvas());
        size_t mark = Logger::Instance().entries().size();
        player->renderFrame(1);
        // Only b leaves. c slips from index 2 to 1 without being removed and added, unlike in a
        // change of order.
        QCOMPARE(spy.operations, QStringList({"removed:b"}));
        QVERIFY(!Components::Instance().find(QStringLiteral("b")));
        QVERIFY(logsSince(mark).contains(QStringLiteral("removing: b")));
        QCOMPARE(displayNames(canvasOf(1)), QStringList({"a", "c"}));

        spy.operations.clear();
        mark = Logger::Instance().entries().size();
        player->renderFrame(0);
        const auto newB = Components::Instance().find(QStringLiteral("b"));
        QVERIFY(newB);
        // A component that was removed is also unregistered, so its return builds a new display
        // object.
        QVERIFY(newB != oldB);
        QCOMPARE(displayNames(canvasOf(0)), QStringList({"a", "b", "c"}));
        // Only a root without a display object is announced.
        QCOMPARE(logsSince(mark).filter(QStringLiteral("rendering:")), QStringList());
        QVERIFY(!logsSince(mark).contains(QStringLiteral("removing: b")));
    }

    void overlaysAndPicturesTakePartButAreNeverUnregistered()
    {
        makeKest(2);
        player->renderFrame(0);
        auto surface = canvasOf(0)->displayObject()->asContainer();
        auto overlay = std::make_shared<Sprite>();
        overlay->setName(QStringLiteral("aOverlay"));
        // The list is now a, aOverlay, b, c. Against the model's a, b, c it differs from index 1,
        // so the overlay falls into the part that is rebuilt.
        surface->addChildAt(overlay, 1);
        const size_t mark = Logger::Instance().entries().size();
        player->renderFrame(1);
        // The overlay lay in the rebuilt tail: gone from the list, logged, and
        // the components stay registered.
        QVERIFY(!overlay->parent());
        QVERIFY(logsSince(mark).contains(QStringLiteral("removing: aOverlay")));
        QCOMPARE(displayNames(canvasOf(1)), QStringList({"a", "b", "c"}));
        QVERIFY(Components::Instance().find(QStringLiteral("b")));
    }

    // Another frame shows every change, whatever it is: a move, a box
    // hidden or shown, two boxes swapped in order, a new colour. Only the new
    // colour is stroked again; the rest show their kept pictures.
    void aFrameChangeShowsEveryChangeAndRestrokesOnlyNewDrawing()
    {
        auto host = makePage();
        auto map = [this](int frame, const QString &id) { return canvasOf(frame)->getChildComponent(id)->getProperties(); };
        map(1, "a").set(QStringLiteral("left"), 110);
        map(1, "b").set(QStringLiteral("visible"), false);
        map(1, "e").set(QStringLiteral("backgroundColor"), 0xC02020);
        auto kids = canvasOf(1)->getChildComponents();
        // Swaps c and d, so that c now lies over d where they overlap.
        std::swap(kids[2], kids[3]);
        canvasOf(1)->setChildComponents(kids);
        const QColor a(0x102030), b(0x204060), c(0x306090), d(0x4080C0), e(0x50A0F0), f(0x60C120), white(Qt::white);
        // a's old and new places, b's, where d lies over c, e's and f's.
        const QList<QPoint> probes{{25, 25}, {125, 25}, {75, 25}, {30, 80}, {75, 75}, {125, 125}};
        const auto showing = [&probes](const QList<QColor> &colours) {
            QList<QPair<QPoint, QColor>> wanted;
            for (int i = 0; i < probes.size(); ++i)
                wanted.append({probes[i], colours[i]});
            return wanted;
        };
        const auto frame0 = showing({a, white, b, d, e, f});
        // Probe by probe: a has left (25, 25) for (125, 25), hidden b leaves white, c covers d at
        // (30, 80), e has its new colour and f is unchanged.
        const auto frame1 = showing({white, a, white, c, QColor(0xC02020), f});

        player->renderFrame(0);
        QCOMPARE(mismatches(paint(*host), frame0), QStringList());
        // Taken once frame 0 has been painted, so the first stroke of each box is already counted.
        const auto before = strokes();

        player->renderFrame(1);
        QCOMPARE(mismatches(paint(*host), frame1), QStringList());
        auto after = strokes();
        QCOMPARE(after["e"], before["e"] + 1);
        // With e set level again, comparing the whole maps proves that none of the other five was
        // stroked, not even the moved a or the hidden b.
        after["e"] = before["e"];
        QCOMPARE(after, before);

        player->renderFrame(0);
        QCOMPARE(mismatches(paint(*host), frame0), QStringList());
        // The old colour is stroked anew on the way back: one stroke for each change of colour,
        // two in all.
        QCOMPARE(strokes()["e"], before["e"] + 2);
    }

    // A box whose values are the same in both frames is not drawn again,
    // unless something changed its display object or its values since:
    // then the frame's values are applied as a draw applies them.
    void aChangeBehindThePlayersBackIsDrawnOver_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("left");
        // Changes made to the display object give way to the frame's stored 10. The last two rows
        // change the stored value itself, so there 77 and 88 must appear.
        QTest::newRow("nothing") << "nothing" << 10.0;
        QTest::newRow("display moved") << "moved" << 10.0;
        QTest::newRow("display renamed") << "renamed" << 10.0;
        QTest::newRow("display resized") << "resized" << 10.0;
        QTest::newRow("map written") << "written" << 77.0;
        QTest::newRow("value set, not applied") << "set" << 88.0;
    }
    void aChangeBehindThePlayersBackIsDrawnOver()
    {
        QFETCH(QString, change);
        QFETCH(double, left);
        auto host = makePage();
        player->renderFrame(0);
        player->renderFrame(1);
        const auto display = Components::Instance().find(QStringLiteral("a"));
        // The component is frame 0's, while frame 1 is the one on show. The display object belongs
        // to both, and a has the same values in each, the case in which the player could skip
        // drawing.
        auto shown = canvasOf(0)->getChildComponent(QStringLiteral("a"));
        auto &surface = dynamic_cast<DrawingSurface &>(*display);
        if (change == "moved")
            display->setX(150);
        else if (change == "renamed")
            display->setName(QStringLiteral("x"));
        else if (change == "resized")
            surface.setWidth(5);
        else if (change == "written")
            shown->getProperties().set(QStringLiteral("left"), 77);
        else if (change == "set")
            shown->setProperty(QStringLiteral("left"), 88);
        player->renderFrame(0);
        QCOMPARE(Components::Instance().find(QStringLiteral("a")), display);
        QCOMPARE(display->x(), left);
        QCOMPARE(display->name(), QStringLiteral("a"));
        QCOMPARE(surface.declaredWidth(), 30.0);
        // The point lies 15 inside the box each way. For 77 that is x = 92, just clear of b, which
        // ends at 90 and would otherwise cover a there.
        QCOMPARE(paint(*host).pixelColor(int(left) + 15, 25), QColor(0x102030));
    }

    void showingFramesLeavesTheirPicturesAsStored_data()
    {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<int>("pause");
        const QSizeF imported(420, 280);
        // The import's own frame is a tenth larger than the linked copies.
        const QList<QSizeF> same{{420.1, 280.1}, imported, imported};
        // Only the middle frame differs, so the shared picture has to shrink and grow again in
        // each round.
        const QList<QSizeF> oneSmaller{imported, {300, 200}, imported};
        // Waits past the picture's 10 ms settling, and shorter ones, so that
        // one frame's settling comes due while the next frame is shown.
        QTest::newRow("one size, settled") << same << 200;
        QTest::newRow("one size, quick") << same << 4;
        QTest::newRow("one frame smaller, settled") << oneSmaller << 200;
        QTest::newRow("one frame smaller, quick") << oneSmaller << 4;
        QTest::newRow("one frame smaller, at the settling") << oneSmaller << 10;
    }

    void showingFramesLeavesTheirPicturesAsStored()
    {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(int, pause);
        makePictureKest(sizes);
        const int frames = int(sizes.size());
        // Both snapshots are taken before anything is rendered, so even a write by the first
        // showing would be found.
        const QStringList stored = storedForms();
        const QStringList storedSizes = pictureSizes();

        // Several rounds, so that each frame is also shown after another one has left its size on
        // the shared picture, the wrap from last to first included.
        for (int round = 0; round < 4; ++round)
            for (int f = 0; f < frames; ++f) {
                player->renderFrame(unsigned(f));
                KestFixture::clock().advance(pause);
            }
        // Lets the settling of the last frame run out, which the short pauses may have left
        // pending.
        KestFixture::clock().advance(200);
        QCOMPARE(pictureSizes(), storedSizes);
        QCOMPARE(storedForms(), stored);
        // The shared picture shows the last frame shown, at that frame's size.
        auto image = std::dynamic_pointer_cast<Image>(
            TreePath::find({"Shell", "Base", "Canvas", "ImageGroup1", "Image1"}, *story->frames()[0]));
        // Reached through frame 0's component although the last frame is on show: the same ids
        // share one picture control.
        const auto control = image->pictureControl();
        QVERIFY(control && control->hasMask());
        QCOMPARE(QSizeF(control->controlWidth(), control->controlHeight()), sizes.back());

        player->renderFrame(1);
        KestFixture::clock().advance(200);
        // The same control follows the new frame: with one frame smaller it must now be 300 x 200.
        QCOMPARE(QSizeF(control->controlWidth(), control->controlHeight()), sizes[1]);
        QCOMPARE(pictureSizes(), storedSizes);
    }

    void missingFrameIsLoggedAndChangesNothing()
    {
        makeKest();
        player->renderFrame(1);
        const size_t mark = Logger::Instance().entries().size();
        player->renderFrame(7);
        // A failed request keeps the frame that was on show.
        QCOMPARE(player->frameNumber(), 1u);
        const QStringList lines = logsSince(mark);
        QCOMPARE(lines.size(), 2);
        // The message counts frames from one, so index 7 is named 8, while the line after it uses
        // the index from zero.
        QCOMPARE(lines[0], QStringLiteral("Frame 8 not available."));
        QCOMPARE(Logger::Instance().entries()[mark].level, int(Logger::ERROR));
        QVERIFY(lines[1].startsWith(QStringLiteral("Frame: 1: ")));
    }

    void playsInALoopUntilStopped()
    {
        makeKest();
        player->renderFrame(1);
        QStringList events;
        for (const QString &type : {PlayerEvent::PLAY, PlayerEvent::CHANGE, PlayerEvent::STOP})
            player->events().addEventListener(type, [&events](Event &event) {
                events << event.type() + QLatin1Char(':') +
                              QString::number(static_cast<PlayerEvent &>(event).frameNumber);
            });
        const size_t mark = Logger::Instance().entries().size();
        player->play();
        player->play(); // ignored: one pending step only
        // Starting announces frame 0 although frame 1 is on show, and renders nothing yet. The
        // single entry also proves that the second play() had no effect.
        QCOMPARE(events, QStringList({"FramePlay:0"}));
        QCOMPARE(player->frameNumber(), 1u);
        KestFixture::clock().advance(69);
        // One millisecond short of the interval: no step may have been taken.
        QCOMPARE(events.size(), 1);
        KestFixture::clock().advance(1);
        QCOMPARE(events.last(), QStringLiteral("FrameChange:2"));
        // The speed is read at every step.
        Configuration::Instance().setProperty(QStringLiteral("PlaySpeed"), QStringLiteral("150"));
        // The step already pending keeps its 70 ms, so the new speed first counts for the one
        // after it, 150 ms later. This step also wraps from the last frame to 0.
        KestFixture::clock().advance(70);
        QCOMPARE(events.last(), QStringLiteral("FrameChange:0"));
        KestFixture::clock().advance(149);
        QCOMPARE(events.size(), 3);
        KestFixture::clock().advance(1);
        QCOMPARE(events, QStringList({"FramePlay:0", "FrameChange:2", "FrameChange:0", "FrameChange:1"}));
        QVERIFY(player->isPlaying());
        player->stop();
        QCOMPARE(events.last(), QStringLiteral("FrameStop:1"));
        QVERIFY(!player->isPlaying());
        KestFixture::clock().advance(1000);
        // Play, three changes and a stop make five; a step left pending would have added more
        // during that second.
        QCOMPARE(events.size(), 5);
        player->stop();
        // Stopping a player that stands still announces nothing.
        QCOMPARE(events.size(), 5);
        const QStringList lines = logsSince(mark);
        QCOMPARE(lines.first(), QStringLiteral("Player Started."));
        QCOMPARE(lines.last(), QStringLiteral("Player Stopped."));
        QCOMPARE(lines.filter(QStringLiteral("Frame: ")).size(), 4); // three steps and the stop
    }

    void aSingleFrameReplaysFrameZero()
    {
        makeKest(1);
        player->renderFrame(0);
        QList<int> changes;
        player->events().addEventListener(PlayerEvent::CHANGE, [&changes](Event &event) {
            changes << static_cast<PlayerEvent &>(event).frameNumber;
        });
        player->play();
        // Three intervals of 70 ms. With one frame each step wraps back to 0 and is still
        // announced.
        KestFixture::clock().advance(210);
        QCOMPARE(changes, QList<int>({0, 0, 0}));
        player->stop();
    }

    void changeFrameOnlyAnnounces()
    {
        makeKest();
        player->renderFrame(0);
        QList<int> changes;
        player->events().addEventListener(PlayerEvent::CHANGE, [&changes](Event &event) {
            changes << static_cast<PlayerEvent &>(event).frameNumber;
        });
        // The frame already on show is not announced again.
        player->changeFrame(0);
        QCOMPARE(changes, QList<int>());
        player->changeFrame(2);
        QCOMPARE(changes, QList<int>({2}));
        // The number stays as it was: the call sends the event and leaves the rendering to whoever
        // listens.
        QCOMPARE(player->frameNumber(), 0u);
    }

    void frameListFollowsTheStory()
    {
        makeKest();
        auto frames = story->frames();
        // removeFrame() counts from one, so 2 takes out the second frame, index 1, and the third
        // moves into its place. hasFrame() counts from zero.
        player->removeFrame(2);
        QVERIFY(player->hasFrame(1));
        QVERIFY(!player->hasFrame(2));
        QCOMPARE(player->frames()[1], frames[2]);
        // addFrame() takes an index from zero, so the frame goes back to where it was.
        player->addFrame(1, frames[1]);
        QCOMPARE(player->frames(), frames);
        // Counted from one, three frames allow 1 to 3; 0 and 4 lie outside and remove nothing.
        player->removeFrame(0);
        player->removeFrame(4);
        QCOMPARE(player->frames().size(), size_t(3));
        QVERIFY(!player->hasFrame(-1));
    }

    void framePictureIsThePageAtModelSize()
    {
        makeKest();
        // Covers the left half of the 600 x 600 page, so one point in each half is enough to show
        // the scale and the cut of the picture.
        auto red = KestFixture::box(QStringLiteral("r"), 0, 0, 300, 600);
        red->setProperty(QStringLiteral("backgroundColor"), QStringLiteral("0xFF0000"));
        red->setProperty(QStringLiteral("backgroundAlpha"), 1);
        canvasOf(1)->addChildComponent(red);
        // The editor view gives every Shell the host's size; it clips to it.
        for (const auto &frame : story->frames()) {
            // Larger than the page on purpose: a picture taken at the Shell's size would come out
            // as 700 x 700.
            frame->components().front()->getProperties().set(QStringLiteral("width"), 700);
            frame->components().front()->getProperties().set(QStringLiteral("height"), 700);
        }
        // The editor zoomed in: the canvas's own scale must not show.
        auto host = std::make_shared<Sprite>();
        host->addChild(player->canvas());
        player->canvas()->setScale(2);
        player->renderFrame(0);

        QList<QImage> pictures;
        player->renderFrameAsImage(1, 1, [&pictures](const QImage &picture) { pictures << picture; });
        // The frame is switched at once; the picture follows 100 ms later through the callback.
        QCOMPARE(player->frameNumber(), 1u);
        KestFixture::clock().advance(99);
        QCOMPARE(pictures.size(), 0);
        KestFixture::clock().advance(1);
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures[0].size(), QSize(600, 600));
        QCOMPARE(QColor(pictures[0].pixel(150, 300)), QColor(Qt::red));
        QCOMPARE(QColor(pictures[0].pixel(450, 300)), QColor(Qt::white));

        player->renderFrameAsImage(1, 0.5, [&pictures](const QImage &picture) { pictures << picture; });
        KestFixture::clock().advance(500);
        QCOMPARE(pictures.size(), 2);
        // The second argument scales the picture: 600 * 0.5 = 300. The two probe points are halved
        // with it.
        QCOMPARE(pictures[1].size(), QSize(300, 300));
        QCOMPARE(QColor(pictures[1].pixel(75, 150)), QColor(Qt::red));
        QCOMPARE(QColor(pictures[1].pixel(225, 150)), QColor(Qt::white));
    }
};

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
