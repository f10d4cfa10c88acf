/*
 * Runs single commands against a three-frame kest whose canvases hold the boxes a, b and c, and
 * checks what each frame holds after execute, undo and redo. Redo is simply a second execute on
 * the same command object, so a command has to keep whatever it needs between the two. A linked
 * command also reaches the frames after its own, and the tests give those frames other orders,
 * values or missing children to show that undo restores each by its own former state. Where
 * exactness matters, the stored forms of the whole story are taken before the command and compared
 * after the undo.
 */
#include "KestFixture.h"

#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"

#include "platform/display/DisplayObject.h"

#include <QtTest>

using namespace kestro;

// Frame arguments count from 0, while the remarks inside the tests count from 1: "Frame 3" is
// index 2.
class TestCommands : public QObject {
    Q_OBJECT

private:
    KestFixture kest;

    // Builds the command without running it. The group is the canvas of the given frame, whether
    // or not the component is a child of it, which lets tests pass a stray component or one that
    // belongs to another group.
    std::shared_ptr<ComponentCommand> structural(const QString &type, const std::shared_ptr<Component> &component,
                                                 int frame = 0, bool link = true)
    {
        auto command = std::make_shared<ComponentCommand>();
        command->setType(type);
        command->setComponent(component);
        command->setGroup(kest.canvasOf(frame));
        command->setStory(kest.story);
        command->setFrameNumber(frame);
        command->setLink(link);
        return command;
    }
    // The old value is read here, not at execute, so the command must be built before the property
    // changes. The id must exist in that frame, because the result of the lookup is used directly.
    std::shared_ptr<PropertyCommand> property(const QString &id, const QString &name, const Value &value,
                                              bool link = true, int frame = 0)
    {
        auto command = std::make_shared<PropertyCommand>();
        command->setComponent(kest.find(frame, {id}));
        command->setName(name);
        command->setValue(value);
        command->setOldValue(kest.find(frame, {id})->getProperty(name));
        command->setStory(kest.story);
        command->setFrameNumber(frame);
        command->setLink(link);
        return command;
    }
    // Reuses the canvas's own child objects, so just their order changes. The ids should name all
    // the children, as one left out would be missing from the new list.
    void reorder(int frame, const QStringList &ids)
    {
        auto canvas = kest.canvasOf(frame);
        std::vector<std::shared_ptr<Component>> children;
        for (const QString &id : ids)
            children.push_back(canvas->getChildComponent(id));
        canvas->setChildComponents(children);
    }

private Q_SLOTS:
    void init()
    {
        KestFixture::setUpManagers();
        kest.build();
    }
    void cleanup()
    {
        // Replacing the fixture lets go of the old story while the managers still exist; they are
        // destroyed only afterwards.
        kest = KestFixture();
        Manager::destroyAll();
    }

    void linkedAddReachesLaterFramesAndUndoTakesItOut()
    {
        auto added = KestFixture::box(QStringLiteral("d"), 300, 300);
        auto command = structural(ComponentCommand::ADD, added);
        command->execute();
        for (int f = 0; f < 3; ++f) {
            QCOMPARE(kest.childIds(f), QStringList({"a", "b", "c", "d"}));
            QCOMPARE(kest.number(f, {"d"}, "left"), 300.0);
        }
        // The frame of the command holds the very object handed in, with that canvas as its
        // parent, while a later frame holds a separate object.
        QVERIFY(kest.find(1, {"d"}) != added);
        QCOMPARE(kest.find(0, {"d"}), added);
        QCOMPARE(added->parent(), kest.canvasOf(0));
        command->undo();
        for (int f = 0; f < 3; ++f)
            QCOMPARE(kest.childIds(f), QStringList({"a", "b", "c"}));
        command->execute();
        QCOMPARE(kest.childIds(2), QStringList({"a", "b", "c", "d"}));
    }

    // Linking reaches forward only: from index 2 there is no later frame, and the two earlier ones
    // stay as they were.
    void linkedCommandOfTheLastFrameReachesNoOther()
    {
        auto command = structural(ComponentCommand::ADD, KestFixture::box("d", 1, 1), 2);
        command->execute();
        QCOMPARE(kest.childIds(0), QStringList({"a", "b", "c"}));
        QCOMPARE(kest.childIds(1), QStringList({"a", "b", "c"}));
        QCOMPARE(kest.childIds(2), QStringList({"a", "b", "c", "d"}));
    }

