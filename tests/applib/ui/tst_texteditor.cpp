/*
 * Runs the text editor modal against a fake text field and a clock the tests advance by hand, so
 * that delays are checked to the millisecond. A test opens the form on the fixture's root view,
 * lets the field appear, types through the fake and reads the form's labels, positions and close
 * reports. For the uniqueness check, a test operation keeps the callbacks it is given until the
 * test answers them, which lets answers come late, twice or out of order. The fixture is renewed
 * for each test, while the test object and its two lists live through the whole run.
 */
#include "UiFixture.h"

#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/KeyboardHeightSource.h"
#include "applib/application/views/forms/TextEditorForm.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Service.h"
#include "platform/display/TextField.h"
#include "platform/textentry/FakeTextInput.h"
#include "support/ReferenceImages.h"

using namespace kestro;

namespace {

// The keyboard as a test wants it; counts how often it was asked.
class FakeKeyboardHeight : public KeyboardHeightSource {
public:
    // Const in the interface, so the count it keeps has to be mutable. Tests change height between
    // two calls to play a keyboard that opens late.
    int keyboardHeight() const override
    {
        ++asked;
        return height;
    }
    int height = 0;
    mutable int asked = 0;
};

struct Closed {
    QString value;
    bool status;
};

} // namespace

class TestTextEditor : public QObject {
    Q_OBJECT
    UiFixture f;
    // The uniqueness operation's calls: (name, text) and the callback to answer.
    QList<QPair<QString, QString>> _asked;
    // Runs parallel to _asked: call n has its arguments at index n there and its callback at index
    // n here.
    QList<Value> _callbacks;

    // Must run before a test opens a form with the check on. Both lists are emptied because QtTest
    // runs all test functions on one object, and entries of an earlier test would shift the
    // indexes that answer() takes.
    void registerCheck()
    {
        _asked.clear();
        _callbacks.clear();
        Service::Instance().addService(QStringLiteral("isNameTaken"), Value::function([this](const ValueList &args) {
                                           _asked << qMakePair(args.at(0).toString(), args.at(1).toString());
                                           _callbacks << args.at(2);
                                           return Value();
                                       }));
    }
    // A status of true means the text is taken, the opposite sense of the form's own status(),
    // where true means accepted. The callback stays in the list, so one call can be answered
    // again, as lateAnswersAfterClose() does.
    void answer(int call, bool taken)
    {
        _callbacks.at(call).call({Value::record({{QStringLiteral("status"), taken}})});
    }

    // Name, editability and check are set before addModal(), because putting a view on the display
    // is what builds it. The name is what the uniqueness operation gets as its first argument. The
    // listener holds only a pointer to closes, so that list must live for as long as the form can
    // still close.
    std::shared_ptr<TextEditorForm> open(const QString &text, quint32 max = TextEditorForm::NO_LIMIT,
                                         QList<Closed> *closes = nullptr, bool unique = false, bool editable = true)
    {
        auto form = std::make_shared<TextEditorForm>(f.app.get(), text, QStringLiteral("Name"), QStringLiteral("back"),
                                                     QStringLiteral("Go"), max);
        form->setName(QStringLiteral("title"));
        form->setEditable(editable);
        if (unique)
            form->setUniqueServiceMethod(QStringLiteral("isNameTaken"));
        if (closes)
            form->addEventListener(FormEvent::CLOSED, [closes](Event &e) {
                auto &c = static_cast<FormEvent &>(e);
                closes->append({c.value.toString(), c.status});
            });
        f.root->addModal(form);
        return form;
    }
    static FakeTextInput *field(const TextEditorForm &form) { return dynamic_cast<FakeTextInput *>(form.textArea()); }
    void tapOn(DisplayObject *object)
    {
        // With a null target the bounds are used as stage coordinates, read at the moment of the
        // tap, so a form that has moved is hit where it now stands.
        const QRectF r = object->getBounds(nullptr);
        f.tap(r.center());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup()
    {
        f.tearDown();
        // Also runs after a failed test, so the phone that keyboardPlacement() poses as does not
        // carry over into the next one.
        DeviceInfo::install(nullptr);
    }

    // The field shows and takes the focus 300 ms after the form is made.
    void fieldSetUp()
    {
        auto form = open(QStringLiteral("Sunset"));
        FakeTextInput *input = field(*form);
        QVERIFY(input);
        QVERIFY(input->multiline());
        QCOMPARE(input->text(), QStringLiteral("Sunset"));
        QVERIFY(!input->visible());
        QCOMPARE(input->fontSize(), 48);
        QCOMPARE(input->color(), 0xFFFFFFu);
        QVERIFY(input->autoCapitalize() && input->autoCorrect());
        QCOMPARE(input->maxChars(), 0);
        // Positions are worked out from the form's own bar height. With a bar of 76, for example,
        // the field would run from 76 + 40 = 116 over 1042 units to 1158, which is 1314 - 80 - 76,
        // the y expected of the tip container.
        const int header = form->barHeight;
        // It ends where the bar starts: the native field would take the taps on Go.
        QCOMPARE(input->viewPort(), QRect(10, header + 40, 730, 1314 - header - 80 - header - 40));
        QVERIFY(!QRectF(input->viewPort()).intersects(form->goButton()->getRect(nullptr)));
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS - 1);
        QVERIFY(!input->visible());
        f.clock->advance(1);
        QVERIFY(input->visible());
        QVERIFY(input->hasFocus());
        QCOMPARE(form->tipLabel()->text(), QStringLiteral("Tap to edit"));
        QCOMPARE(form->tipContainer()->y(), 1314 - 80.0 - header);
        QVERIFY(!form->maxTextLabel());
        QCOMPARE(form->goButton()->label, QStringLiteral("Go"));
    }

