/*
 * Checks how views enter, cover and leave one another on the fixture's root view, and how they
 * draw headers, fades and snapshots. Leaving often takes two stages: the stack or the close report
 * changes at once, the parent link only after a slide, so tests look at both and advance a manual
 * clock in between. Several tests destroy a view while such a timed step is pending, which works
 * only because they take it off the display and drop their own pointer too. The strings given to
 * poseAs() choose the device for the header and status band tests.
 */
#include "UiFixture.h"

#include "applib/application/views/forms/Form.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/forms/LoadingForm.h"
#include "applib/application/views/modals/Modal.h"
#include "applib/events/FormEvent.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"
#include "support/ReferenceImages.h"

using namespace kestro;

namespace {

// A form that draws a solid page, so that presses and pictures find it.
class PageForm : public Form {
public:
    explicit PageForm(Controller *c, quint32 colour = 0x3366CC) : Form(c), colour(colour) {}
    void buildView() override
    {
        // The base goes first; clear() then drops what may be drawn already, so the page is one
        // plain fill.
        Form::buildView();
        graphics().clear();
        graphics().beginFill(colour, 1);
        graphics().drawRect(0, 0, viewWidth(), viewHeight());
        graphics().endFill();
        ++builds;
    }
    quint32 colour;
    int builds = 0;
};

} // namespace

class TestViews : public QObject {
    Q_OBJECT
    UiFixture f;

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init() { f.setUp(); }
    void cleanup()
    {
        f.tearDown();
        // Undoes poseAs(), which the header and status band tests use, also when such a test has
        // failed.
        DeviceInfo::install(nullptr);
    }

    void buildsOnceAndDisposesOnRemoval()
    {
        // The local pointer keeps the form alive between the removal and the second adding, so the
        // same object comes back and must not build again.
        auto form = std::make_shared<PageForm>(f.app.get());
        f.root->addChild(form);
        QVERIFY(form->isConstructed());
        f.root->removeChild(form.get());
        f.root->addChild(form);
        QCOMPARE(form->builds, 1);
    }

    // The first form stands where it is; later ones slide in from the view's
    // right edge over 400 ms, hiding what lies beneath, and slide out again.
    void formStack()
    {
        auto first = std::make_shared<PageForm>(f.app.get());
        first->setX(30);
        f.root->addForm(first);
        QVERIFY(!first->animate);
        QCOMPARE(first->x(), 30.0);
        // The form keeps the 30 it was given at first, and is found at 0 once the time of a slide
        // has passed.
        f.clock->advance(400);
        QCOMPARE(first->x(), 0.0);

        auto second = std::make_shared<PageForm>(f.app.get());
        f.root->addForm(second);
        QCOMPARE(second->x(), 750.0);
        f.clock->advance(200);
        QVERIFY(second->x() > 0 && second->x() < 750);
        // 416 ms in all, a little past the 400 of the slide to leave room for its last step.
        f.clock->advance(216);
        QCOMPARE(second->x(), 0.0);
        QVERIFY(!first->visible());
        QCOMPARE(f.root->viewStack().size(), size_t(2));

        // The stack and the first form change at once, while the second stays a child until its
        // slide is over: still there at 420 ms, gone at 600.
        f.root->removeForm(second.get());
        QVERIFY(first->visible());
        QCOMPARE(f.root->viewStack().size(), size_t(1));
        f.clock->advance(420);
        QCOMPARE(second->x(), 750.0);
        QCOMPARE(second->parent(), f.root.get());
        f.clock->advance(180);
        QVERIFY(!second->parent());

        // The first form does not animate, so it leaves at once.
        f.root->removeForm(first.get());
        QVERIFY(!first->parent());
    }

    // The stack places and slides a form through the form's own setter, so a
    // form that keeps its first place stays there through both slides.
    void formsSlideThroughTheirOwnSetter()
    {
        struct PinnedForm : PageForm {
            using PageForm::PageForm;
            void setX(double x) override
            {
                writes << x;
                // Only the first non-zero write gets through to stay; kept is 0 until then.
                // setX(200) fills writes.at(0) and pins the form, the 750 from addForm() becomes
                // writes.at(1), and the slide's further steps are recorded but move nothing.
                if (kept == 0) {
                    kept = x;
                    PageForm::setX(x);
                }
            }
            QList<double> writes;
            double kept = 0;
        };
        // A form has to be in the stack already, or the pinned one would be the first and not
        // slide.
        f.root->addForm(std::make_shared<PageForm>(f.app.get()));
        auto pinned = std::make_shared<PinnedForm>(f.app.get());
        pinned->setX(200);
        f.root->addForm(pinned, false);
        QVERIFY(pinned->animate);
        f.clock->advance(200);
        QCOMPARE(pinned->x(), 200.0);
        QVERIFY(pinned->writes.size() > 3); // the start, then the slide's steps
        QCOMPARE(pinned->writes.at(1), 750.0);
        f.clock->advance(300);
        QCOMPARE(pinned->writes.last(), 0.0);
        f.root->removeForm(pinned.get());
        f.clock->advance(300);
        QVERIFY(pinned->writes.last() > 0);
        QCOMPARE(pinned->x(), 200.0);
        f.clock->advance(300);
        QVERIFY(!pinned->parent());
    }

