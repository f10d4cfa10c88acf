/*
 * Simulated taps on a 750 by 1314 page drive the three choosers, SelectView, ToggleSliderView and
 * SliderView, while the checks cover where their parts stand, what they answer and how they leave.
 * Short spec strings are turned into the Value lists the choosers take. A chooser is then sized,
 * listened to and put under the fixture's root, and an Answers object collects what it dispatches.
 * Fades move only with the fixture's clock, so a test must advance it before it expects a chooser
 * to be gone. Later tests compare pictures with stored references and can write a sample image.
 */
#include "applib/ui/UiFixture.h"

#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "applib/events/FormEvent.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/application/views/forms/SliderView.h"
#include "drawinglib/application/views/forms/ToggleSliderView.h"
#include "platform/display/TextField.h"
#include "support/ReferenceImages.h"

#include <QDir>

using namespace kestro;

namespace {

// "A,B:M/C:L" gives two rows: A and a "Medium" B, then a "Large" C; the label is the id in lower case.
Value rowsOf(const QString &spec)
{
    Value rows = Value::list();
    // Splitting an empty string still gives one empty part, so without this return an empty spec
    // would become a row holding one entry with an empty id, and the empty chooser could not be
    // tested.
    if (spec.isEmpty())
        return rows;
    for (const QString &rowSpec : spec.split(QLatin1Char('/'))) {
        Value row = Value::list();
        for (const QString &entrySpec : rowSpec.split(QLatin1Char(','))) {
            const QStringList parts = entrySpec.split(QLatin1Char(':'));
            Value entry = Value::record({{QStringLiteral("id"), parts[0]}, {QStringLiteral("name"), parts[0]}});
            // An entry without a suffix gets no size at all, which the choosers lay out as a
            // normal button. "L" gives Large and whatever else follows the colon gives Medium.
            if (parts.size() > 1)
                entry.set(QStringLiteral("size"), parts[1] == QLatin1String("L") ? QStringLiteral("Large")
                                                                                   : QStringLiteral("Medium"));
            row.push(entry);
        }
        rows.push(row);
    }
    return rows;
}

Value valuesOf(const QStringList &pairs)
{
    // Each pair must hold a "=", since the part after it is read without a check. "20=normal"
    // becomes id "20" with name "normal". The id stays text, and that text is what a chooser
    // answers.
    Value values = Value::list();
    for (const QString &pair : pairs) {
        const QStringList parts = pair.split(QLatin1Char('='));
        values.push(Value::record({{QStringLiteral("id"), parts[0]}, {QStringLiteral("name"), parts[1]}}));
    }
    return values;
}

// The order matters, because a value's index is its slider position: "20=normal" is position 2 and
// "80=super slow" is position 4. Tests that name positions break if entries are moved or inserted.
const QStringList GIF_OPTIONS{"5=super fast", "10=fast", "20=normal", "40=slow", "80=super slow"};
// Two values give a slider whose maximum is 1, so position 1 is its far end.
const QStringList POSTER_OPTIONS{"1=1 column", "2=2 columns"};

// The story board's chooser: two kinds, each with its own values.
Value renderKinds()
{
    Value gif = Value::record({{"id", "Gif"}, {"name", "Video"}, {"size", "Large"},
                               {"sliderLabel", "Animation Speed"}, {"slider", valuesOf(GIF_OPTIONS)}});
    Value poster = Value::record({{"id", "Poster"}, {"name", "Image"}, {"size", "Large"},
                                  {"sliderLabel", "Columns"}, {"slider", valuesOf(POSTER_OPTIONS)}});
    // Both kinds share one row, so their buttons stand side by side. Gif comes first, which makes
    // it the kind chosen when the caller gives none or an unknown one.
    return Value::list({Value::list({gif, poster})});
}

// What a chooser told its owner.
struct Answers {
    // Only SELECT adds a value here, while events also counts CLOSED and HIDE. One value with one
    // event therefore means that the chooser answered and sent nothing else of the three.
    QList<Value> values;
    int events = 0;
    void listen(EventDispatcher &chooser)
    {
        // The handlers hold a pointer to this object, so an Answers must stay alive and at the
        // same address for as long as the chooser may dispatch.
        chooser.addEventListener(FormEvent::SELECT, [this](Event &e) {
            values << static_cast<FormEvent &>(e).value;
            ++events;
        });
        for (const QString &type : {FormEvent::CLOSED, FormEvent::HIDE})
            chooser.addEventListener(type, [this](Event &) { ++events; });
    }
};

QPointF centreOf(const DisplayObject &object)
{
    // Taps are given in global coordinates, so the centre is taken in the object's own space and
    // then mapped through its parents. This keeps tests independent of how deeply a label or
    // button is nested.
    return object.localToGlobal(object.localBounds().center());
}

} // namespace

