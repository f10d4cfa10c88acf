/*
 * Checks the small managers around the user interface: Tips, which keeps a marker file for each
 * seen tip, Clipboard, which hands out one shared list, and Alert, which passes its buttons to the
 * installed AlertDialog. Each test starts with new managers and a temporary storage root. Alert is
 * tested twice, against a fake whose buttons are pressed in code and against a real QMessageBox.
 * The last test sends form and list events through a dispatcher.
 */
#include "applib/events/FormEvent.h"
#include "applib/events/MobileListEvent.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Clipboard.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Tips.h"
#include "platform/VirtualClock.h"
#include "platform/dialogs/FakeAlertDialog.h"
#include "platform/widgets/MessageBoxAlertDialog.h"
#include "platform/storage/StorageDirectory.h"

#include <QtTest>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kestro;

// The tests share no state apart from the installed clock, dialog and storage root, which init()
// and cleanup() set up and put back.
class TestTipsClipboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tipSeenAcrossRuns();
    void seenTwiceLeavesOneEmptyFile();
    void removeSeenWhileNeverSeen();
    void clipboardTurnsAround();
    void clipboardEmptyAndClear();
    void clipboardKeepsSharedObjects();
    void alertDefaultsToOneOkButton();
    void alertButtonsRunTheirCallbacks_data();
    void alertButtonsRunTheirCallbacks();
    void messageBoxOpensWithoutBlocking_data();
    void messageBoxOpensWithoutBlocking();
    void frameworkEvents();

private:
    FakeAlertDialog *installFake()
    {
        auto fake = std::make_unique<FakeAlertDialog>();
        // The pointer is taken before the move, which leaves the unique_ptr empty. It stays usable
        // until another dialog is installed, as cleanup() does.
        FakeAlertDialog *raw = fake.get();
        AlertDialog::install(std::move(fake));
        return raw;
    }
    std::unique_ptr<QTemporaryDir> _dir;
};

void TestTipsClipboard::init()
{
    // Managers are singletons that outlive a test, so they are dropped before the new clock and
    // storage root go in.
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    Logger::Instance().setEchoToDebugOutput(false);
    _dir = std::make_unique<QTemporaryDir>();
    StorageDirectory::instance().setRoot(_dir->path());
}

void TestTipsClipboard::cleanup()
{
    // The managers go before the folder they store in is deleted with _dir.
    Manager::destroyAll();
    // Puts the real dialog back, which messageBoxOpensWithoutBlocking() relies on after the tests
    // that installed a fake.
    AlertDialog::install(std::make_unique<MessageBoxAlertDialog>());
    _dir.reset();
}

void TestTipsClipboard::tipSeenAcrossRuns()
{
    QVERIFY(!Tips::Instance().hasSeen("crop_tool"));
    Tips::Instance().seen("crop_tool");
    QVERIFY(Tips::Instance().hasSeen("crop_tool"));
    QVERIFY(!Tips::Instance().hasSeen("kest_add"));
    // A later run: every manager made anew over the same storage.
    Manager::destroyAll();
    // The logger was destroyed with the other managers, so its echo has to be turned off again on
    // the new one.
    Logger::Instance().setEchoToDebugOutput(false);
    QVERIFY(Tips::Instance().hasSeen("crop_tool"));
    Tips::Instance().removeSeen("crop_tool");
    QVERIFY(!Tips::Instance().hasSeen("crop_tool"));
    Manager::destroyAll();
    Logger::Instance().setEchoToDebugOutput(false);
    // The removal has to reach the storage too: with new managers the tip would come back if it
    // had been dropped from memory alone.
    QVERIFY(!Tips::Instance().hasSeen("crop_tool"));
}

void TestTipsClipboard::seenTwiceLeavesOneEmptyFile()
{
    Tips::Instance().seen("editor_tutorial");
    Tips::Instance().seen("editor_tutorial");
    const auto entries = StorageDirectory::instance().list("Tips");
    // Checked first because a failing QCOMPARE leaves the test, so entries[0] is not read from an
    // empty list.
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].name, QStringLiteral("editor_tutorial"));
    // QFileInfo also reports size 0 for a missing file. The listing above is what proves that the
    // file is there.
    QCOMPARE(QFileInfo(_dir->path() + "/Tips/editor_tutorial").size(), 0);
}

