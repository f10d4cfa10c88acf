/*
 * Checks the text entry in both of its forms: a real Qt field laid over the host widget, and an
 * in-memory one used when there is no host. Creating an entry picks the form by whether a host
 * exists at that moment, so tests that want a real field show the host first. Typing goes through
 * Qt key events or the fake's simulate calls, and a small listener turns what the entry reports
 * into strings to compare. Several tests run once for a single-line and once for a multi-line
 * field, as these are different Qt widgets.
 */
#include "platform/VirtualClock.h"
#include "platform/widgets/StageHost.h"
#include "platform/textentry/FakeTextInput.h"
#include "platform/widgets/WidgetTextInput.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QtTest>

using namespace kestro;

namespace {
// Every event an entry sends, as "type=text".
struct Heard {
    QStringList events;
    // The text is taken from the event as it fires, so each string shows what the entry held then,
    // not what it holds later.
    void listen(NativeTextInput &input)
    {
        for (const char *type : {NativeTextInput::CHANGE, NativeTextInput::COMMIT, NativeTextInput::FOCUS_IN,
                                 NativeTextInput::FOCUS_OUT, NativeTextInput::SOFT_KEYBOARD_ACTIVATE,
                                 NativeTextInput::SOFT_KEYBOARD_DEACTIVATE})
            input.addEventListener(QString::fromLatin1(type),
                                   [this](Event &e) { events << e.type() + QLatin1Char('=') + e.data.toString(); });
    }
};
} // namespace

class TestTextEntry : public QObject {
    Q_OBJECT

    std::unique_ptr<StageHost> host;

    void showHost()
    {
        host = std::make_unique<StageHost>();
        host->resize(600, 800);
        // 600 x 800 pixels for a logical 300 x 400, so positions and font sizes double on their
        // way to the field.
        host->setLogicalSize(300, 400, 2.0);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }

private Q_SLOTS:
    void init() { Clock::install(std::make_unique<VirtualClock>()); }
    void cleanup()
    {
        host.reset();
        // Fields given up with deleteLater wait for an event loop that does not come round between
        // tests; this deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void withoutAHostEntriesLiveInMemory()
    {
        auto input = NativeTextInput::create(true);
        // No host has been shown here, so creation must fall back to the entry in memory.
        QVERIFY(std::dynamic_pointer_cast<FakeTextInput>(input));
        QVERIFY(input->multiline());
    }

    // A field placed at a logical rectangle translated by the scale covers
    // exactly those pixels of the host.
    void placesARealFieldOverTheHost_data()
    {
        QTest::addColumn<bool>("multiline");
        QTest::newRow("single line") << false;
        QTest::newRow("multi-line") << true;
    }
    void placesARealFieldOverTheHost()
    {
        QFETCH(bool, multiline);
        showHost();
        auto input = NativeTextInput::create(multiline);
        auto *widgetInput = dynamic_cast<WidgetTextInput *>(input.get());
        QVERIFY(widgetInput);
        QWidget *field = widgetInput->widget();
        QCOMPARE(field->parentWidget(), host.get());
        QVERIFY(multiline ? bool(qobject_cast<QPlainTextEdit *>(field)) : bool(qobject_cast<QLineEdit *>(field)));

        const QRectF logical(10, 40, 280, 120);
        const QPointF topLeft = host->toHost(logical.topLeft());
        // A size can go through the point mapping because that mapping only scales and adds no
        // offset.
        const QPointF size = host->toHost(QPointF(logical.width(), logical.height()));
        input->setViewPort(QRect(topLeft.toPoint(), QSize(int(size.x()), int(size.y()))));
        input->setFontSize(int(48 * host->scale()));
        input->setColor(0xFF00FF00); // the high byte is not colour
        // (10, 40) and 280 x 120 doubled. The font follows the same rule, 48 * 2 = 96 pixels.
        QCOMPARE(field->geometry(), QRect(20, 80, 560, 240));
        QCOMPARE(field->font().pixelSize(), 96);
        QCOMPARE(input->color(), 0x00FF00u);
        QVERIFY(field->isVisible());

        input->setVisible(false);
        QVERIFY(!field->isVisible());
        input->setVisible(true);

        // Turns null when the widget is destroyed, which is how the test sees the deletion.
        // Disposing only schedules it, so the posted events have to be run before the check.
        QPointer<QWidget> watched(field);
        input->dispose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watched.isNull());
    }

