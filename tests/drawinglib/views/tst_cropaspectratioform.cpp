#include "CropFormFixture.h"

#include "drawinglib/engine/FakePlayer.h"

#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Story.h"


using namespace kestro;

// The background's crop form: a fixed frame in the kest's proportions over a
// picture that pinches and moves beneath it.
class TestCropAspectRatioForm : public QObject {
    Q_OBJECT
    CropFormFixture c;

    void setPage(double width, double height)
    {
        Configuration::Instance().setProperty(QStringLiteral("StoryWidth"), width);
        Configuration::Instance().setProperty(QStringLiteral("StoryHeight"), height);
    }
    std::shared_ptr<CropAspectRatioForm> open(QSize picture)
    {
        return c.open<CropAspectRatioForm>(positionPicture(picture.width(), picture.height()),
                                           QStringLiteral("Rectangle"), QStringLiteral("Crop Background"));
    }
    bool onRoot(const DisplayObject *object) const { return object && object->parent() == c.f.root.get(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        c.setUp();
        setPage(600, 600);
    }
    void cleanup() { c.tearDown(); }

    // The largest rectangle of the page's proportions inside the picture's
    // inset box, centred, grown by the line width; "Ok" untouched cuts it,
    // limited to the picture: as tall as a wider picture, as wide as a
    // narrower one.
    void theFrameHasThePagesProportions_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRect>("cut");
        // Both pictures are shown at their own size.
        const QSize wide(650, 487), narrow(558, 744);
        QTest::newRow("square page, wider picture")
            << QSizeF(600, 600) << false << wide << QRectF(131, 269, 488, 488) << QRect(81, 0, 488, 487);
        QTest::newRow("square page, narrower picture")
            << QSizeF(600, 600) << false << narrow << QRectF(95.5, 233.5, 559, 559) << QRect(0, 92, 558, 559);
        QTest::newRow("600 x 300 page, wider picture")
            << QSizeF(600, 300) << false << wide << QRectF(49.5, 348, 651, 330) << QRect(0, 79, 650, 330);
        QTest::newRow("600 x 300 page, narrower picture")
            << QSizeF(600, 300) << false << narrow << QRectF(95.5, 371, 559, 284) << QRect(0, 230, 558, 284);
        // The edited kest's own size counts, not the size new kests get.
        QTest::newRow("600 x 300 kest in the editor")
            << QSizeF(600, 300) << true << wide << QRectF(49.5, 348, 651, 330) << QRect(0, 79, 650, 330);
    }
    void theFrameHasThePagesProportions()
    {
        QFETCH(QSizeF, page);
        QFETCH(bool, edited);
        QFETCH(QSize, picture);
        QFETCH(QRectF, frame);
        QFETCH(QRect, cut);
        std::shared_ptr<EditorController> editor;
        if (edited) {
            setPage(page.width(), page.height());
            auto story = std::make_shared<Story>();
            story->create(1);
            setPage(600, 600);
            editor = std::make_shared<EditorController>(story, std::make_shared<FakePlayer>());
        } else {
            setPage(page.width(), page.height());
        }
        auto form = std::make_shared<CropAspectRatioForm>(editor ? static_cast<Controller *>(editor.get())
                                                                 : static_cast<Controller *>(c.f.app.get()),
                                                          positionPicture(picture.width(), picture.height()),
                                                          QStringLiteral("Crop Background"), QStringLiteral("Rectangle"));
        c.form = form;
        c.answers.listen(*form);
        c.f.root->addModal(form);
        c.f.clock->advance(View::MODAL_IN_MS + 10);
        QCOMPARE(QSize(int(form->imageWidth()), int(form->imageHeight())), picture);
        QCOMPARE(form->frameRect(), frame);
        // The frame layer: at the picture area's top, above everything, no touches.
        Sprite *border = form->border();
        QCOMPARE(QPointF(border->x(), border->y()), QPointF(0, 94));
        QCOMPARE(form->getChildIndex(border), form->numChildren() - 1);
        QVERIFY(!border->mouseEnabled() && !border->mouseChildren());
        QCOMPARE(border->graphics().bounds(), frame.adjusted(-4.5, -4.5, 4.5, 4.5));
        QVERIFY(!form->cropBar()->visible() && !form->zoomButton()->visible() && !form->toolLayer()->visible());
        c.tapOk();
        QCOMPARE(c.answers.order, (QStringList{"FormSelect", "FormClosed"}));
        QCOMPARE(c.answers.maskType(), QStringLiteral("Rectangle"));
        QVERIFY(c.answers.points().isEmpty());
        QCOMPARE(sourceRectOf(c.answers.cut), cut);
    }