class TestChoosers : public QObject {
    Q_OBJECT
    UiFixture f;

    // Built as an owner builds one: made, sized, listened to, added.
    template <typename T>
    std::shared_ptr<T> open(std::shared_ptr<T> chooser, Answers &answers)
    {
        // The size comes before the chooser joins the root, as the layout depends on it, and
        // listening before the add means that an event sent while joining would be counted too.
        // The returned pointer lets a test go on asking the chooser after it has left the root.
        chooser->setViewSize(750, 1314);
        answers.listen(*chooser);
        f.root->addChild(chooser);
        return chooser;
    }
    std::shared_ptr<SelectView> select(const QString &title, const QString &spec, Answers &answers,
                                       const Value &selectId = Value())
    {
        return open(std::make_shared<SelectView>(f.app.get(), title, rowsOf(spec), selectId), answers);
    }
    std::shared_ptr<ToggleSliderView> toggle(Answers &answers, const Value &selectId = "Gif",
                                             const Value &sliderSelectId = "20")
    {
        // With the defaults the chooser opens on Gif at id "20", which is slider position 2,
        // labelled "normal".
        return open(std::make_shared<ToggleSliderView>(f.app.get(), QStringLiteral("Animation Speed"), renderKinds(),
                                                       QStringLiteral("View"), selectId, sliderSelectId),
                    answers);
    }
    std::shared_ptr<SliderView> slider(Answers &answers, const QStringList &values = GIF_OPTIONS,
                                       const Value &valueId = "20")
    {
        auto view = open(std::make_shared<SliderView>(f.app.get(), QStringLiteral("Animation Speed"), valuesOf(values),
                                                      valueId, QStringLiteral("View")),
                         answers);
        // A SliderView starts at alpha 0 and is fully opaque after 6 on this clock, as
        // sliderViewTaps checks. Advancing by 10 hands the test a chooser that has finished fading
        // in.
        f.clock->advance(10);
        return view;
    }
    // A tap on the track where the thumb's centre stands for that position.
    void slideTo(const AppHSlider &s, int position)
    {
        // The thumb is taken to be as wide as the slider is high, so its centre travels the width
        // less one height, starting half a height in. Position 2 of a maximum of 4 lies half of
        // that travel further on.
        const double range = s.componentWidth() - s.componentHeight();
        // A slider with a single value has maximum 0. The test avoids a division by zero and taps
        // where the thumb's centre rests at the start.
        const double at = s.maximum() > 0 ? position / s.maximum() * range : 0;
        f.tap(s.localToGlobal({s.componentHeight() / 2 + at, s.componentHeight() / 2}));
    }
    // A chooser that is fading still has the root as its parent. This turns false only once it has
    // been taken off, so it tells "leaving" from "gone".
    bool shown(const View &chooser) const { return chooser.parent() == f.root.get(); }
    static QStringList selectedIds(const SelectView &view)
    {
        // The ids come in button order, row by row. The list is empty when nothing is selected,
        // and more than one entry would show that an earlier selection was not cleared.
        QStringList ids;
        for (const auto &button : view.buttons())
            if (button->selected())
                ids << button->name();
        return ids;
    }

private Q_SLOTS:
    // QtTest runs this once before the other tests. The fonts have to be there first, since label
    // widths are measured and pages are drawn and compared.
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Where each button stands in the block (x, y, side), and where the block
    // stands, at 750 wide with 125-unit app buttons.
    void geometry_data()
    {
        // The places column lists the buttons in order, separated by semicolons. The blockY column
        // is the middle of the page, 657, less 75 and less half the block's height. A row takes
        // its normal side plus 50: 159 + 50 = 209, 169 + 50 = 219, and three rows take 219 + 209 +
        // 209 = 637.
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("places");
        QTest::addColumn<double>("blockY");
        // One: side 125 + 34, centred: gap ceil((750 - 159) / 2) = 296.
        QTest::newRow("row of 1") << "Paste" << "296,0,159" << 657 - 75 - 209 / 2.0;
        // Two: side 125 + 44, gap ceil((750 - 338) / 3) = 138.
        QTest::newRow("row of 2") << "Exit:M,Save:M" << "126,-15,194;433,-15,194" << 657 - 75 - 219 / 2.0;
        // The second button starts at 138 + 169 + 138 = 445. Medium buttons in the same row are 25
        // larger but keep the step of 307 between them, each starting 12 further left (126 and
        // 433) and 15 higher.
        QTest::newRow("row of 2, normal") << "Close,Ok" << "138,0,169;445,0,169" << 657 - 75 - 219 / 2.0;
        // Four: side 159, gap ceil((750 - 636) / 5) = 23.
        QTest::newRow("row of 4") << "LayerFront,LayerForward,LayerBackward,LayerBack"
                                  << "23,0,159;205,0,159;387,0,159;569,0,159" << 657 - 75 - 209 / 2.0;
        // The sketch chooser: rows of 2, 3 (a "Large" in the middle) and 1, the
        // last of normal size, so 25 lower than its row.
        QTest::newRow("three rows") << "Rectangle,Circle/Line,Sketch:L,Arrow/SketchFill"
                                    << "138,0,169;445,0,169;69,219,159;272,189,209;525,219,159;296,453,159"
                                    << 657 - 75 - 637 / 2.0;
    }
    void geometry()
    {
        QFETCH(QString, spec);
        QFETCH(QString, places);
        QFETCH(double, blockY);
        Answers answers;
        auto view = select(QStringLiteral("Options"), spec, answers);
        // A whole double is written without decimals by arg(), so 296.0 reads "296". A position
        // left unrounded would show its fraction and fail the comparison.
        QStringList got;
        for (const auto &button : view->buttons())
            got << QStringLiteral("%1,%2,%3").arg(button->x()).arg(button->y()).arg(button->componentWidth());
        QCOMPARE(got.join(QLatin1Char(';')), places);
        QCOMPARE(view->buttonBlock()->y(), blockY);
        // The block's real height is used here, so the check ties the cancel label to the rows
        // above it. For one row that is 477.5 + 209 + 50 = 736.5.
        QCOMPARE(view->cancelLabel()->y(), blockY + view->buttonBlock()->componentHeight() + 50);
        QCOMPARE(view->titleLabel()->y(), 94 * 0.75);
        QCOMPARE(view->cancelLabel()->text(), QStringLiteral("cancel"));
        for (const auto &button : view->buttons()) {
            const double side = button->componentWidth();
            // The configured text size follows the button's side: 209 and up, a Large one, has 30;
            // 184 and up, a Medium one, has 28; smaller ones have 22.
            const double labelSize = side >= 209 ? 30 : side >= 184 ? 28 : 22;
            // A label wider than its button ("layerbackward") is drawn a little smaller, to fit.
            TextField *label = button->tipLabel();
            const int size = label->defaultTextFormat().size;
            QVERIFY(label->textWidth() <= side);
            QVERIFY(size <= labelSize);
            // A smaller size than configured is accepted only if it was needed. The configured
            // size is put back on the live label, and the text must then be wider than the side
            // less 4, so over 155 on a button of 159.
            if (size < labelSize) {
                TextFormat asConfigured = label->defaultTextFormat();
                asConfigured.size = int(labelSize);
                label->setDefaultTextFormat(asConfigured);
                QVERIFY(label->textWidth() > side - 4);
            }
            QCOMPARE(button->tipLabel()->text(), button->name().toLower());
        }
    }

