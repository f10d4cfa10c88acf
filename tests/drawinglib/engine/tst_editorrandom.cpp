/*
 * Drives the editor with a seeded stream of random edits and checks that its history can be walked
 * fully back and fully forward. step() picks one operation, takes its targets through the any...()
 * helpers, and records its name in lastOperation for failure messages. Every choice comes from the
 * one generator, so adding, dropping or reordering a draw changes what a given seed replays. The
 * test compares the stored forms of all five frames at three points: before the first step, after
 * the last one, and again after the undo and redo runs.
 */
#include "KestFixture.h"

#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"

#include <QtTest>

#include <QRandomGenerator>

using namespace kestro;

// Thousands of random edits over a five-frame kest whose frames differ, with
// Link switched at random, undone and redone at random on the way. Undoing
// everything must give back every frame's stored form exactly, and redoing
// everything the end state. A failure names the seed; KESTRO_EDIT_SEED
// replays it (and then prints the frames that differ), KESTRO_EDIT_STEPS
// shortens the run to find the first step that breaks.
class TestEditorRandom : public QObject {
    Q_OBJECT

private:
    KestFixture kest;
    QRandomGenerator random;
    QString lastOperation;

    // Gives 0 to n - 1, and 0 without drawing a number when n is 0 or less. A caller that uses the
    // result as an index must rule out an empty list first, as the helpers below do.
    int below(int n) { return n > 0 ? int(random.bounded(n)) : 0; }
    // Ranges from -50 to 549.95 in steps of 0.05, so places with fractions and places left of or
    // above the origin both occur.
    double coordinate() { return below(12000) / 20.0 - 50; }

    // Returns whichever group is being edited. step() never calls editGroup(), so groups are
    // changed from outside and not entered.
    std::shared_ptr<Group> canvas() { return kest.editor->currentGroup(); }

    // Every component under the Canvas, groups and their children alike.
    void collect(const std::shared_ptr<Group> &group, std::vector<std::shared_ptr<Component>> &out)
    {
        for (const auto &child : group->getChildComponents()) {
            out.push_back(child);
            if (auto inner = std::dynamic_pointer_cast<Group>(child))
                collect(inner, out);
        }
    }
    std::shared_ptr<Component> anyComponent()
    {
        std::vector<std::shared_ptr<Component>> all;
        collect(canvas(), all);
        return all.empty() ? nullptr : all[size_t(below(int(all.size())))];
    }
    // Picks among direct children only, for the operations that work within one parent: grouping,
    // copying and layer order. anyComponent() also reaches into nested groups. Both return null
    // when there is nothing to pick, and the step then makes no edit.
    std::shared_ptr<Component> anyChild()
    {
        auto group = canvas();
        return group->numChildren() ? group->getChildComponentAtIndex(below(group->numChildren())) : nullptr;
    }
    std::shared_ptr<Group> anyChildGroup()
    {
        std::vector<std::shared_ptr<Group>> groups;
        for (const auto &child : canvas()->getChildComponents())
            if (auto group = std::dynamic_pointer_cast<Group>(child))
                groups.push_back(group);
        return groups.empty() ? nullptr : groups[size_t(below(int(groups.size())))];
    }

    void step()
    {
        EditorController &editor = *kest.editor;
        // Link is drawn anew before every operation, so neighbouring history entries can differ in
        // how far they reached into other frames, and each has to be undone by its own reach.
        editor.setLink(random.bounded(2) == 0);
        switch (below(13)) {
        case 0: {
            lastOperation = "add";
            auto made = KestFixture::box(QString(), coordinate(), coordinate(), 5 + below(100), 5 + below(100));
            made->create();
            // These draws replace the place and size given to box() above, so the values set after
            // create() are the ones added.
            made->setProperty("left", coordinate());
            made->setProperty("top", coordinate());
            made->setProperty("width", 5 + below(100));
            made->setProperty("height", 5 + below(100));
            made->setProperty("angle", 0);
            editor.addCommand(editor.componentCommand(ComponentCommand::ADD, made, canvas()));
            break;
        }
        case 1:
            lastOperation = "remove";
            if (auto c = anyComponent())
                editor.removeComponent(c);
            break;
        case 2:
        case 3: {
            lastOperation = "move";
            if (auto c = anyComponent())
                editor.addCommand(
                    {editor.propertyCommand(c, "top", coordinate(), c->getProperties().get("top")),
                     editor.propertyCommand(c, "left", coordinate(), c->getProperties().get("left"))});
            break;
        }
        case 4: {
            lastOperation = "property";
            auto c = anyComponent();
            if (!c)
                break;
            static const QStringList names{"color", "alpha", "angle", "width", "height"};
            // Groups draw from the first three names only, so their width and height are not set
            // here. Keep those two at the end of the list.
            const QString name = names[below(std::dynamic_pointer_cast<Group>(c) ? 3 : 5)];
            // Colours are padded to six hex digits, so 255 becomes 0x0000ff. All other properties
            // share one range, 0 to 359.9 in tenths.
            Value value = name == "color" ? Value(QStringLiteral("0x%1").arg(below(0xFFFFFF), 6, 16, QLatin1Char('0')))
                                          : Value(below(3600) / 10.0);
            editor.addCommand(editor.propertyCommand(c, name, value, c->getProperties().get(name)));
            break;
        }
        case 5: {
            lastOperation = "group";
            std::vector<std::shared_ptr<Component>> picked;
            // n is drawn once, before the loop. A child picked twice is skipped, so a group may
            // get fewer than n members but never the same one twice.
            for (int i = 0, n = 1 + below(3); i < n; ++i)
                if (auto c = anyChild(); c && std::find(picked.begin(), picked.end(), c) == picked.end())
                    picked.push_back(c);
            if (!picked.empty())
                editor.createGroup(picked);
            break;
        }
        case 6:
            lastOperation = "ungroup";
            if (auto g = anyChildGroup())
                editor.ungroup(g);
            break;
        case 7:
            lastOperation = "clear";
            if (auto g = anyChildGroup())
                editor.clearGroup(g);
            break;
        case 8: {
            lastOperation = "paste";
            std::vector<std::shared_ptr<Component>> picked;
            // Unlike in grouping, one child may be picked twice here. Its copies must still come
            // out under different ids, which the check after each step covers.
            for (int i = 0, n = 1 + below(2); i < n; ++i)
                if (auto c = anyChild())
                    picked.push_back(c);
            editor.copy(picked);
            editor.paste();
            break;
        }
        case 9: {
            lastOperation = "layer order";
            auto c = anyChild();
            if (!c)
                break;
            switch (below(4)) {
            case 0: editor.sendToFront(c); break;
            case 1: editor.sendToBack(c); break;
            case 2: editor.sendForward(c); break;
            default: editor.sendBackward(c); break;
            }
            break;
        }
        case 10:
            lastOperation = "undo";
            // With the return to the entry's frame and group at times.
            editor.undo(random.bounded(2) == 0);
            break;
        case 11:
            lastOperation = "redo";
            editor.redo(random.bounded(2) == 0);
            break;
        default:
            lastOperation = "frame";
            editor.editFrameNumber(below(kest.story->numFrames()));
            break;
        }
    }

private Q_SLOTS:
    void init() { KestFixture::setUpManagers(); }
    void cleanup()
    {
        kest = KestFixture();
        Manager::destroyAll();
    }