void TestTipsClipboard::removeSeenWhileNeverSeen()
{
    // Removing a marker that does not exist must pass quietly and leave the tip unseen.
    Tips::Instance().removeSeen("EditorTips");
    QVERIFY(!Tips::Instance().hasSeen("EditorTips"));
    // A marker id is kept in the Tips folder whatever it says.
    Tips::Instance().seen("../EditorTips");
    QVERIFY(Tips::Instance().hasSeen("../EditorTips"));
    // Taken as a plain path, Tips/../EditorTips would have made this file beside the Tips folder.
    QVERIFY(!QFileInfo::exists(_dir->path() + "/EditorTips"));
}

void TestTipsClipboard::clipboardTurnsAround()
{
    Clipboard &clipboard = Clipboard::Instance();
    clipboard.add("A");
    clipboard.add("B");
    clipboard.add("C");
    // getAll() reverses the kept list in place at each call and returns it, so A,B,C becomes
    // C,B,A. getTop() reads the last entry, which is now A instead of C.
    const Value first = clipboard.getAll();
    QCOMPARE(first.toString(), QStringLiteral("C,B,A"));
    QCOMPARE(clipboard.getTop().toString(), QStringLiteral("A"));
    const Value second = clipboard.getAll();
    QCOMPARE(second.toString(), QStringLiteral("A,B,C"));
    // The kept list itself, not a copy.
    QCOMPARE(second.identity(), first.identity());
    // The second call turned the same list round again, so the value taken earlier changes with
    // it. A caller that needs a fixed order has to make its own copy.
    QCOMPARE(first.toString(), QStringLiteral("A,B,C"));
    QCOMPARE(clipboard.getTop().toString(), QStringLiteral("C"));
}

void TestTipsClipboard::clipboardEmptyAndClear()
{
    Clipboard &clipboard = Clipboard::Instance();
    QVERIFY(clipboard.getTop().isUndefined());
    QCOMPARE(clipboard.getAll().size(), 0);
    clipboard.add("A");
    const Value before = clipboard.getAll();
    // Because getAll() hands out the kept list itself, clear() has to let go of that list and
    // start another. Emptying it in place would also empty the value held in before.
    clipboard.clear();
    QVERIFY(clipboard.getTop().isUndefined());
    QCOMPARE(clipboard.getAll().size(), 0);
    // A list handed out earlier keeps its objects.
    QCOMPARE(before.toString(), QStringLiteral("A"));
}

void TestTipsClipboard::clipboardKeepsSharedObjects()
{
    auto object = std::make_shared<ValueObject>();
    Clipboard::Instance().add(Value(object));
    QCOMPARE(Clipboard::Instance().getTop().object(), object);
    // The weak pointer adds no share of its own, so it shows when the last owner lets go.
    std::weak_ptr<ValueObject> watch = object;
    // With the test's share gone, the clipboard's is the last one, and clear() must free the
    // object.
    object.reset();
    QVERIFY(!watch.expired()); // the clipboard holds its share
    Clipboard::Instance().clear();
    QVERIFY(watch.expired());
}

void TestTipsClipboard::alertDefaultsToOneOkButton()
{
    FakeAlertDialog *fake = installFake();
    Alert::Instance().show("Title", "Message");
    QCOMPARE(fake->shown().size(), size_t(1));
    const auto &shown = fake->shown()[0];
    QCOMPARE(shown.title, QStringLiteral("Title"));
    QCOMPARE(shown.message, QStringLiteral("Message"));
    QCOMPARE(shown.firstLabel, QStringLiteral("OK"));
    QVERIFY(shown.secondLabel.isEmpty());
    // The press counts as answered even though there is no callback.
    QVERIFY(fake->press(1)); // no callback: nothing to run, nothing breaks
    QVERIFY(!fake->press(2));
    // A null label gets the same default as a label left out.
    Alert::Instance().show("T", "M", QString());
    QCOMPARE(fake->shown()[1].firstLabel, QStringLiteral("OK"));
}

void TestTipsClipboard::alertButtonsRunTheirCallbacks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("ran");
    QTest::newRow("first") << 1 << "first";
    QTest::newRow("second") << 2 << "second";
}

void TestTipsClipboard::alertButtonsRunTheirCallbacks()
{
    QFETCH(int, button);
    QFETCH(QString, ran);
    FakeAlertDialog *fake = installFake();
    QStringList calls;
    // Starts at -1 so that a 0 afterwards proves a callback ran and was given an empty argument
    // list.
    int argCount = -1;
    // The callbacks hold references to locals of this test, so a press has to come before it
    // returns.
    Alert::Instance().show("Sign out", "Are you sure?", "Yes", Value::callback([&](const ValueList &args) {
                               calls << "first";
                               argCount = int(args.size());
                           }),
                           "No", Value::callback([&](const ValueList &args) {
                               calls << "second";
                               argCount = int(args.size());
                           }));
    // Nothing runs until a button is pressed.
    QVERIFY(calls.isEmpty());
    QCOMPARE(fake->shown()[0].secondLabel, QStringLiteral("No"));
    QVERIFY(fake->press(button));
    QCOMPARE(calls, QStringList{ran});
    QCOMPARE(argCount, 0);
    // The second press must also leave calls as it was compared above: a callback that ran twice
    // would act twice on one answer.
    QVERIFY(!fake->press(button)); // a dialog answers once
}