    void linkedAddLeavesAFrameThatHoldsTheIdAlone()
    {
        // Frame 2 already has its own d (an unlinked edit made it there).
        kest.canvasOf(1)->addChildComponent(KestFixture::box("d", 7, 7));
        // The pointer is kept so that the checks can tell this d from an equal one put in its
        // place.
        auto own = kest.find(1, {"d"});
        auto command = structural(ComponentCommand::ADD, KestFixture::box("d", 300, 300));
        command->execute();
        QCOMPARE(kest.childIds(1), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(kest.find(1, {"d"}), own);
        QCOMPARE(kest.childIds(2), QStringList({"a", "b", "c", "d"}));
        // Undo takes out just what the command put in: the copy in index 2 goes, while the d that
        // index 1 had beforehand stays.
        command->undo();
        QCOMPARE(kest.find(1, {"d"}), own);
        QCOMPARE(kest.childIds(2), QStringList({"a", "b", "c"}));
    }

    void unlinkedAddChangesOnlyItsFrame()
    {
        structural(ComponentCommand::ADD, KestFixture::box("d", 1, 1), 0, false)->execute();
        QCOMPARE(kest.childIds(0), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(kest.childIds(1), QStringList({"a", "b", "c"}));
    }

    // Frame 0 starts as a, b, c in each row. laterOrder is the starting order of both later
    // frames, ownAfter the result in frame 0 and laterAfter the result in the later ones.
    void moves_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("laterOrder");
        QTest::addColumn<QStringList>("ownAfter");
        QTest::addColumn<QStringList>("laterAfter");
        const QString front = ComponentCommand::SEND_TO_FRONT;
        const QString back = ComponentCommand::SEND_TO_BACK;
        const QString forward = ComponentCommand::SEND_FORWARD;
        const QString backward = ComponentCommand::SEND_BACKWARD;
        // The front is the end of the child list, as the last child is drawn on top; the back is
        // index 0.
        QTest::newRow("to front") << front << "b" << QStringList{"a", "b", "c"} << QStringList{"a", "c", "b"}
                                  << QStringList{"a", "c", "b"};
        QTest::newRow("to front, later order differs")
            << front << "b" << QStringList{"c", "b", "a"} << QStringList{"a", "c", "b"} << QStringList{"c", "a", "b"};
        QTest::newRow("to back") << back << "c" << QStringList{"b", "c", "a"} << QStringList{"c", "a", "b"}
                                 << QStringList{"c", "b", "a"};
        QTest::newRow("forward") << forward << "a" << QStringList{"a", "b", "c"} << QStringList{"b", "a", "c"}
                                 << QStringList{"b", "a", "c"};
        // In the later frames a is already last, so it has no step forward to take there. The
        // expected c, a, b puts it at index 1, below b's new place, just as in frame 0, where a
        // also ends at index 1.
        QTest::newRow("forward, later order differs")
            << forward << "a" << QStringList{"c", "b", "a"} << QStringList{"b", "a", "c"} << QStringList{"c", "a", "b"};
        // c cannot go further in frame 0, so the later frames stay as they are too, although c is
        // first there and would have room to move.
        QTest::newRow("forward of the last") << forward << "c" << QStringList{"c", "a", "b"}
                                             << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"};
        // The mirror of the forward case: c ends at index 1 in frame 0, and c, b, a becomes b, c,
        // a, although c stood first there and had no step back to take.
        QTest::newRow("backward") << backward << "c" << QStringList{"c", "b", "a"} << QStringList{"a", "c", "b"}
                                  << QStringList{"b", "c", "a"};
        // Again the lack of a move in frame 0 decides: a stays last in the later frames.
        QTest::newRow("backward of the first") << backward << "a" << QStringList{"b", "c", "a"}
                                               << QStringList{"a", "b", "c"} << QStringList{"b", "c", "a"};
    }
    void moves()
    {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QStringList, laterOrder);
        QFETCH(QStringList, ownAfter);
        QFETCH(QStringList, laterAfter);
        reorder(1, laterOrder);
        reorder(2, laterOrder);
        // Taken after the reordering, so that undo has to bring back the differing orders and not
        // the one the fixture built.
        const QStringList before = kest.storedForms();
        auto command = structural(type, kest.find(0, {id}));
        command->execute();
        QCOMPARE(kest.childIds(0), ownAfter);
        QCOMPARE(kest.childIds(1), laterAfter);
        QCOMPARE(kest.childIds(2), laterAfter);
        command->undo();
        // Holds for the rows without a move as well: their undo must not shift anything either.
        QCOMPARE(kest.storedForms(), before);
        command->execute();
        QCOMPARE(kest.childIds(1), laterAfter);
        command->undo();
        QCOMPARE(kest.storedForms(), before);
    }