    // A tap on a button answers its id once, before the fade; the chooser
    // then fades out and leaves. Taps anywhere else only take it away.
    void taps_data()
    {
        // The first column is a button's name or one of the words backdrop, title and cancel. An
        // empty answer means that the tap must close the chooser without any event.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("answer");
        QTest::newRow("first button") << "Camera" << "Camera";
        QTest::newRow("last button") << "Shapes" << "Shapes";
        QTest::newRow("backdrop") << "backdrop" << "";
        QTest::newRow("title") << "title" << "";
        QTest::newRow("cancel") << "cancel" << "";
    }
    void taps()
    {
        QFETCH(QString, where);
        QFETCH(QString, answer);
        Answers answers;
        auto view = select(QStringLiteral("Media"), QStringLiteral("Camera:M,Library:M/Shapes:M"), answers);
        // It starts at -1, a value no fade gives, so the later check for 1.0 fails both when the
        // handler never ran and when fading had begun before the answer.
        double alphaAtAnswer = -1;
        view->addEventListener(FormEvent::SELECT, [&](Event &) { alphaAtAnswer = view->alpha(); });
        // This point near the bottom, well below the cancel label, serves the backdrop row:
        // findButton gives null for that word and neither of the other branches matches.
        QPointF at(375, 1250);
        if (AppButton *button = view->findButton(where))
            at = centreOf(*button);
        else if (where == QLatin1String("title"))
            at = centreOf(*view->titleLabel());
        else if (where == QLatin1String("cancel"))
            at = centreOf(*view->cancelLabel());
        f.tap(at);
        if (answer.isEmpty()) {
            QCOMPARE(answers.events, 0);
        } else {
            QCOMPARE(answers.events, 1);
            QCOMPARE(answers.values.at(0).toString(), answer);
            QCOMPARE(alphaAtAnswer, 1.0);
        }
        // The tap only starts the leaving. The chooser is still on the root now and after 10, and
        // is taken off by 15, with its alpha held at 0 rather than going below it.
        QVERIFY(view->isHiding());
        QVERIFY(shown(*view));
        f.clock->advance(10);
        QVERIFY(shown(*view));
        f.clock->advance(5); // 1 - 3 x 0.45 < 0
        QVERIFY(!shown(*view));
        QCOMPARE(view->alpha(), 0.0);
        // Counting again after the fade shows that leaving neither repeats the answer nor sends
        // CLOSED or HIDE.
        QCOMPARE(answers.events, answer.isEmpty() ? 0 : 1);
    }

