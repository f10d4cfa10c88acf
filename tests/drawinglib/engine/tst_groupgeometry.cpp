#include "KestFixture.h"

#include "drawinglib/application/controllers/GroupGeometry.h"
#include "drawinglib/commands/PropertyCommand.h"

#include <QtTest>

using namespace kestro;

namespace {
// Where a child stands on the page: its group's place plus its own.
QPointF onPage(const std::shared_ptr<Component> &child)
{
    auto group = child->parent();
    return {group->left() + child->left(), group->top() + child->top()};
}
} // namespace

// A kest of three frames whose Canvas each holds a group "g" with the
// children "x" and "y", placed differently in every frame (as an animation
// moves them), and the geometry of that kest.
class TestGroupGeometry : public QObject {
    Q_OBJECT

private:
    KestFixture kest;

    std::shared_ptr<Group> group(int frame) const
    {
        return std::dynamic_pointer_cast<Group>(kest.find(frame, {"g"}));
    }
    GroupGeometry::Context shownAt(int frame) const
    {
        return {kest.canvasOf(frame), kest.story->frames()[size_t(frame)], frame};
    }
    static void run(const std::vector<CommandPtr> &commands)
    {
        for (const CommandPtr &command : commands)
            command->execute();
    }
    static void undo(const std::vector<CommandPtr> &commands)
    {
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
            (*it)->undo();
    }
    // The frames' boxes of g, x and y, as "l,t,w,h" each.
    QStringList boxes(int frame) const
    {
        QStringList result;
        const std::shared_ptr<Component> shown[] = {group(frame), kest.find(frame, {"g", "x"}),
                                                    kest.find(frame, {"g", "y"})};
        for (const auto &c : shown)
            result << QStringLiteral("%1,%2,%3,%4").arg(c->left()).arg(c->top()).arg(c->width()).arg(c->height());
        return result;
    }

private Q_SLOTS:
    void init()
    {
        KestFixture::setUpManagers();
        kest.build(3, {});
        for (int f = 0; f < 3; ++f) {
            auto g = std::make_shared<Group>();
            g->create();
            g->setId("g");
            g->setProperty("left", 100 + 20 * f);
            g->setProperty("top", 80 + 10 * f);
            g->setProperty("width", 200);
            g->setProperty("height", 150);
            g->addChildComponent(KestFixture::box("x", 10 + 3 * f, 10));
            g->addChildComponent(KestFixture::box("y", 60, 30 + 2 * f, 40, 30));
            kest.canvasOf(f)->addChildComponent(g);
        }
    }
    void cleanup()
    {
        kest = KestFixture();
        Manager::destroyAll();
    }

    void instancesStartAtTheShownFrame_data()
    {
        QTest::addColumn<int>("shown");
        QTest::newRow("first frame") << 0;
        QTest::newRow("later frame") << 1;
        QTest::newRow("last frame") << 2;
    }
    void instancesStartAtTheShownFrame()
    {
        QFETCH(int, shown);
        GroupGeometry geometry(kest.story);
        const auto found = geometry.instances(group(shown), shownAt(shown));
        QCOMPARE(int(found.size()), 3 - shown);
        for (size_t i = 0; i < found.size(); ++i) {
            QCOMPARE(found[i].first, kest.story->frames()[size_t(shown) + i]);
            QCOMPARE(found[i].second, group(shown + int(i)));
        }
        // A frame without the group is passed over.
        kest.canvasOf(2)->removeChildComponent(group(2));
        QCOMPARE(int(geometry.instances(group(shown), shownAt(shown)).size()), shown == 2 ? 0 : 2 - shown);
    }

    // Each frame from the shown one on fills its parent with that frame's own
    // group, its children kept in their places on the page; the frames before
    // it are left alone, and undoing the commands gives each frame back.
    void expandFillsTheParentInEachFrameFromTheShownOne_data() { instancesStartAtTheShownFrame_data(); }
    void expandFillsTheParentInEachFrameFromTheShownOne()
    {
        QFETCH(int, shown);
        GroupGeometry geometry(kest.story);
        const QStringList before = kest.storedForms();
        std::vector<QPointF> places;
        for (int f = 0; f < 3; ++f)
            for (const char *id : {"x", "y"})
                places.push_back(onPage(kest.find(f, {"g", id})));

        const std::vector<CommandPtr> commands = geometry.expand(group(shown), true, shownAt(shown));
        QCOMPARE(int(commands.size()), (3 - shown) * 8);
        run(commands);
        for (int f = 0; f < 3; ++f) {
            auto g = group(f);
            if (f < shown) {
                QCOMPARE(kest.storedForms()[f], before[f]);
                continue;
            }
            QCOMPARE(QStringList({QString::number(g->left()), QString::number(g->top()),
                                  QString::number(g->width()), QString::number(g->height())}),
                     QStringList({"0", "0", "600", "600"}));
            QCOMPARE(onPage(kest.find(f, {"g", "x"})), places[size_t(2 * f)]);
            QCOMPARE(onPage(kest.find(f, {"g", "y"})), places[size_t(2 * f + 1)]);
        }
        for (const CommandPtr &command : commands) {
            auto property = std::static_pointer_cast<PropertyCommand>(command);
            QVERIFY(!property->link());
            QVERIFY(property->isAuto());
            QCOMPARE(property->currentFrame(), kest.story->frames()[size_t(shown)]);
            QCOMPARE(property->currentGroup(), kest.canvasOf(shown));
        }
        // Each frame's commands carry that frame's number.
        QCOMPARE(std::static_pointer_cast<PropertyCommand>(commands.back())->frameNumber(), 2);
        QCOMPARE(std::static_pointer_cast<PropertyCommand>(commands.front())->frameNumber(), shown);
        undo(commands);
        QCOMPARE(kest.storedForms(), before);
    }