    void addFormWithoutDetachHidesNothingAndFindsById()
    {
        auto first = std::make_shared<PageForm>(f.app.get());
        first->setName(QStringLiteral("First"));
        f.root->addForm(first);
        auto second = std::make_shared<PageForm>(f.app.get());
        second->setName(QStringLiteral("Second"));
        f.root->addForm(second, false);
        QVERIFY(first->visible());
        QCOMPARE(f.root->findForm(QStringLiteral("Second")), second);
        QVERIFY(!f.root->findForm(QStringLiteral("Third")));
        // Moves the form to the last child index and to the back of the stack, and hides the one
        // it passed, although that one was added without hiding anything.
        f.root->sendFormToTop(first);
        QCOMPARE(f.root->getChildIndex(first.get()), f.root->numChildren() - 1);
        QVERIFY(!second->visible());
        QCOMPARE(f.root->viewStack().back(), first);
    }

    // A tip leaves the display when its time is up but stays in the stack: the
    // next form is not the first, so it slides in. A destroyed entry is skipped.
    void tipStaysInTheStack()
    {
        auto tip = std::make_shared<HelperTipForm>(f.app.get(), QStringLiteral("Copied"));
        f.root->addForm(tip, false);
        f.clock->advance(750 + 40);
        QVERIFY(!tip->parent());
        QCOMPARE(f.root->viewStackSize(), 1);
        // Drops the last reference, as the tip has left the display: the stack does not keep its
        // entries alive. viewStack() returns only living ones, 0 here, while viewStackSize() still
        // counts the dead entry, which is enough to make the next form slide in.
        tip.reset();
        QCOMPARE(f.root->viewStack().size(), size_t(0));
        QCOMPARE(f.root->viewStackSize(), 1);
        QVERIFY(!f.root->findForm(QStringLiteral("HelperTipForm")));

        auto form = std::make_shared<PageForm>(f.app.get());
        f.root->addForm(form);
        QVERIFY(form->animate);
        QCOMPARE(form->x(), 750.0);

        f.root->clearViewStack();
        QCOMPARE(f.root->viewStackSize(), 0);
    }

    void clearViewStackEmptiesIt()
    {
        // Keeps the forms alive after the root lets go, so their parents can be read. The stack is
        // empty at once, but the forms are given 600 ms to slide out and leave.
        std::vector<std::shared_ptr<PageForm>> forms;
        for (int i = 0; i < 3; ++i) {
            forms.push_back(std::make_shared<PageForm>(f.app.get()));
            f.root->addForm(forms.back());
        }
        f.clock->advance(400);
        f.root->clearViewStack();
        QCOMPARE(f.root->viewStackSize(), 0);
        f.clock->advance(600);
        for (const auto &form : forms)
            QVERIFY(!form->parent());
    }

    // A form destroyed while it slides out is never touched by its removal step.
    void deferredRemovalOfAGoneForm()
    {
        // Makes the next form the second in the stack, so that its removal is delayed at all.
        // Taking that form off the display by hand and dropping the pointer destroys it, and 700
        // ms outlasts the 600 in which the removal step falls due.
        f.root->addForm(std::make_shared<PageForm>(f.app.get()));
        auto form = std::make_shared<PageForm>(f.app.get());
        f.root->addForm(form);
        f.root->removeForm(form.get());
        f.root->removeChild(form.get());
        form.reset();
        f.clock->advance(700);
        QCOMPARE(f.root->numChildren(), 1);
    }