    // The undo is checked too: a move that found nothing to move must not put the stray into a
    // canvas.
    void moveOfAComponentThatIsNoChildChangesNothing()
    {
        const QStringList before = kest.storedForms();
        auto command = structural(ComponentCommand::SEND_TO_FRONT, KestFixture::box("stray", 0, 0));
        command->execute();
        QCOMPARE(kest.storedForms(), before);
        command->undo();
        QCOMPARE(kest.storedForms(), before);
    }

    void linkedRemoveAndUndoRestoreEveryFrameExactly()
    {
        // Frame 3 never had b; frames 2 and 3 hold their own positions.
        kest.canvasOf(2)->removeChildComponent(kest.find(2, {"b"}));
        reorder(1, {"b", "c", "a"});
        const QStringList before = kest.storedForms();
        // Undo must bring back this very object, not a fresh copy of frame 0's b, whose position
        // may differ.
        auto laterB = kest.find(1, {"b"});
        auto command = structural(ComponentCommand::REMOVE, kest.find(0, {"b"}));
        command->execute();
        QCOMPARE(kest.childIds(0), QStringList({"a", "c"}));
        QCOMPARE(kest.childIds(1), QStringList({"c", "a"}));
        QCOMPARE(kest.childIds(2), QStringList({"a", "c"}));
        // b goes back to index 1 in frame 0 and to index 0 in the next frame, where the order was
        // b, c, a. The last frame gets none, because none was taken from it.
        command->undo();
        QCOMPARE(kest.storedForms(), before);
        QCOMPARE(kest.find(1, {"b"}), laterB);
        QCOMPARE(kest.number(1, {"b"}, "left"), 60.0);
        // Redo and undo again come back to the same.
        command->execute();
        command->undo();
        QCOMPARE(kest.storedForms(), before);
    }

    // Without a successful removal there is nothing to give back, so undo must not insert the
    // stray.
    void removeOfAComponentThatIsNoChildChangesNothing()
    {
        const QStringList before = kest.storedForms();
        auto command = structural(ComponentCommand::REMOVE, KestFixture::box("stray", 0, 0), 0, false);
        command->execute();
        command->undo();
        QCOMPARE(kest.storedForms(), before);
    }

    // Both kinds of command are linked here, and the stored forms cover all frames, so a change in
    // a later frame would show as well.
    void unknownTypeDoesNothing()
    {
        const QStringList before = kest.storedForms();
        auto command = structural(QStringLiteral("ComponentSpin"), kest.find(0, {"a"}));
        command->execute();
        command->undo();
        auto set = property("a", "left", 5);
        set->setType(QStringLiteral("SetSomething"));
        set->execute();
        QCOMPARE(kest.storedForms(), before);
    }

    void linkedPropertyAndItsUndoInEveryFrame()
    {
        // Frames 2 and 3 hold 10 and 20.
        auto command = property("a", "left", 120);
        // Only the old value of frame 0 is handed over. The 10 and 20 of the later frames have to
        // be gathered by the command itself, or undo would write 0 everywhere.
        command->setOldValue(0);
        command->execute();
        for (int f = 0; f < 3; ++f)
            QCOMPARE(kest.number(f, {"a"}, "left"), 120.0);
        command->undo();
        QCOMPARE(kest.number(0, {"a"}, "left"), 0.0);
        QCOMPARE(kest.number(1, {"a"}, "left"), 10.0);
        QCOMPARE(kest.number(2, {"a"}, "left"), 20.0);
        command->execute();
        command->undo();
        QCOMPARE(kest.number(1, {"a"}, "left"), 10.0);
        QCOMPARE(kest.number(2, {"a"}, "left"), 20.0);
    }