    // Go trims the text and reports true, edited or not; the line break in the second row goes
    // with the spaces. Close reports the typed text too, so only the status tells a listener that
    // the edit was given up.
    void closedByGoOrClose_data()
    {
        QTest::addColumn<bool>("byGo");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("status");
        QTest::newRow("Go, no edits") << true << QString() << QStringLiteral("My kest") << true;
        QTest::newRow("Go, edited") << true << QStringLiteral("  A new name \n") << QStringLiteral("A new name") << true;
        QTest::newRow("Close") << false << QStringLiteral("Changed") << QStringLiteral("Changed") << false;
    }
    void closedByGoOrClose()
    {
        QFETCH(bool, byGo);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QFETCH(bool, status);
        QList<Closed> closes;
        auto form = open(QStringLiteral("  My kest "), TextEditorForm::NO_LIMIT, &closes);
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        if (!typed.isEmpty())
            field(*form)->simulateTyping(typed);
        tapOn(byGo ? static_cast<DisplayObject *>(form->goButton()) : form->closeButton());
        // The clock does not move between the tap and these checks: the report, the hiding and the
        // loss of focus all happen within the tap.
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().value, value);
        QCOMPARE(closes.first().status, status);
        QVERIFY(!field(*form)->visible());
        QVERIFY(!field(*form)->hasFocus());
        // Whatever else comes, there is one report.
        tapOn(form->closeButton());
        f.key(Qt::Key_Escape);
        form->close();
        f.clock->advance(1000);
        QCOMPARE(closes.size(), 1);
        QVERIFY(!form->parent());
        QVERIFY(field(*form)->disposed());
    }

    // The counter shows what is left once the keyboard opened, and a paste is cut to the limit.
    void characterLimit()
    {
        auto form = open(QStringLiteral("abc"), 10);
        FakeTextInput *input = field(*form);
        QCOMPARE(input->maxChars(), 10);
        // Ten allowed, less the three letters of abc. The label exists from the start but stays
        // hidden until the field shows.
        QCOMPARE(form->maxTextLabel()->text(), QStringLiteral("Characters left: 7"));
        QVERIFY(!form->maxTextLabel()->visible());
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        QVERIFY(form->maxTextLabel()->visible());
        QCOMPARE(form->maxTextLabel()->x(), 25.0);
        input->simulateTyping(QStringLiteral("abcd"));
        QCOMPARE(form->maxTextLabel()->text(), QStringLiteral("Characters left: 6"));
        // 26 letters against a limit of 10: the first ten stay, so the counter ends at 0 and not
        // at 10 - 26 = -16.
        input->simulateTyping(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        QCOMPARE(input->text(), QStringLiteral("abcdefghij"));
        QCOMPARE(form->maxTextLabel()->text(), QStringLiteral("Characters left: 0"));
    }

    // A form that can't be edited has no Go button and takes the length of its text as the field's
    // limit, here 5, although NO_LIMIT was passed.
    void readOnly()
    {
        QList<Closed> closes;
        auto form = open(QStringLiteral("Fixed"), TextEditorForm::NO_LIMIT, &closes, false, false);
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        QVERIFY(!form->goButton());
        field(*form)->simulateTyping(QStringLiteral("Fixed and more"));
        QCOMPARE(field(*form)->text(), QStringLiteral("Fixed"));
        QCOMPARE(field(*form)->maxChars(), 5);
        tapOn(form->closeButton());
        QCOMPARE(closes.first().value, QStringLiteral("Fixed"));
    }

    // One check a second after the last key; none for a change of letter case only.
    void uniquenessCheck()
    {
        registerCheck();
        QList<Closed> closes;
        auto form = open(QStringLiteral("Sunset"), TextEditorForm::NO_LIMIT, &closes, true);
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        QVERIFY(form->statusLabel());
        QVERIFY(!form->statusLabel()->visible());
        FakeTextInput *input = field(*form);
        // Differs from Sunset only in case and a trailing space, and neither counts in the
        // comparison, so even two seconds start no check.
        input->simulateTyping(QStringLiteral("SUNSET "));
        f.clock->advance(2000);
        QVERIFY(_asked.isEmpty());
        // The next edit comes 500 ms later and starts the wait anew: 1499 ms after this one
        // nothing has been asked, and one more millisecond sends a single check with the trimmed
        // text.
        input->simulateTyping(QStringLiteral("Sunrise"));
        f.clock->advance(500);
        input->simulateTyping(QStringLiteral(" Sunrise 2 "));
        f.clock->advance(999);
        QVERIFY(_asked.isEmpty());
        f.clock->advance(1);
        QCOMPARE(_asked, (QList<QPair<QString, QString>>{qMakePair(QStringLiteral("title"), QStringLiteral("Sunrise 2"))}));
        answer(0, true);
        QVERIFY(form->statusLabel()->visible());
        QCOMPARE(form->statusLabel()->text(), QStringLiteral("Already taken"));
        QVERIFY(!form->tipLabel()->visible());
        // Back to the first text but for its case: nothing is asked and the mark stays as it was.
        input->simulateTyping(QStringLiteral("sunset"));
        f.clock->advance(1000);
        QCOMPARE(_asked.size(), 1);
        QVERIFY(form->statusLabel()->visible());
        input->simulateTyping(QStringLiteral("Taken"));
        f.clock->advance(1000);
        answer(1, true);
        // Go still closes, and says the text was not accepted.
        tapOn(form->goButton());
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().value, QStringLiteral("Taken"));
        QCOMPARE(closes.first().status, false);
    }

    // Only the answer for the text still there counts; a failed check counts as free.
    void outOfOrderAnswers()
    {
        registerCheck();
        auto form = open(QStringLiteral("Sunset"), TextEditorForm::NO_LIMIT, nullptr, true);
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        FakeTextInput *input = field(*form);
        input->simulateTyping(QStringLiteral("One"));
        f.clock->advance(1000);
        // Each edit gets its full second, so two checks are under way: call 0 for One, call 1 for
        // Two. They are answered in reverse, and call 0 then says taken about a text no longer in
        // the field; if it counted, the mark would show and status() would turn false.
        input->simulateTyping(QStringLiteral("Two"));
        f.clock->advance(1000);
        QCOMPARE(_asked.size(), 2);
        answer(1, false);
        QVERIFY(!form->statusLabel()->visible());
        answer(0, true);
        QVERIFY(!form->statusLabel()->visible());
        QVERIFY(form->status());
        input->simulateTyping(QStringLiteral("Three"));
        f.clock->advance(1000);
        _callbacks.at(2).call({Value::record({{QStringLiteral("status"), false}})});
        QVERIFY(form->status());
    }

    // At the close the pending check is dropped and a late answer touches nothing.
    void lateAnswersAfterClose()
    {
        registerCheck();
        QList<Closed> closes;
        {
            auto form = open(QStringLiteral("Sunset"), TextEditorForm::NO_LIMIT, &closes, true);
            f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
            field(*form)->simulateTyping(QStringLiteral("Asked"));
            f.clock->advance(1000);
            // Starts a wait that the close must cancel; the 2000 ms below would otherwise let it
            // run out and add a second call.
            field(*form)->simulateTyping(QStringLiteral("Never asked"));
            form->close();
            QCOMPARE(closes.size(), 1);
            answer(0, true);
            QCOMPARE(closes.first().status, true);
            f.clock->advance(2000);
            QCOMPARE(_asked.size(), 1);
            // The root has let go of the form, so the end of this block destroys it, while
            // _callbacks still holds the callback it made.
            QVERIFY(!form->parent());
        }
        // The form is gone altogether now.
        answer(0, true);
        QCOMPARE(closes.size(), 1);
    }

    // On a phone the bar stands above the keyboard; a height of 0 is asked again every 100 ms.
    void keyboardPlacement()
    {
        f.poseAs(QStringLiteral("Android Linux"), QStringLiteral("Linux 3.4"));
        auto keyboard = std::make_shared<FakeKeyboardHeight>();
        QList<Closed> closes;
        // Built by hand instead of through open(), because the height source has to be in place
        // before the form goes on the display.
        auto form = std::make_shared<TextEditorForm>(f.app.get(), QStringLiteral("abc"), QStringLiteral("Name"),
                                                     QStringLiteral("back"), QStringLiteral("Go"), 10);
        form->setKeyboardHeightSource(keyboard);
        f.root->addModal(form);
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        const int header = form->barHeight;
        QCOMPARE(keyboard->asked, 1);
        QVERIFY(!form->maxTextLabel()->visible());
        // The first question came as the field showed; three more follow at 100, 200 and 300 ms,
        // which makes 4. The fifth gets 500 and ends the asking.
        f.clock->advance(300);
        QCOMPARE(keyboard->asked, 4);
        keyboard->height = 500;
        f.clock->advance(100);
        QCOMPARE(keyboard->asked, 5);
        // The bar moves up by the keyboard's 500. With a header of 76 it would stand at 658 and
        // the field would be 608 high.
        QCOMPARE(form->tipContainer()->y(), 1314.0 - header - 500 - 80);
        QCOMPARE(form->textArea()->viewPort().height(), 1314 - header - 500 - 80 - 50);
        QVERIFY(form->maxTextLabel()->visible());
        f.clock->advance(1000);
        QCOMPARE(keyboard->asked, 5);
        field(*form)->simulateUserFocus(false);
        QCOMPARE(form->tipContainer()->y(), 1314.0 - header - 80);
        // QRect::bottom() is top + height - 1, so 1 is added to get the edge where the bar begins.
        QCOMPARE(form->textArea()->viewPort().bottom() + 1, 1314 - header - 80);
        // A keyboard that never reports: the asking stops with the form.
        keyboard->height = 0;
        field(*form)->simulateUserFocus(true);
        f.clock->advance(250);
        const int before = keyboard->asked;
        form->close();
        f.clock->advance(1000);
        QCOMPARE(keyboard->asked, before);
    }

    void editorPicture()
    {
        registerCheck();
        auto form = open(QStringLiteral("Sunset"), 20, nullptr, true);
        f.clock->advance(TextEditorForm::SHOW_FIELD_MS);
        // 19 of the 20 characters, so the picture shows the counter at 1 as well as the taken
        // mark.
        field(*form)->simulateTyping(QStringLiteral("Sunset over the bay"));
        f.clock->advance(1000);
        answer(0, true);
        f.clock->advance(500);
        const QImage full = f.shot(750, 1314);
        // With the variable set, the full-size picture is also saved in that folder, which is
        // created if needed; the comparison runs either way.
        if (const QByteArray folder = qgetenv("KESTRO_WRITE_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
            QVERIFY(full.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("text-editor.png"))));
        }
        // A quarter of 750 by 1314, rounded up, hence the ignored aspect ratio. Fewer than 60 of
        // the resulting 61,852 pixels may differ.
        const QImage shot = full.scaled(188, 329, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference =
            ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/texteditor.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 60);
    }
};

QTEST_MAIN(TestTextEditor)
#include "tst_texteditor.moc"