    // Timed steps of views that are gone by then do nothing: a closed modal
    // taken away early, a tip removed before its time, a view destroyed while
    // its overlay waits to show.
    void deferredStepsOfGoneViews()
    {
        auto modal = std::make_shared<Modal>(f.app.get());
        f.root->addModal(modal);
        modal->close();
        f.root->removeChild(modal.get());
        modal.reset();

        // Added as a plain child and kept by this pointer, so the test can see that no late step
        // puts it back.
        auto tip = std::make_shared<HelperTipForm>(f.app.get(), QStringLiteral("Gone"));
        f.root->addChild(tip);
        f.root->removeChild(tip.get());
        QCOMPARE(tip->alpha(), 0.0);

        auto view = std::make_shared<View>(f.app.get());
        view->setViewSize(100, 100);
        f.root->addChild(view);
        // The overlay waits 25 ms before it shows, so destroying the view here leaves that step
        // pending.
        view->showLoading();
        f.root->removeChild(view.get());
        view.reset();

        f.clock->advance(2000);
        QCOMPARE(f.root->numChildren(), 0);
        QVERIFY(!tip->parent());
        QVERIFY(tip->alpha() <= 1);
    }

    void aViewOutlivesItsController()
    {
        auto owner = std::make_unique<TestRootController>();
        auto view = std::make_shared<View>(owner.get());
        QCOMPARE(view->controller(), owner.get());
        // The view does not own its controller: controller() turns null when the owner goes, and
        // alert() has to manage without one.
        owner.reset();
        QVERIFY(!view->controller());
        view->alert(QStringLiteral("Still here"));
        QCOMPARE(view->numChildren(), 1);
    }

    void attachShowsWhatTheOwnerHid()
    {
        auto child = std::make_shared<Sprite>();
        f.root->addChild(child);
        child->setVisible(false);
        f.root->attach();
        QVERIFY(child->visible());
    }

    // Modals land on the root view whichever view adds them, slide up over
    // 300 ms and, once closed, stay about half a second before they go.
    void modalsLiveOnTheRootView()
    {
        auto inner = std::make_shared<View>(f.app.get());
        inner->setViewSize(750, 1314);
        f.root->addChild(inner);
        auto modal = std::make_shared<Modal>(f.app.get());
        modal->setName(QStringLiteral("Settings"));
        // The resting place is cut to whole units: 40.7 ends as 40, where rounding would give 41.
        modal->setY(40.7);
        inner->addModal(modal);
        QCOMPARE(modal->parent(), f.root.get());
        QCOMPARE(modal->y(), 1314.0);
        f.clock->advance(320);
        QCOMPARE(modal->y(), 40.0);
        QCOMPARE(modal->headerLabel()->text(), QStringLiteral("Settings"));

        int closed = 0;
        modal->addEventListener(FormEvent::CLOSED, [&](Event &) { ++closed; });
        modal->close();
        // CLOSED goes out within close(), before the modal has moved. At 500 ms it is far down the
        // view but still a child; at 520 it is gone.
        QCOMPARE(closed, 1);
        QCOMPARE(modal->y(), 40.0);
        f.clock->advance(500);
        QCOMPARE(modal->parent(), f.root.get());
        QVERIFY(modal->y() > 1000);
        f.clock->advance(20);
        QVERIFY(!modal->parent());
    }

    void loadingOverlay()
    {
        f.root->showLoading();
        // Hidden after 20 of the 25 ms it waits, so the pending step must not bring it up later.
        f.clock->advance(20);
        f.root->hideLoading();
        f.clock->advance(100);
        QCOMPARE(f.root->numChildren(), 0);

        f.root->showLoading();
        f.root->showLoading();
        QCOMPARE(f.root->numChildren(), 1);
        LoadingForm *overlay = f.root->loadingForm();
        QCOMPARE(overlay->alpha(), 0.0);
        // It takes touches before it shows.
        QCOMPARE(f.stage->objectUnderPoint({10, 10}), static_cast<DisplayObject *>(overlay));
        f.clock->advance(25);
        QCOMPARE(overlay->alpha(), 1.0);
        QCOMPARE(overlay->formAlpha(), 0.95);
        // A modal overlay only swallows taps.
        f.tap({10, 10});
        QCOMPARE(f.root->loadingForm(), overlay);
        f.root->hideLoading();
        QVERIFY(!f.root->loadingForm());
        f.root->hideLoading();

        // Not modal: the same tap now takes the overlay away, without waiting for the clock.
        f.root->showLoading(false);
        f.clock->advance(30);
        f.tap({10, 10});
        QVERIFY(!f.root->loadingForm());
        QCOMPARE(f.root->numChildren(), 0);
    }