    // The account screens centre a grey hint, then type left aligned; a
    // password shows bullets while the entry keeps the typed text.
    void alignmentPasswordAndKeyboardHints()
    {
        showHost();
        auto input = NativeTextInput::create(false);
        auto *line = qobject_cast<QLineEdit *>(dynamic_cast<WidgetTextInput *>(input.get())->widget());
        QVERIFY(line);
        // A line edit's alignment also holds vertical bits, so these are masked out before
        // comparing.
        QCOMPARE(line->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        input->setAlign(NativeTextInput::Align::Center);
        QCOMPARE(line->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        input->setKeyboard(NativeTextInput::Keyboard::Email);
        QVERIFY(line->inputMethodHints() & Qt::ImhEmailCharactersOnly);

        input->setText(QStringLiteral("secret"));
        QCOMPARE(line->echoMode(), QLineEdit::Normal);
        input->setDisplayAsPassword(true);
        input->setAlign(NativeTextInput::Align::Left);
        QCOMPARE(line->echoMode(), QLineEdit::Password);
        QCOMPARE(line->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QVERIFY(line->inputMethodHints() & Qt::ImhSensitiveData);
        // Six typed letters show as six of whatever character the current style uses for
        // passwords, so the expected text is asked from the style.
        QCOMPARE(line->displayText(), QString(6, QChar(line->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter))));
        QCOMPARE(input->text(), QStringLiteral("secret"));
        input->dispose();
    }

    void userEditsAreChangesAndSetTextIsNot_data()
    {
        QTest::addColumn<bool>("multiline");
        QTest::newRow("single line") << false;
        QTest::newRow("multi-line") << true;
    }
    void userEditsAreChangesAndSetTextIsNot()
    {
        QFETCH(bool, multiline);
        showHost();
        auto input = NativeTextInput::create(multiline);
        auto *widgetInput = dynamic_cast<WidgetTextInput *>(input.get());
        input->setViewPort({0, 0, 300, 100});
        Heard heard;
        heard.listen(*input);
        input->setText(QStringLiteral("Hello"));
        // Setting the text from code is silent; otherwise a listener that sets text in reply to a
        // change could set itself off again.
        QVERIFY(heard.events.isEmpty());

        input->assignFocus();
        // Focus depends on the window being activated, which takes the event loop a while, hence
        // the wait.
        QTRY_VERIFY(input->hasFocus());
        // value(0) gives an empty string for an empty list, so a missing event fails the
        // comparison instead of reading out of range.
        QCOMPARE(heard.events.value(0), QStringLiteral("focusIn=Hello"));
        heard.events.clear();

        QWidget *field = widgetInput->widget();
        // Puts the cursor behind the text set from code, so the typed characters are appended
        // wherever it stood before.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("!?"));
        QCOMPARE(input->text(), QStringLiteral("Hello!?"));
        // One change per key, each with the whole text so far.
        QCOMPARE(heard.events, (QStringList{"change=Hello!", "change=Hello!?"}));

        heard.events.clear();
        // Return is text in a multi-line field, so it comes as a change with a line break. In a
        // single line it ends the entry and sends a commit with the text as it was.
        QTest::keyClick(field, Qt::Key_Return);
        if (multiline)
            QCOMPARE(heard.events, (QStringList{"change=Hello!?\n"}));
        else
            QCOMPARE(heard.events, (QStringList{"commit=Hello!?"}));

        heard.events.clear();
        input->clearFocus();
        // Only the event's name is compared, because the text after the sign differs between the
        // two rows by the line break.
        QCOMPARE(heard.events.value(0).section(QLatin1Char('='), 0, 0), QStringLiteral("focusOut"));
        // No on-screen keyboard on this machine.
        QCOMPARE(input->softKeyboardHeight(), 0);
    }

    void limitAndReadOnlyHoldForTyping_data()
    {
        QTest::addColumn<bool>("multiline");
        QTest::newRow("single line") << false;
        QTest::newRow("multi-line") << true;
    }
    void limitAndReadOnlyHoldForTyping()
    {
        QFETCH(bool, multiline);
        showHost();
        auto input = NativeTextInput::create(multiline);
        QWidget *field = dynamic_cast<WidgetTextInput *>(input.get())->widget();
        input->setViewPort({0, 0, 300, 100});
        input->setMaxChars(5);
        input->setText(QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_End);
        // Three of the five places are taken, so d and e fit while f, g and h are dropped.
        QTest::keyClicks(field, QStringLiteral("defgh"));
        QCOMPARE(input->text(), QStringLiteral("abcde"));

        // Read-only must stop deleting as well as typing, so both are tried.
        input->setEditable(false);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("x"));
        QCOMPARE(input->text(), QStringLiteral("abcde"));
    }

    void hostGoingFirstLeavesAnInertEntry()
    {
        showHost();
        auto input = NativeTextInput::create(false);
        input->setText(QStringLiteral("kept"));
        // Destroys the field along with the host while the entry is still held. From here the
        // entry must answer from its own copy of the text and take further calls without touching
        // the widget.
        host.reset();
        QCOMPARE(input->text(), QStringLiteral("kept"));
        input->setViewPort({1, 2, 3, 4});
        input->assignFocus();
        QVERIFY(!input->hasFocus());
        // And the next entry lives in memory again.
        QVERIFY(std::dynamic_pointer_cast<FakeTextInput>(NativeTextInput::create(false)));
    }

    void fakeActsAsTheUser()
    {
        FakeTextInput input(false);
        Heard heard;
        heard.listen(input);
        input.setMaxChars(4);
        input.setText(QStringLiteral("ab"));
        // Typing replaces the text and does not append: "abcdef" cut to four gives "abcd", where
        // appending to "ab" would have given "abab". It counts as a single change.
        input.simulateTyping(QStringLiteral("abcdef"));
        input.simulateEnter();
        input.simulateUserFocus(true);
        // A height above zero opens the keyboard and zero closes it. Going from 300 to 310 is only
        // a new size.
        input.simulateSoftKeyboard(300);
        input.simulateSoftKeyboard(310); // still open: no second activation
        input.simulateSoftKeyboard(0);
        input.setEditable(false);
        // Neither this nor the typing after dispose() may change the text or send an event, so the
        // list ends with the keyboard closing.
        input.simulateTyping(QStringLiteral("zz"));
        input.dispose();
        input.simulateTyping(QStringLiteral("after"));
        QCOMPARE(heard.events, (QStringList{"change=abcd", "commit=abcd", "focusIn=abcd", "softKeyboardActivate=abcd",
                                            "softKeyboardDeactivate=abcd"}));
        // The text can still be read after dispose().
        QCOMPARE(input.text(), QStringLiteral("abcd"));
    }
};

QTEST_MAIN(TestTextEntry)
#include "tst_textentry.moc"