void TestTipsClipboard::messageBoxOpensWithoutBlocking_data()
{
    QTest::addColumn<QString>("secondLabel");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("ran");
    // This row still passes a second callback. The empty label alone decides that there is one
    // button, and the callback is never reached.
    QTest::newRow("one button") << "" << "Fine" << "first";
    QTest::newRow("first of two") << "Cancel" << "Fine" << "first";
    QTest::newRow("second of two") << "Cancel" << "Cancel" << "second";
}

void TestTipsClipboard::messageBoxOpensWithoutBlocking()
{
    QFETCH(QString, secondLabel);
    QFETCH(QString, pressed);
    QFETCH(QString, ran);
    QStringList calls;
    Alert::Instance().show("Title", "Message", "Fine", Value::callback([&](const ValueList &) { calls << "first"; }), secondLabel,
                           Value::callback([&](const ValueList &) { calls << "second"; }));
    // show() has returned: the box is up, waiting, and nothing ran yet.
    QMessageBox *box = nullptr;
    // The box is not handed back by show(), so it is looked up among the top-level widgets. The
    // visibility test passes over a closed box from an earlier row that may still await deletion.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
            box = b;
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Title"));
    // The title also in the box, over the message (no window frame may show it).
    QCOMPARE(box->text(), QStringLiteral("Title"));
    QCOMPARE(box->informativeText(), QStringLiteral("Message"));
    QCOMPARE(box->buttons().size(), secondLabel.isEmpty() ? 1 : 2);
    QVERIFY(calls.isEmpty());
    QPushButton *target = nullptr;
    // Buttons are matched by their text, since the order in which a QMessageBox lists them depends
    // on the platform.
    for (QAbstractButton *b : box->buttons())
        if (b->text() == pressed)
            target = qobject_cast<QPushButton *>(b);
    QVERIFY(target);
    // A QPointer turns null when its object is deleted, so it can be asked about the box after the
    // click, where the raw pointer could dangle.
    QPointer<QMessageBox> guard(box);
    target->click();
    QCOMPARE(calls, QStringList{ran});
    // QTRY_VERIFY keeps the event loop running while it waits, which a deferred deletion needs to
    // take place.
    QTRY_VERIFY(guard.isNull()); // closed and released
}

void TestTipsClipboard::frameworkEvents()
{
    // The fields travel with the event to a listener of its type.
    EventDispatcher form;
    // Starts as the opposite of the event's default false, so the check after the dispatch fails
    // if the listener was not called.
    bool status = true;
    Value chosen;
    form.addEventListener(FormEvent::CLOSED, [&](Event &e) {
        status = e.as<FormEvent>()->status;
        chosen = e.as<FormEvent>()->value;
    });
    FormEvent closed(FormEvent::CLOSED);
    QVERIFY(!closed.bubbles() && !closed.cancelable());
    QVERIFY(!closed.status); // a close is a cancel unless the sender says otherwise
    QVERIFY(closed.value.isUndefined() && closed.selection.isUndefined());
    closed.value = "edited";
    form.dispatchEvent(closed);
    QVERIFY(!status);
    QCOMPARE(chosen.toString(), QStringLiteral("edited"));

    EventDispatcher list;
    // Both start at -1, a value the event does not carry, so an untouched variable cannot pass for
    // a delivered one.
    int oldIndex = -1, newIndex = -1;
    list.addEventListener(MobileListEvent::CHANGE_INDEX, [&](Event &e) {
        oldIndex = e.as<MobileListEvent>()->oldIndex;
        newIndex = e.as<MobileListEvent>()->newIndex;
    });
    MobileListEvent change(MobileListEvent::CHANGE_INDEX);
    change.oldIndex = 2;
    change.newIndex = 3;
    list.dispatchEvent(change);
    QCOMPARE(oldIndex, 2);
    QCOMPARE(newIndex, 3);
}

QTEST_MAIN(TestTipsClipboard)
#include "tst_tipsclipboard.moc"
