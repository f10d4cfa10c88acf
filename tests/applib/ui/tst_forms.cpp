/*
 * Checks how forms, modals and the loading form open, close and lay themselves out. Forms are
 * added to the fixture's root, closed by tap, key or call, and a small recorder collects the
 * status of each CLOSED event, so both the number of events and their values are tested. The clock
 * is moved by hand to stop in the middle of a slide or after it. The last two tests render whole
 * screens and compare them with a stored picture or with single pixels.
 */
#include "UiFixture.h"

#include "applib/application/views/bars/AppBar.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/Spinner.h"
#include "applib/application/views/forms/Form.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/forms/LoadingForm.h"
#include "applib/application/views/modals/Modal.h"
#include "applib/events/FormEvent.h"
#include "support/ReferenceImages.h"

using namespace kestro;

namespace {

// A form with the two parts that the closing tests need, a header titled with the form's name and
// a Close button.
class HeaderForm : public Form {
public:
    using Form::Form;
    void buildView() override
    {
        // The base builds first; the header and button are then added to what it made.
        Form::buildView();
        buildHeader(name());
        buildCloseButton();
    }
};

// Records the status of each CLOSED event in order of arrival. The listener holds this object's
// address, so after watch() it must stay where it is for as long as the form can still send.
struct Closes {
    std::vector<bool> statuses;
    void watch(EventDispatcher &form)
    {
        // The cast relies on CLOSED being sent as a FormEvent, which carries the status.
        form.addEventListener(FormEvent::CLOSED, [this](Event &e) { statuses.push_back(static_cast<FormEvent &>(e).status); });
    }
};

} // namespace