    void fades_data()
    {
        QTest::addColumn<bool>("out");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("doneBy");
        // interval is the change of alpha per step, not a time. Fading out takes steps of 5 ms: 1
        // / 0.15 needs 7 of them, 35 ms.
        QTest::newRow("out 0.15 to 0") << true << 0.15 << 0.0 << 35;
        // Also 35 ms, though 4 steps would reach 0.5: the target does not shorten a fade-out.
        QTest::newRow("out 0.15 to 0.5") << true << 0.15 << 0.5 << 35;
        QTest::newRow("in 0.3 to 1") << false << 0.3 << 1.0 << 8;
        // Fading in takes steps of 2 ms and does end sooner for a lower target: 0.8 / 0.15 needs 6
        // steps, 12 ms, where going on to 1 would need 7.
        QTest::newRow("in 0.15 to 0.8") << false << 0.15 << 0.8 << 12;
    }
    void fades()
    {
        QFETCH(bool, out);
        QFETCH(double, interval);
        QFETCH(double, target);
        QFETCH(int, doneBy);
        auto view = std::make_shared<View>(f.app.get());
        f.root->addChild(view);
        view->setAlpha(out ? 1 : 0);
        int calls = 0;
        if (out)
            view->fadeOutView(interval, target, [&] { ++calls; });
        else
            view->fadeInView(interval, target, [&] { ++calls; });
        f.clock->advance(doneBy - 1);
        QCOMPARE(calls, 0);
        f.clock->advance(1);
        QCOMPARE(calls, 1);
        QCOMPARE(view->alpha(), target);
        // Time beyond the end shows that no further step runs and that the callback is not
        // repeated.
        f.clock->advance(100);
        QCOMPARE(calls, 1);
        QCOMPARE(view->alpha(), target);
    }

    void fadeOfAGoneViewStops()
    {
        auto view = std::make_shared<View>(f.app.get());
        bool called = false;
        view->fadeOutView(0.15, 0, [&] { called = true; });
        // The view was never put on the display, so this drops its last reference and the pending
        // steps find it gone.
        view.reset();
        f.clock->advance(100);
        QVERIFY(!called);
    }

    // A picture of the view one row taller than it, white where nothing is
    // drawn, and cut to the crop when asked.
    void snapshots()
    {
        auto view = std::make_shared<View>(f.app.get());
        view->setViewSize(40, 30);
        view->setY(12);
        view->graphics().beginFill(0xFF0000, 1);
        view->graphics().drawRect(0, 0, 20, 30);
        view->graphics().endFill();
        f.root->addChild(view);
        // Only the left 20 of 40 columns are red, so column 5 is red and column 30 white. The
        // snapshot takes over the view's y but is left off the display for the caller to place.
        auto snap = f.root->createSnapshot(view.get());
        QCOMPARE(snap->name(), QStringLiteral("Snapshot"));
        QCOMPARE(snap->y(), 12.0);
        auto *bitmap = dynamic_cast<Bitmap *>(snap->getChildAt(0));
        QVERIFY(bitmap);
        QCOMPARE(bitmap->bitmapData().size(), QSize(40, 31));
        QCOMPARE(QColor(bitmap->bitmapData().pixel(5, 5)), QColor(Qt::red));
        QCOMPARE(QColor(bitmap->bitmapData().pixel(30, 5)), QColor(Qt::white));
        QVERIFY(!snap->parent());

        // Covers the view's columns 15 to 24: pixel 2 is column 17, still red, and pixel 8 is
        // column 23, past the fill that ends at 20.
        auto cut = f.root->createSnapshot(view.get(), QRectF(15, 0, 10, 8));
        const QImage c = static_cast<Bitmap *>(cut->getChildAt(0))->bitmapData();
        QCOMPARE(c.size(), QSize(10, 8));
        QCOMPARE(QColor(c.pixel(2, 2)), QColor(Qt::red));
        QCOMPARE(QColor(c.pixel(8, 2)), QColor(Qt::white));
    }