    // A press that moves before its release makes no tap, yet the button answers and the chooser still goes.
    void movedPressOnAButton()
    {
        Answers answers;
        auto view = select(QStringLiteral("Menu"), QStringLiteral("Exit:M,Save:M"), answers);
        const QPointF at = centreOf(*view->findButton(QStringLiteral("Save")));
        f.press(at);
        // A move of 30 stays inside the button, which is 194 wide and so reaches 97 to each side
        // of its centre. The release still falls on Save.
        f.move(at + QPointF(30, 0));
        f.release(at + QPointF(30, 0));
        QCOMPARE(answers.values.size(), 1);
        f.clock->advance(20);
        QVERIFY(!shown(*view));
    }

    // The owner opens the next chooser from the answer's handler (as the render
    // viewer's "Settings" leads to "Delete?"): the first leaves after its fade,
    // the second stays whole and answers in its turn.
    void followUpFromTheHandler()
    {
        Answers first, second;
        auto settings = select(QStringLiteral("Settings"), QStringLiteral("Copy:M/Gif:L,Poster:L/Cancel"), first);
        // Declared outside the handler so that the second chooser can be examined after the
        // handler has returned. It is null until the answer "Cancel" arrives.
        std::shared_ptr<SelectView> confirm;
        settings->addEventListener(FormEvent::SELECT, [&](Event &e) {
            if (static_cast<FormEvent &>(e).value.toString() != QLatin1String("Cancel"))
                return;
            confirm = select(QStringLiteral("Delete?"), QStringLiteral("Cancel:M,Ok:M"), second);
        });
        f.tap(centreOf(*settings->findButton(QStringLiteral("Cancel"))));
        QVERIFY(confirm);
        QCOMPARE(confirm->parent(), f.root.get());
        QVERIFY(!confirm->isHiding());
        // Long enough for the first chooser's fade. The second, added to the same root while the
        // first was dispatching, must keep alpha 1.0, which shows that the fade touches only its
        // own chooser.
        f.clock->advance(50);
        QVERIFY(!shown(*settings));
        QVERIFY(shown(*confirm));
        QCOMPARE(confirm->alpha(), 1.0);
        QCOMPARE(first.values.size(), 1);
        QCOMPARE(second.events, 0);
        f.clock->advance(500);
        f.tap(centreOf(*confirm->findButton(QStringLiteral("Ok"))));
        QCOMPARE(second.values.size(), 1);
        QCOMPARE(second.values.at(0).toString(), QStringLiteral("Ok"));
        // The first chooser's count is checked again because a tap on the second must not reach
        // handlers of the one that has left.
        QCOMPARE(first.values.size(), 1);
        f.clock->advance(50);
        QVERIFY(!shown(*confirm));
    }