    // Pinch and pan are on from the start, through the stage; the frame stays.
    void thePictureMovesBeneathTheFrame_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<QRect>("cut");
        // Zoom 2 about the centre: half as wide and high about the same centre.
        QTest::newRow("zoom 2") << 2.0 << QPointF() << QRect(203, 122, 244, 244);
        QTest::newRow("pinched below 1") << 0.5 << QPointF() << QRect(81, 0, 488, 487);
        // Moved to cover the frame in part: limited to the picture, no
        // longer square (the editor stretches it over the page all the same).
        QTest::newRow("partly covered") << 1.0 << QPointF(300, 0) << QRect(0, 0, 269, 487);
        QTest::newRow("zoomed and partly covered") << 2.0 << QPointF(0, -400) << QRect(203, 322, 244, 165);
        QTest::newRow("moved out of the frame") << 1.0 << QPointF(800, 0) << QRect();
    }
    void thePictureMovesBeneathTheFrame()
    {
        QFETCH(double, scale);
        QFETCH(QPointF, pan);
        QFETCH(QRect, cut);
        auto form = open(QSize(650, 487));
        const QRectF frame = form->frameRect();
        const QPointF centre(375, 94 + 513);
        c.pinch(centre, scale);
        QCOMPARE(form->zoom(), std::max(1.0, scale));
        if (!pan.isNull()) {
            // Pressed right on the frame's line: the layer takes no touches.
            const QPointF on = form->border()->localToGlobal(frame.topLeft() + QPointF(0, 100));
            c.drag(on, on + pan);
        }
        QCOMPARE(form->frameRect(), frame);
        c.tapOk();
        if (cut.isNull()) {
            QCOMPARE(c.tips(), QStringList{CropForm::EMPTY_SELECTION});
            QVERIFY(c.answers.order.isEmpty());
            QVERIFY(onRoot(form.get()));
            return;
        }
        QCOMPARE(c.answers.order, (QStringList{"FormSelect", "FormClosed"}));
        QCOMPARE(sourceRectOf(c.answers.cut), cut);
    }

    // Its own tip, once, whatever the crop form's tip did.
    void itsUsageTipIsItsOwn()
    {
        c.tearDown();
        c.setUp(750, 1314, false);
        open(QSize(650, 487));
        QCOMPARE(c.tips(), QStringList{CropAspectRatioForm::USAGE_TIP});
        QCOMPARE(CropAspectRatioForm::USAGE_TIP, QStringLiteral("Pinch or scroll the image to\ncrop your background"));
        QVERIFY(Tips::Instance().hasSeen(CropAspectRatioForm::USAGE_TIP_ID));
        QVERIFY(!Tips::Instance().hasSeen(CropForm::USAGE_TIP_ID));
        c.f.clock->advance(CropForm::USAGE_TIP_MS + 100);
        QVERIFY(c.tips().isEmpty());
        open(QSize(650, 487));
        QVERIFY(c.tips().isEmpty());
        c.open(positionPicture(650, 487));
        QCOMPARE(c.tips(), QStringList{CropForm::USAGE_TIP});
    }

    void closeAnswersFalse()
    {
        auto form = open(QSize(650, 487));
        c.tapButton(*form->closeButton());
        QCOMPARE(c.answers.order, QStringList{"FormClosed"});
        QVERIFY(!c.answers.status);
    }

    // The background form, zoomed and moved, with its frame.
    void looksRight()
    {
        auto form = c.open<CropAspectRatioForm>(samplePhoto(1600, 1200), QStringLiteral("Rectangle"),
                                                QStringLiteral("Crop Background"));
        c.pinch(QPointF(375, 607), 1.4);
        c.drag(QPointF(375, 607), QPointF(300, 640));
        c.looksLike(QStringLiteral("crop-background.png"), QStringLiteral("cropbackground.png"));
    }
};

QTEST_MAIN(TestCropAspectRatioForm)
#include "tst_cropaspectratioform.moc"