    void header_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<double>("y");
        QTest::newRow("desktop") << QStringLiteral("Qt Linux") << 0.0;
        QTest::newRow("ios") << QStringLiteral("Adobe iOS") << 35.0;
    }
    // On iOS the header sits 35 units lower, under a band of its colour.
    void header()
    {
        QFETCH(QString, manufacturer);
        QFETCH(double, y);
        // Both rows name an iPhone system, so the manufacturer alone decides about the shift.
        f.poseAs(manufacturer, QStringLiteral("iPhone OS 9.1 iPhone7,2"));
        auto view = std::make_shared<View>(f.app.get());
        view->setViewSize(750, 1314);
        f.root->addChild(view);
        view->buildHeader(QStringLiteral("My Kests"));
        QCOMPARE(view->header()->y(), y);
        QCOMPARE(view->header()->componentHeight(), 76.0);
        TextField *label = view->headerLabel();
        // Two thirds of the width less 10, which is 490, centred by an x of 375 - 245 = 130.
        QCOMPARE(label->boxWidth(), 2 * 750 / 3.0 - 10);
        QCOMPARE(label->x(), 375 - label->boxWidth() / 2);
        QVERIFY(label->defaultTextFormat().bold);
        QCOMPARE(label->defaultTextFormat().color, 0xFFFFFFu);
        QVERIFY(view->header()->getChildByName(QStringLiteral("TopShadow")));
        QCOMPARE(view->header()->getChildByName(QStringLiteral("TopShadow"))->y(), 76.0);
        // Measured from the header itself: on iOS the band reaches 35 up, from y 35 back to the
        // top edge of the view.
        QCOMPARE(view->header()->graphics().bounds().top(), y > 0 ? -35.0 : -10.0);
    }

    // A title too long for the label at its size is brought down until it
    // fits (a user's name on a narrow phone); one that fits keeps the size.
    void headerTitleFits_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("shrunk");
        QTest::newRow("short, design width") << 750.0 << "My Kests" << false;
        QTest::newRow("long, narrow") << 540.0 << "Kest by a rather long username" << true;
        QTest::newRow("set again, short") << 540.0 << "Kest" << false;
    }
    void headerTitleFits()
    {
        QFETCH(double, width);
        QFETCH(QString, title);
        QFETCH(bool, shrunk);
        auto view = std::make_shared<View>(f.app.get());
        view->setViewSize(width, 1314);
        f.root->addChild(view);
        view->buildHeader(QStringLiteral("A"));
        TextField *label = view->headerLabel();
        // Read while the title is a single letter, which fits without being reduced.
        const double full = label->defaultTextFormat().size;
        // The long title goes first in each row, so the short ones show that the size goes back up
        // and does not stay reduced.
        view->setHeaderTitle(QStringLiteral("Kest by a rather long username"));
        view->setHeaderTitle(title);
        QCOMPARE(label->text(), title);
        QVERIFY(label->textWidth() <= label->boxWidth());
        QCOMPARE(label->defaultTextFormat().size < full, shrunk);
        QVERIFY(label->defaultTextFormat().size >= full / 2);
    }

    void statusBand_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("band");
        QTest::newRow("iOS 7") << QStringLiteral("Adobe iOS") << QStringLiteral("iPhone OS 7.0 iPhone5,1") << true;
        // Two digits, so the version has to be compared as a number; as text, 10 would sort before
        // 7.
        QTest::newRow("iOS 10") << QStringLiteral("Adobe iOS") << QStringLiteral("iPhone OS 10.3 iPhone9,1") << true;
        QTest::newRow("iOS 6") << QStringLiteral("Adobe iOS") << QStringLiteral("iPhone OS 6.1 iPhone4,1") << false;
        QTest::newRow("Android") << QStringLiteral("Android Linux") << QStringLiteral("Linux 3.4") << false;
    }
    void statusBand()
    {
        QFETCH(QString, manufacturer);
        QFETCH(QString, os);
        QFETCH(bool, band);
        f.poseAs(manufacturer, os);
        auto view = std::make_shared<View>(f.app.get());
        view->setViewSize(750, 1314);
        view->positionBanner();
        QCOMPARE(view->graphics().isEmpty(), !band);
        // The band spans y -28 to 12, and goFullScreen() moves the view up by those same 28 only
        // where there is a band.
        if (band)
            QCOMPARE(view->graphics().bounds(), QRectF(0, -28, 750, 40));
        view->goFullScreen();
        QCOMPARE(view->y(), band ? -28.0 : 0.0);
    }

    void headerPicture()
    {
        auto view = std::make_shared<View>(f.app.get());
        view->setViewSize(750, 200);
        f.root->addChild(view);
        view->buildHeader(QStringLiteral("My Kests"));
        // 120 rows take in the header of 76 and the shadow beneath it.
        const QImage shot = f.shot(750, 120).scaled(375, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference = ReferenceImages::load(shot, QStringLiteral(KESTRO_TEST_DATA "/applib/ui/data/header.png"));
        QVERIFY(!reference.isNull());
        QVERIFY(ReferenceImages::differingPixels(shot, reference) < 40);
    }
};

QTEST_MAIN(TestViews)
#include "tst_views.moc"