    void undoGivesLaterFramesTheirStoredEntryBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("number kept as text") << QStringLiteral("45");
        // Written as a number it would read 45: only the text keeps the zero.
        QTest::newRow("text with a leading zero") << QStringLiteral("045");
    }
    void undoGivesLaterFramesTheirStoredEntryBack()
    {
        // A number kept as text in a later frame comes back as that text.
        QFETCH(QString, stored);
        // Written straight into the properties, so the entry is a string before the command sees
        // it.
        kest.find(1, {"b"})->getProperties().set(QStringLiteral("top"), stored);
        const QStringList before = kest.storedForms();
        auto command = property("b", "top", 7);
        command->execute();
        QCOMPARE(kest.number(1, {"b"}, "top"), 7.0);
        command->undo();
        QCOMPARE(kest.storedForms(), before);
        const Value back = kest.find(1, {"b"})->getProperties().get(QStringLiteral("top"));
        // For the row "45" the text comparison alone would also accept the number 45; the type
        // check is what tells the two apart.
        QVERIFY(back.isString());
        QCOMPARE(back.toString(), stored);
    }

    // The property is absent in all frames beforehand. Undo has to remove the key, since an entry
    // left behind with an empty value would still answer has() and change the stored form.
    void undoTakesAPropertyThatWasNotThereAwayAgain()
    {
        const QStringList before = kest.storedForms();
        auto command = property("a", "shade", QStringLiteral("dark"));
        command->execute();
        QCOMPARE(kest.find(2, {"a"})->getProperty("shade").toString(), QStringLiteral("dark"));
        command->undo();
        QVERIFY(!kest.find(0, {"a"})->getProperties().has("shade"));
        QCOMPARE(kest.storedForms(), before);
    }

    void linkedRedoPutsBackTheSameLaterCopies()
    {
        // A command built later in frame 2 holds frame 2's copy; a redo of the
        // add must give frame 2 that very copy again.
        auto command = structural(ComponentCommand::ADD, KestFixture::box("d", 5, 5));
        command->execute();
        // Compared by pointer after the redo: a new copy with the same id and values would not do.
        auto laterCopy = kest.find(1, {"d"});
        command->undo();
        command->execute();
        QCOMPARE(kest.find(1, {"d"}), laterCopy);
    }

    void undoingAnAddGivesTheChildItsFormerParent()
    {
        // Ungrouping adds a group's child to the Canvas; once undone, the
        // child's path must lead through its group again.
        auto inner = std::make_shared<Group>();
        inner->create();
        inner->setId("g");
        auto child = KestFixture::box("x", 1, 1);
        inner->addChildComponent(child);
        // The child still has its group as parent when the command is built, so the command can
        // learn the former parent before the canvas takes the child over. The group itself is
        // never put into the story; only the parent link is tested.
        auto add = structural(ComponentCommand::ADD, child, 0, false);
        add->execute();
        QCOMPARE(child->parent(), kest.canvasOf(0));
        add->undo();
        QCOMPARE(child->parent(), inner);
    }

    void unlinkedPropertyChangesItsOwnFrameAndDisplay()
    {
        auto a = kest.find(0, {"a"});
        // Drawn before the command runs, so that there is a display object whose x can be read
        // afterwards.
        a->draw();
        auto command = property("a", "left", 33, false);
        command->execute();
        QCOMPARE(kest.number(0, {"a"}, "left"), 33.0);
        QCOMPARE(a->displayObject()->x(), 33.0);
        QCOMPARE(kest.number(1, {"a"}, "left"), 10.0);
        // An unlinked command records no values of later frames, so its undo has nothing to write
        // there.
        QCOMPARE(command->laterValueCount(), 0);
    }

    void laterFrameMissingTheComponentIsLeftAlone()
    {
        kest.canvasOf(2)->removeChildComponent(kest.find(2, {"a"}));
        auto command = property("a", "left", 120);
        command->execute();
        // Two frames follow, but one has no a, so a single value is recorded.
        QCOMPARE(command->laterValueCount(), 1);
        // An a that turns up between execute and undo has no recorded value. Undo must leave its
        // 77 alone while still putting 10 back in the frame it did change.
        kest.canvasOf(2)->addChildComponent(KestFixture::box("a", 77, 0));
        command->undo();
        QCOMPARE(kest.number(2, {"a"}, "left"), 77.0);
        QCOMPARE(kest.number(1, {"a"}, "left"), 10.0);
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