    // Leaving fits each frame's group 10 units outside that frame's own
    // children; a later frame's model counts there even though the shared
    // display objects show the shown frame's places.
    void shrinkFitsEachFrameToItsOwnChildren_data() { instancesStartAtTheShownFrame_data(); }
    void shrinkFitsEachFrameToItsOwnChildren()
    {
        QFETCH(int, shown);
        // Every frame was shown once, the shown one last: the display
        // objects, one per id, now stand where the shown frame puts them.
        for (int f = 0; f < 3; ++f)
            group(f)->draw();
        for (const auto &child : group(shown)->getChildComponents())
            child->draw();
        GroupGeometry geometry(kest.story);
        const QStringList before = kest.storedForms();
        const std::vector<CommandPtr> commands = geometry.shrink(group(shown), shownAt(shown));
        QCOMPARE(int(commands.size()), (3 - shown) * 8);
        for (const CommandPtr &command : commands)
            QVERIFY(command->isAuto());
        run(commands);
        for (int f = 0; f < 3; ++f) {
            if (f < shown) {
                QCOMPARE(kest.storedForms()[f], before[f]);
                continue;
            }
            // x at (10 + 3f, 10) 20 x 20 and y at (60, 30 + 2f) 40 x 30 in
            // a group at (100 + 20f, 80 + 10f).
            const double minX = 10 + 3 * f - 10;
            const double maxY = 30 + 2 * f + 30 + 10;
            QCOMPARE(boxes(f), QStringList({QStringLiteral("%1,%2,%3,%4")
                                                .arg(100 + 20 * f + minX)
                                                .arg(80 + 10 * f)
                                                .arg(110 - minX)
                                                .arg(maxY),
                                            QStringLiteral("10,10,20,20"),
                                            QStringLiteral("%1,%2,40,30").arg(60 - minX).arg(30 + 2 * f)}));
        }
        undo(commands);
        QCOMPARE(kest.storedForms(), before);
    }

    void emptyGroups_data()
    {
        QTest::addColumn<bool>("fillsParent");
        QTest::addColumn<QString>("box");
        QTest::newRow("filling its parent: the middle half") << true << "150,150,300,300";
        QTest::newRow("smaller than its parent: left alone") << false << "120,90,200,150";
    }
    void emptyGroups()
    {
        QFETCH(bool, fillsParent);
        QFETCH(QString, box);
        auto g = group(1);
        g->setChildComponents({});
        if (fillsParent) {
            g->setProperty("left", 0);
            g->setProperty("top", 0);
            g->setProperty("width", 600);
            g->setProperty("height", 600);
        }
        GroupGeometry geometry(kest.story);
        run(geometry.shrinkAtFrame(g, kest.story->frames()[1], shownAt(1)));
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(g->left()).arg(g->top()).arg(g->width()).arg(g->height()), box);
    }

    void aTurnedGroupKeepsItsPlaceWhenEntered()
    {
        auto g = group(1);
        g->setProperty("angle", 30);
        const QString before = kest.story->frames()[1]->serialize("json");
        GroupGeometry geometry(kest.story);
        run(geometry.expandAtFrame(g, kest.story->frames()[1], false, shownAt(1)));
        QCOMPARE(kest.story->frames()[1]->serialize("json"), before);
    }

    void placeInParent_data()
    {
        QTest::addColumn<double>("groupAngle");
        QTest::addColumn<QPointF>("place");
        QTest::addColumn<double>("angle");
        // The child (20 x 10 at 10, 0) of a group at (100, 50) turns with
        // the group about the group's origin, and so does its own corner.
        QTest::newRow("straight group") << 0.0 << QPointF(110, 50) << qQNaN();
        QTest::newRow("quarter-turned group") << 90.0 << QPointF(100, 60) << 90.0;
        QTest::newRow("half-turned group") << 180.0 << QPointF(90, 50) << 180.0;
    }
    void placeInParent()
    {
        QFETCH(double, groupAngle);
        QFETCH(QPointF, place);
        QFETCH(double, angle);
        auto g = group(0);
        g->setProperty("left", 100);
        g->setProperty("top", 50);
        g->setProperty("angle", groupAngle);
        auto child = KestFixture::box("z", 10, 0, 20, 10);
        const GroupGeometry::Place found = GroupGeometry::placeInParent(*g, *child);
        QVERIFY(qAbs(found.left - place.x()) < 1e-9);
        QVERIFY(qAbs(found.top - place.y()) < 1e-9);
        QCOMPARE(found.angle.has_value(), !qIsNaN(angle));
        if (found.angle)
            QCOMPARE(*found.angle, angle);
    }
};

QTEST_MAIN(TestGroupGeometry)
#include "tst_groupgeometry.moc"