    // An owner that throws its whole screen away in the answer's handler: the
    // chooser outlives its own handler, and its fade ends quietly.
    void ownerDropsEverythingInTheHandler()
    {
        Answers answers;
        auto holder = std::make_shared<View>(f.app.get());
        holder->setViewSize(750, 1314);
        f.root->addChild(holder);
        // A weak pointer watches the chooser without keeping it alive, so the end of the test can
        // tell whether the last owner has let go.
        std::weak_ptr<SelectView> weak;
        {
            auto view = std::make_shared<SelectView>(f.app.get(), QStringLiteral("Menu"),
                                                     rowsOf(QStringLiteral("Exit:M,Save:M")));
            view->setViewSize(750, 1314);
            answers.listen(*view);
            // Taking the holder off the root and resetting the pointer drops both of the owner's
            // holds while the chooser is still dispatching. The chooser must survive until the
            // handler returns without help from this test.
            view->addEventListener(FormEvent::SELECT, [&](Event &) { f.root->removeChild(holder.get()); holder.reset(); });
            weak = view;
            // The screen holds it; the test does not.
            std::shared_ptr<View> screen = holder;
            screen->addChild(view);
        }
        // The point (525, 582) falls on Save, which spans 433 to 627 across and 457.5 to 651.5
        // down. Plain numbers are used since the test no longer has a pointer to the chooser.
        f.tap({375 + 150, 657 - 75});
        QCOMPARE(answers.values.size(), 1);
        f.clock->advance(50);
        // After the fade nothing may hold the chooser any more. A handler or clock callback that
        // kept a reference would leave this pointer alive and fail here.
        QVERIFY(weak.expired());
    }

    void selectShowsOneButton()
    {
        Answers answers;
        auto view = select(QStringLiteral("Sketch"), QStringLiteral("Rectangle,Circle/Line,Sketch:L,Arrow/SketchFill"),
                           answers, "Line");
        QCOMPARE(selectedIds(*view), QStringList{"Line"});
        AppButton *line = view->findButton(QStringLiteral("Line"));
        // Selection does not swap in another icon: both states name the same asset.
        QCOMPARE(line->iconSelectedAssetID(), line->iconAssetID());
        view->select("Arrow");
        QCOMPARE(selectedIds(*view), QStringList{"Arrow"});
        // An id that no button has clears the selection instead of leaving "Arrow" selected.
        view->select("Nothing");
        QVERIFY(selectedIds(*view).isEmpty());
        // Calling select() from code changes only the look. Unlike a tap, it sends no answer and
        // does not start the fade.
        QCOMPARE(answers.events, 0);
        QVERIFY(!view->isHiding());

        Answers other;
        auto unmatched = select(QStringLiteral("Sketch"), QStringLiteral("Rectangle,Circle"), other, "");
        QVERIFY(selectedIds(*unmatched).isEmpty());
    }

    void emptyChooserShowsTitleAndCancel()
    {
        Answers answers;
        auto view = select(QStringLiteral("Nothing"), QString(), answers);
        QVERIFY(view->buttons().empty());
        // With no rows the block has no height, so the label stands at 582 + 0 + 50 = 632.
        QCOMPARE(view->cancelLabel()->y(), 657 - 75 + 50.0);
        f.tap(centreOf(*view->cancelLabel()));
        f.clock->advance(20);
        QVERIFY(!shown(*view));
        QCOMPARE(answers.events, 0);
    }

    // The first kind starts at the value given; every kind shows again the
    // value it had when it was left; a kind seen for the first time starts at
    // its first value.
    void toggleSliderRemembersEachKind()
    {
        Answers answers;
        auto view = toggle(answers);
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("Animation Speed"));
        QCOMPARE(view->chosenKind(), QStringLiteral("Gif"));
        QCOMPARE(view->valueLabel()->text(), QStringLiteral("normal"));
        // The slider holds a position, not the value's id: "20" is the third entry, hence 2.
        QCOMPARE(view->slider()->value(), 2.0);
        QCOMPARE(selectedIds(*view), QStringList{"Gif"});