    void undoingEverythingGivesEveryFrameBack()
    {
        const QByteArray given = qgetenv("KESTRO_EDIT_SEED");
        // An unset or empty variable means a fresh seed. Text that is not a number reads as 0,
        // which is a valid seed too.
        const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
        random.seed(seed);
        kest.build(5, {"a", "b", "c", "d", "e", "f"});
        // Frames also differ in order and membership.
        kest.canvasOf(2)->removeChildComponentByIndex(4);
        std::vector<std::shared_ptr<Component>> turned = kest.canvasOf(3)->getChildComponents();
        std::reverse(turned.begin(), turned.end());
        kest.canvasOf(3)->setChildComponents(turned);
        for (int f = 0; f < 5; ++f)
            for (const auto &c : kest.canvasOf(f)->getChildComponents())
                c->setProperty("angle", 0);
        const QStringList start = kest.storedForms();

        const QByteArray givenSteps = qgetenv("KESTRO_EDIT_STEPS");
        const int steps = givenSteps.isEmpty() ? 3000 : givenSteps.toInt();
        for (int i = 0; i < steps; ++i) {
            step();
            // No frame may ever hold two components of one id.
            for (int f = 0; f < 5; ++f) {
                // Checked after every step, and over nested groups too, so a doubled id is
                // reported at the step that caused it and not thousands of edits later in the undo
                // run.
                std::vector<std::shared_ptr<Component>> all;
                collect(kest.canvasOf(f), all);
                QSet<QString> seen;
                for (const auto &c : all) {
                    QVERIFY2(!seen.contains(c->id()),
                             qPrintable(QStringLiteral("seed %1, step %2 (%3): frame %4 holds %5 twice")
                                            .arg(seed).arg(i).arg(lastOperation).arg(f + 1).arg(c->id())));
                    seen.insert(c->id());
                }
            }
            // A check that fails inside a called helper returns from that helper only. This ends
            // the run there and names the step.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(i).arg(lastOperation)));
        }
        // Steps that ended in an undo can leave entries waiting here. They lie beyond the state
        // stored in end, and the redo run below would go past it if they stayed.
        kest.editor->redoStack().clear();
        const QStringList end = kest.storedForms();
        const size_t entries = kest.editor->executionStack().size();
        // Ends only because each undo takes one entry off the stack. Reaching start also needs the
        // history to hold every entry since the first step; a limit on its length would stop the
        // walk short.
        while (!kest.editor->executionStack().empty())
            kest.editor->undo(false);
        const QStringList undone = kest.storedForms();
        // Printing has a loop of its own because the check below returns at the first frame that
        // differs. This way a replayed seed shows all of them.
        for (int f = 0; f < 5; ++f)
            if (undone[f] != start[f] && qEnvironmentVariableIsSet("KESTRO_EDIT_SEED"))
                qDebug().noquote() << "got:" << undone[f] << "\nexpected:" << start[f];
        for (int f = 0; f < 5; ++f)
            QVERIFY2(undone[f] == start[f], qPrintable(QStringLiteral("seed %1: frame %2 after undoing %3 entries")
                                                            .arg(seed).arg(f + 1).arg(entries)));
        // No new command may be added between the two runs, since redo has to start from exactly
        // the entries that the undo run left.
        while (!kest.editor->redoStack().empty())
            kest.editor->redo(false);
        const QStringList redone = kest.storedForms();
        for (int f = 0; f < 5; ++f)
            if (redone[f] != end[f] && qEnvironmentVariableIsSet("KESTRO_EDIT_SEED"))
                qDebug().noquote() << "got:" << redone[f] << "\nexpected:" << end[f];
        for (int f = 0; f < 5; ++f)
            QVERIFY2(redone[f] == end[f],
                     qPrintable(QStringLiteral("seed %1: frame %2 after redoing everything").arg(seed).arg(f + 1)));
    }
};

QTEST_MAIN(TestEditorRandom)
#include "tst_editorrandom.moc"