class TestForms : public QObject {
    Q_OBJECT
    UiFixture f;

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void closeStatus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("status");
        // Only the Close button reports false; close() from the owner and both keys report true.
        QTest::newRow("Close button") << QStringLiteral("button") << false;
        QTest::newRow("owner") << QStringLiteral("owner") << true;
        QTest::newRow("Back key") << QStringLiteral("back") << true;
        QTest::newRow("Escape") << QStringLiteral("escape") << true;
    }
    // However it is closed, the owner hears once; a second tap or key during
    // the slide sends nothing more.
    void closeStatus()
    {
        QFETCH(QString, how);
        QFETCH(bool, status);
        // A tip first (it hears no keys), so that the form slides.
        f.root->addForm(std::make_shared<HelperTipForm>(f.app.get(), QStringLiteral("Hint"), false, 100000), false);
        auto form = std::make_shared<HeaderForm>(f.app.get());
        Closes closes;
        closes.watch(*form);
        f.root->addForm(form);
        f.clock->advance(400);
        QVERIFY(form->animate);
        // The second pass comes 100 ms after the first, while the form is still sliding out.
        for (int i = 0; i < 2; ++i) {
            if (how == QLatin1String("button")) {
                // (62, 62) lies at about the middle of the 125 wide button. It is converted to
                // screen coordinates on each pass because the form may have moved since the first
                // tap.
                const QPointF centre = form->closeButton()->localToGlobal({62, 62});
                f.tap(centre);
            } else if (how == QLatin1String("owner")) {
                form->close();
            } else {
                f.key(how == QLatin1String("back") ? Qt::Key_Back : Qt::Key_Escape);
            }
            f.clock->advance(100);
        }
        // One entry after two attempts: the repeat has sent nothing.
        QCOMPARE(closes.statuses, std::vector<bool>{status});
        f.clock->advance(600);
        // The test's own pointer keeps the form alive, so its parent can be read after it has left
        // the stage.
        QVERIFY(!form->parent());
    }

    // Forms hear Back in the order they subscribed; the first one closes and
    // the key goes no further.
    void keyOrderBetweenTwoForms()
    {
        auto first = std::make_shared<HeaderForm>(f.app.get());
        auto second = std::make_shared<HeaderForm>(f.app.get());
        Closes a, b;
        a.watch(*first);
        b.watch(*second);
        // The order of these two calls decides which form hears a key first.
        f.root->addForm(first);
        f.root->addForm(second);
        f.key(Qt::Key_Back);
        QCOMPARE(a.statuses.size(), size_t(1));
        QCOMPARE(b.statuses.size(), size_t(0));
        f.key(Qt::Key_Escape);
        QCOMPARE(b.statuses.size(), size_t(1));
        // A key that is neither Back nor Escape closes nothing. The total of 2 also shows that the
        // Escape did not reach the first form again.
        f.key(Qt::Key_A);
        QCOMPARE(a.statuses.size() + b.statuses.size(), size_t(2));
    }

    void aModalIgnoresBack()
    {
        auto modal = std::make_shared<Modal>(f.app.get());
        Closes closes;
        closes.watch(*modal);
        f.root->addModal(modal);
        f.key(Qt::Key_Back);
        QVERIFY(closes.statuses.empty());
    }

    void closingWithoutParentOnlyTells()
    {
        auto form = std::make_shared<Form>(f.app.get());
        Closes closes;
        closes.watch(*form);
        // The form was never added, so there is nothing to slide or remove, but the event is still
        // sent.
        form->close();
        QCOMPARE(closes.statuses, std::vector<bool>{true});
    }

    void headerButtons()
    {
        // Set before the header is built, which takes the right edge from it. At 640 the button
        // stands at 640 - 98 - 15 = 527; the design width of 750 would put it at 637, almost
        // wholly off the screen.
        Configuration::Instance().setProperty(QStringLiteral("AppWidth"), 640);
        auto form = std::make_shared<HeaderForm>(f.app.get());
        f.root->addChild(form);
        auto right = form->buildHeaderRightButton(QStringLiteral("Sketch"));
        QCOMPARE(right->componentWidth(), 98.0);
        // On the screen's own right edge, not the design's (off a 640 screen).
        QCOMPARE(right->x(), 640.0 - 98 - 15);
        // Centred on the 76 high header: 38 less half of 98 gives -11, so the button reaches over
        // both edges.
        QCOMPARE(right->y(), 76 / 2.0 - 49);
        QCOMPARE(form->closeButton()->componentWidth(), 125.0);
        QCOMPARE(form->closeButton()->x(), 0.0);
        auto ok = form->buildOkButton();
        QCOMPARE(ok->name(), QStringLiteral("Ok"));
        auto back = form->buildBackButton(QStringLiteral("back"));
        QCOMPARE(back->x(), -10.0);
        QCOMPARE(back->componentHeight(), 76.0 - 15);
        Closes closes;
        closes.watch(*form);
        // A tap on Back reports false, as the Close button does.
        f.tap(back->localToGlobal({60, 30}));
        QCOMPARE(closes.statuses, std::vector<bool>{false});
    }

    void loadingFormDefaults()
    {
        auto form = std::make_shared<LoadingForm>(f.app.get());
        // The defaults are read before the form is added, so they come from construction alone.
        QCOMPARE(form->formAlpha(), 0.9);
        QCOMPARE(form->spinnerColor(), 0x00D10Du);
        f.root->addChild(form);
        UIComponent *box = form->container();
        // A box of 175 centred on a 750 x 1314 screen, at (287.5, 569.5).
        QCOMPARE(box->x(), 375 - 87.5);
        QCOMPARE(box->y(), 657 - 87.5);
        Spinner *spinner = form->spinner();
        QVERIFY(spinner->isPlaying());
        QCOMPARE(spinner->tickColor(), 0x00D10Du);
        QCOMPARE(spinner->scaleX(), 2.5);
        // The scaled spinner starts 37.5 left of the box's middle: 87.5 - 37.5 = 50.
        QCOMPARE(spinner->x(), 87.5 - 37.5);
    }

    void modalPicture()
    {
        auto page = std::make_shared<Form>(f.app.get());
        page->backgroundAlpha = 1;
        f.root->addForm(page);
        page->buildHeader(QStringLiteral("Kests"));
        auto modal = std::make_shared<Modal>(f.app.get());
        modal->setName(QStringLiteral("Settings"));
        modal->setY(300);
        f.root->addModal(modal);
        // Gives the opening movement time to end, so that the picture shows a settled screen.
        f.clock->advance(400);
        // Compared at a quarter of the size, where smoothing evens out small differences in edge
        // drawing. The limit of 60 is about a thousandth of the 188 x 329 pixels.
        const QImage shot = f.shot(750, 1314).scaled(188, 329, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/modal.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 60);
    }

    // A screen of the framework's parts together: a form with its header and
    // a bar of buttons, a tip, and a modal over the form.
    void screen()
    {
        auto page = std::make_shared<Form>(f.app.get());
        page->backgroundAlpha = 1;
        f.root->addForm(page);
        // The page's own drawing is replaced by a full 750 x 1314 rectangle, so the pixel checks
        // further down know what lies behind each part.
        page->graphics().clear();
        page->graphics().beginFill(page->backgroundColor, 1);
        page->graphics().drawRect(0, 0, 750, 1314);
        page->graphics().endFill();
        page->buildHeader(QStringLiteral("My Kests"));
        auto band = std::make_shared<Sprite>();
        band->graphics().beginFill(0x333333, 1);
        band->graphics().drawRect(0, 76, 750, 150);
        band->graphics().endFill();
        page->addChild(band);
        auto bar = std::make_shared<AppBar>(f.app.get());
        bar->setHeight(94);
        bar->setY(110);
        bar->buildView();
        for (const char *name : {"Sketch", "Line", "Arrow", "Text", "Camera", "Undo"})
            bar->buildButton(QLatin1String(name));
        bar->buttonGroup()[2]->select(true);
        // Six buttons of 125 and seven gaps of 21 make 897, wider than the 750 screen.
        bar->setWidth(6 * 125 + 7 * 21);
        page->addChild(bar);
        auto modal = std::make_shared<Modal>(f.app.get());
        modal->setName(QStringLiteral("Settings"));
        modal->setY(760);
        f.root->addModal(modal);
        f.root->alert(QStringLiteral("Copied"), false);
        f.clock->advance(400);
        const QImage shot = f.shot(750, 1314);
        // The picture is written only when the variable names a folder; the pixel checks run
        // either way.
        if (const QByteArray folder = qgetenv("KESTRO_WRITE_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
            QVERIFY(shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("ui-framework.png"))));
        }
        const QColor theme(0x12, 0xaf, 0x31);
        // Adds up the differences of the three channels, so a total under 30 allows for slight
        // blending.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
        };
        // (40, 30) is in the page's 76 high header; (600, 790) is 30 below the modal's top at 760,
        // in its header.
        QVERIFY(near(shot.pixelColor(40, 30), theme));
        QVERIFY(near(shot.pixelColor(600, 790), theme));
        QVERIFY(near(shot.pixelColor(375, 500), Qt::black));
        // The modal's backdrop at 0.92 over the page.
        QVERIFY(near(shot.pixelColor(375, 1200), QColor(20, 20, 20)));
        // Above the modal the page keeps its full colour, so the backdrop does not cover the whole
        // screen.
        QVERIFY(near(shot.pixelColor(40, 400), QColor(0xF6, 0xF6, 0xF6)));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