        slideTo(*view->slider(), 4);
        QCOMPARE(view->valueLabel()->text(), QStringLiteral("super slow"));
        f.clock->advance(500);
        f.tap(centreOf(*view->findButton(QStringLiteral("Poster"))));
        QCOMPARE(view->chosenKind(), QStringLiteral("Poster"));
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("Columns"));
        // The maximum is the number of values less one. It has to be set anew with each kind,
        // because Gif's position 4 lies outside Poster's range of 0 to 1.
        QCOMPARE(view->slider()->maximum(), 1.0);
        QCOMPARE(view->valueLabel()->text(), QStringLiteral("1 column"));
        QCOMPARE(selectedIds(*view), QStringList{"Poster"});
        slideTo(*view->slider(), 1);
        QCOMPARE(view->valueLabel()->text(), QStringLiteral("2 columns"));

        f.clock->advance(500);
        f.tap(centreOf(*view->findButton(QStringLiteral("Gif"))));
        // Gif comes back at position 4, where it was left, and not at the 2 it was opened with.
        // The next tap checks the same for Poster.
        QCOMPARE(view->valueLabel()->text(), QStringLiteral("super slow"));
        QCOMPARE(view->slider()->value(), 4.0);
        f.clock->advance(500);
        f.tap(centreOf(*view->findButton(QStringLiteral("Poster"))));
        QCOMPARE(view->valueLabel()->text(), QStringLiteral("2 columns"));
        // Sliding and changing kinds are choices in progress, so nothing has been sent yet. Only
        // the action button answers.
        QCOMPARE(answers.events, 0);
        QVERIFY(!view->isHiding());

        f.clock->advance(500);
        f.tap(centreOf(*view->actionButton()));
        QCOMPARE(answers.values.size(), 1);
        // The answer is a record of the kind's id and the chosen value's id. The option is "2",
        // which is neither the slider position 1 nor the label "2 columns".
        QCOMPARE(answers.values.at(0).get("id").toString(), QStringLiteral("Poster"));
        QCOMPARE(answers.values.at(0).get("option").toString(), QStringLiteral("2"));
        f.clock->advance(20);
        QVERIFY(!shown(*view));
    }

    // Taps beside the buttons and the action button change nothing.
    void toggleSliderIgnoresOtherTaps()
    {
        Answers answers;
        auto view = toggle(answers);
        // The points are the top edge, the title, the value label, a spot just above the slider by
        // the left edge, and the margin under the action button, which ends at 1264.
        for (const QPointF at : {QPointF(375, 30), centreOf(*view->titleLabel()), centreOf(*view->valueLabel()),
                                 QPointF(10, view->slider()->localToGlobal({0, 0}).y() - 20), QPointF(375, 1300)}) {
            f.tap(at);
            f.clock->advance(500);
        }
        QCOMPARE(answers.events, 0);
        QVERIFY(shown(*view));
        QVERIFY(!view->isHiding());
        QCOMPARE(view->chosenKind(), QStringLiteral("Gif"));
        QCOMPARE(view->slider()->value(), 2.0);
        // The cancel label exists here too but is hidden, and backdrop taps do not close this
        // chooser as they do a SelectView.
        QVERIFY(!view->cancelLabel()->visible());
    }

    // Used without moving the slider, the action answers the value shown first.
    void actionWithoutAMove_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kindAnswered");
        QTest::addColumn<QString>("optionAnswered");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("the given value") << "Gif" << "40" << "Gif" << "40" << "slow" << QStringList{"Gif"};
        QTest::newRow("second kind") << "Poster" << "2" << "Poster" << "2" << "2 columns" << QStringList{"Poster"};
        // A value id of no entry shows, and answers, the first value.
        QTest::newRow("unknown value") << "Gif" << "33" << "Gif" << "5" << "super fast" << QStringList{"Gif"};
        QTest::newRow("no value") << "Poster" << "" << "Poster" << "1" << "1 column" << QStringList{"Poster"};
        // Without a kind the first one is chosen, but no button is shown selected.
        QTest::newRow("no kind") << "" << "" << "Gif" << "5" << "super fast" << QStringList{};
        QTest::newRow("unknown kind") << "Mp4" << "" << "Gif" << "5" << "super fast" << QStringList{};
    }
    void actionWithoutAMove()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, kindAnswered);
        QFETCH(QString, optionAnswered);
        QFETCH(QString, label);
        QFETCH(QStringList, selected);
        Answers answers;
        // An empty cell means that nothing was given, so a bare Value() is passed instead of a
        // Value holding an empty string.
        auto view = toggle(answers, kind.isEmpty() ? Value() : Value(kind), value.isEmpty() ? Value() : Value(value));
        QCOMPARE(view->valueLabel()->text(), label);
        QCOMPARE(selectedIds(*view), selected);
        f.tap(centreOf(*view->actionButton()));
        QCOMPARE(answers.values.size(), 1);
        QCOMPARE(answers.values.at(0).get("id").toString(), kindAnswered);
        QCOMPARE(answers.values.at(0).get("option").toString(), optionAnswered);
    }

    // The action button's place and look.
    void actionButtonPlace()
    {
        Answers answers;
        auto view = toggle(answers);
        ActionButton *action = view->actionButton();
        // The button takes nine tenths of the 750 width, which leaves 37.5 on each side, and it
        // ends 50 above the bottom: 1314 - 50 - 90 = 1174.
        QCOMPARE(action->componentWidth(), 675.0);
        QCOMPARE(action->componentHeight(), 90.0);
        QCOMPARE(action->x(), 37.5);
        QCOMPARE(action->y(), 1314.0 - 50 - 90);
        QCOMPARE(action->text()->text(), QStringLiteral("View"));
        QCOMPARE(action->backgroundColor, 0x12AF31u);
        QCOMPARE(action->highlightTextColor, 0xAAE9ADu);
        // The buttons' top at a quarter of the height; the slider centred 25 under them.
        QCOMPARE(view->buttonBlock()->y(), 1314 / 4.0);
        // The 219 is the height of a row of two, its normal side of 169 plus 50, so the area
        // begins at 328.5 + 219 + 25 = 572.5.
        QCOMPARE(view->sliderArea()->y(), 1314 / 4.0 + 219 + 25);
        QCOMPARE(view->slider()->y(), 1314 / 4.0 - 50);
        QCOMPARE(view->slider()->componentWidth(), 675.0);
        QCOMPARE(view->valueLabel()->y(), view->slider()->y() - 200);
    }

    void sliderViewAnswers_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("moveTo");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("answer");
        // Positions follow the list and not the size of the numbers, so position 0 is "900=super
        // slow". In the rows below, a moveTo of -1 leaves the slider untouched.
        const QStringList speeds{"900=super slow", "450=slow", "150=normal", "70=fast", "40=super fast"};
        QTest::newRow("unmoved") << speeds << "70" << -1 << "fast" << "70";
        QTest::newRow("moved") << speeds << "70" << 0 << "super slow" << "900";
        QTest::newRow("unknown first") << speeds << "60" << -1 << "super slow" << "900";
        QTest::newRow("one value") << QStringList{"1=1 column"} << "1" << -1 << "1 column" << "1";
        QTest::newRow("one value, pressed") << QStringList{"1=1 column"} << "1" << 0 << "1 column" << "1";
    }
    void sliderViewAnswers()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, first);
        QFETCH(int, moveTo);
        QFETCH(QString, label);
        QFETCH(QString, answer);
        Answers answers;
        auto view = slider(answers, values, first);
        if (moveTo >= 0)
            slideTo(*view->slider(), moveTo);
        QCOMPARE(view->valueLabel()->text(), label);
        // Moving the slider updates the label at once but sends nothing before the action button
        // is used.
        QCOMPARE(answers.events, 0);
        f.tap(centreOf(*view->actionButton()));
        QCOMPARE(answers.values.size(), 1);
        QCOMPARE(answers.values.at(0).toString(), answer);
        QVERIFY(view->isClosing());
        f.clock->advance(15);
        QVERIFY(!shown(*view));
        // The fade adds no CLOSED or HIDE to the one answer.
        QCOMPARE(answers.events, 1);
    }

    // It fades in; the backdrop and its "cancel" close it without an answer;
    // the title, the value, the band and the slider do not.
    void sliderViewTaps()
    {
        Answers answers;
        // Built here and not through slider(), which advances the clock by 10 and would skip the
        // fade-in checked below.
        auto view = std::make_shared<SliderView>(f.app.get(), QStringLiteral("Play Speed"),
                                                 valuesOf({"900=super slow", "150=normal"}), "150",
                                                 QStringLiteral("Update"));
        open(view, answers);
        QCOMPARE(view->alpha(), 0.0);
        f.clock->advance(4);
        QCOMPARE(view->alpha(), 0.8);
        f.clock->advance(2);
        QCOMPARE(view->alpha(), 1.0);
        QCOMPARE(view->slider()->y(), 657.0 - 50);
        QCOMPARE(view->cancelLabel()->y(), 657.0 - 50 + 100 + 50);
        QCOMPARE(view->cancelLabel()->parent(), view->backdrop());

        // The band begins 25 above the slider, and the tap goes 5 inside its edge: 607 - 25 + 5 =
        // 587. A point just outside the band would hit the backdrop and close the chooser.
        const double bandY = view->slider()->y() - 25 + 5;
        for (const QPointF at : {centreOf(*view->titleLabel()), centreOf(*view->valueLabel()), QPointF(10, bandY),
                                 QPointF(740, 657)}) {
            f.tap(at);
            f.clock->advance(500);
        }
        QVERIFY(!view->isClosing());
        QCOMPARE(view->valueLabel()->text(), QStringLiteral("normal"));
        f.tap(centreOf(*view->cancelLabel()));
        QVERIFY(view->isClosing());
        f.clock->advance(15);
        QVERIFY(!shown(*view));
        QCOMPARE(answers.events, 0);

        Answers second;
        auto other = slider(second);
        // This tap lands on the bare backdrop above the band, the other way to close without an
        // answer.
        f.tap({375, 300});
        f.clock->advance(15);
        QVERIFY(!shown(*other));
        QCOMPARE(second.events, 0);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("select") << "select";
        QTest::newRow("toggle") << "toggle";
        QTest::newRow("slider") << "slider";
    }
    void pictures()
    {
        QFETCH(QString, kind);
        Answers answers;
        // The returned pointers are dropped on purpose, because the root keeps the chooser alive
        // until the picture has been taken.
        if (kind == QLatin1String("select"))
            select(QStringLiteral("Sketch"), QStringLiteral("Rectangle,Circle/Line,Sketch:L,Arrow/SketchFill"),
                   answers, "Sketch");
        else if (kind == QLatin1String("toggle"))
            toggle(answers);
        else
            slider(answers, {"900=super slow", "450=slow", "150=normal", "70=fast", "40=super fast"}, "150");
        f.clock->advance(10);
        const QImage full = f.shot(750, 1314);
        // The page is halved with smoothing before the comparison, which evens out small
        // differences at edges. Fewer than 60 of the 375 x 657 = 246,375 pixels may differ.
        const QImage shot = full.scaled(375, 657, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference =
            ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/drawinglib/views/data/chooser_%1.png").arg(kind));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 60);
    }

    // The documentation's picture: a chooser of buttons and one of kinds with their values.
    void screenshot()
    {
        const QByteArray folder = qgetenv("KESTRO_WRITE_SCREENSHOTS");
        // An unset variable and an empty one both skip the test, so ordinary runs write no files.
        if (folder.isEmpty())
            QSKIP("KESTRO_WRITE_SCREENSHOTS names no folder");
        // Two pages of 750 with 30 between them make 1530. The white fill is what shows in the
        // gap.
        QImage both(1500 + 30, 1314, QImage::Format_ARGB32_Premultiplied);
        both.fill(Qt::white);
        QPainter painter(&both);
        Answers answers;
        auto menu = select(QStringLiteral("Sketch"), QStringLiteral("Rectangle,Circle/Line,Sketch:L,Arrow/SketchFill"),
                           answers, "Sketch");
        painter.drawImage(0, 0, f.shot(750, 1314));
        // The first chooser must come off the root before the second is drawn, or it would still
        // be on the page behind it.
        f.root->removeChild(menu.get());
        toggle(answers);
        painter.drawImage(750 + 30, 0, f.shot(750, 1314));
        // The painter has to finish before the image it draws on is scaled and saved.
        painter.end();
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
        QVERIFY(both.scaled(765, 657, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("chooser.png"))));
    }
};

// QTEST_MAIN supplies main(). The moc file is included below it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestChoosers)
#include "tst_choosers.moc"
