#include "drawinglib/views/CanvasFixture.h"

#include "HttpReply.h"
#include "ShapeCatalogue.h"
#include "application/views/forms/ShapeForm.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/forms/LoadingForm.h"
#include "applib/application/views/lists/MobileList.h"
#include "applib/application/views/skins/InitialFadeScrollerSkin.h"
#include "applib/application/views/skins/InitialFadeVScrollBar.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Service.h"
#include "drawinglib/application/views/itemrenderers/ShapeTileItemRenderer.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/managers/Shapes.h"
#include "managers/KestroService.h"
#include "platform/display/Shape.h"
#include "platform/display/TextField.h"
#include "support/NetworkClock.h"
#include "support/TestHttpServer.h"

#include <cmath>

using namespace kestro;

namespace {

const QByteArray SHAPES = "/api/packages/1/shapes";

QByteArray shapePath(const QString &name)
{
    return "/api/shapes/" + name.toUtf8() + "/content";
}

// The look a tile's border shows: the selected one is square, the normal one rounded.
enum class Look { None, Normal, Selected };

Look lookOf(const ShapeTileItemRenderer *tile)
{
    if (!tile || !tile->border())
        return Look::None;
    const QString drawn = tile->border()->graphics().commandStrings().join(QLatin1Char(' '));
    if (drawn.contains(QLatin1String("drawRoundRect(")))
        return Look::Normal;
    return drawn.contains(QLatin1String("drawRect(")) ? Look::Selected : Look::None;
}

} // namespace

class TestShapePicker : public QObject {
    Q_OBJECT
    CanvasFixture c;
    std::unique_ptr<TestHttpServer> server;
    std::shared_ptr<ShapeForm> picker;
    QStringList answers;
    QList<bool> closes;

    // The picker as the edit bar opens it, on the editor's screen.
    void openPicker(const QString &package = QStringLiteral("1"), const QString &title = QStringLiteral("Shapes"))
    {
        answers.clear();
        closes.clear();
        picker = std::make_shared<ShapeForm>(c.editor.get(), package, title);
        picker->addEventListener(FormEvent::SELECT, [this](Event &event) {
            answers << static_cast<FormEvent &>(event).value.toString();
        });
        picker->addEventListener(FormEvent::CLOSED, [this](Event &event) {
            closes << static_cast<FormEvent &>(event).status;
        });
        c.view->addModal(picker);
    }
    bool waitFor(const std::function<bool()> &condition)
    {
        return test::NetworkClock::runUntil(*c.f.clock, condition, 10000);
    }
    // Until the list stands and every tile shows its shape.
    bool waitForTiles()
    {
        return waitFor([this] {
            MobileList *list = picker->shapeList();
            if (!list || !list->content()->visible())
                return false;
            for (int i = 0; i < list->rowCount(); ++i)
                if (!tileAt(i) || !tileAt(i)->shape())
                    return false;
            return true;
        });
    }
    // Until the picker stands where it slides to: before, its buttons and
    // tiles may lie below the screen, and a point on the screen is not the
    // same tile from one tap to the next.
    bool waitForStanding()
    {
        return waitFor([this] { return picker->y() == 0; });
    }
    bool waitForStandingTiles() { return waitForTiles() && waitForStanding(); }
    ShapeTileItemRenderer *tileAt(int i) const
    {
        return picker->shapeList() ? dynamic_cast<ShapeTileItemRenderer *>(picker->shapeList()->getItemRendererAt(i))
                                   : nullptr;
    }
    QStringList rowNames() const
    {
        QStringList names;
        const Value rows = picker->shapeList()->dataProvider();
        for (int i = 0; i < rows.size(); ++i)
            names << rows.at(i).get(QStringLiteral("name")).toString();
        return names;
    }
    QPointF centreOf(const DisplayObject *o) const { return o->getBounds(nullptr).center(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(Fonts::load()); }
    void init()
    {
        c.setUp();
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        // The local server's own premade shapes, served by the recording server.
        server->setReply(SHAPES, TestHttpServer::Reply::json(ShapeCatalogue::list(QStringLiteral("1")).body));
        for (const QString &name : ShapeCatalogue::names())
            server->setReply(shapePath(name), TestHttpServer::Reply::json(ShapeCatalogue::document(name).body));
        Configuration::Instance().setProperty(QStringLiteral("ServiceURL"), server->url(QStringLiteral("/api")));
        KestroService::Instance();
        c.openSettled();
    }
    void cleanup()
    {
        picker.reset();
        c.tearDown();
        server.reset();
    }

    // Three square tiles to a row under the header, in the server's order,
    // each drawing its own shape; the package was asked for once.
    void grid()
    {
        openPicker();
        QVERIFY(picker->loadingForm());
        QVERIFY(waitForTiles());
        QVERIFY(!picker->loadingForm());
        QCOMPARE(picker->parent(), static_cast<DisplayObjectContainer *>(c.f.root.get()));
        QCOMPARE(picker->headerLabel()->text(), QStringLiteral("Shapes"));
        QCOMPARE(picker->viewWidth(), 750.0);
        QCOMPARE(picker->viewHeight(), 1314.0);
        QCOMPARE(rowNames(), ShapeCatalogue::names());
        MobileList *list = picker->shapeList();
        QVERIFY(list->rowCount() > 3);
        QCOMPARE(list->y(), picker->header()->componentHeight());
        QCOMPARE(list->componentHeight(), 1314 - list->y());
        // The list lies under the header.
        QVERIFY(picker->getChildIndex(list) < picker->getChildIndex(picker->header()));
        const double side = 750 / 3.1;
        for (int i = 0; i < list->rowCount(); ++i) {
            const ShapeTileItemRenderer *tile = tileAt(i);
            QCOMPARE(tile->x(), 5 + (i % 3) * side);
            QCOMPARE(tile->y(), 25 + (i / 3) * side);
            QCOMPARE(tile->componentWidth(), side);
            QCOMPARE(tile->componentHeight(), side);
            QCOMPARE(tile->shape()->shapeName(), rowNames().at(i));
            QCOMPARE(lookOf(tile), Look::Normal);
        }
        QCOMPARE(server->requestsTo(SHAPES).size(), 1);
        QVERIFY(answers.isEmpty());
    }

    // A tap answers the name and leaves the picker open; the tapped tile is
    // the selected one until a second after the release, and the same tile
    // can be chosen again.
    void tapAnswersTheName()
    {
        openPicker();
        QVERIFY(waitForStandingTiles());
        picker->selectShape(rowNames().at(1));
        QCOMPARE(lookOf(tileAt(1)), Look::Selected);
        QVERIFY(answers.isEmpty());

        const QPointF at = centreOf(tileAt(4));
        c.f.tap(at);
        QCOMPARE(answers, QStringList{rowNames().at(4)});
        QCOMPARE(lookOf(tileAt(4)), Look::Selected);
        QCOMPARE(lookOf(tileAt(1)), Look::Normal);
        QCOMPARE(picker->shapeList()->selectedIndex(), -1);
        c.f.clock->advance(999);
        QCOMPARE(lookOf(tileAt(4)), Look::Selected);
        c.f.clock->advance(1);
        QCOMPARE(lookOf(tileAt(4)), Look::Normal);

        c.f.tap(at);
        QCOMPARE(answers, (QStringList{rowNames().at(4), rowNames().at(4)}));
        c.f.clock->advance(2000);
        QCOMPARE(picker->parent(), static_cast<DisplayObjectContainer *>(c.f.root.get()));
        QVERIFY(closes.isEmpty());
    }

    // What the tutorial drives: selectShape marks every tile of the name and
    // says nothing; chooseShape answers once per row of the name; before the
    // shapes have come both find nothing.
    void selectAndChoose()
    {
        server->setReply("/api/packages/2/shapes", [] {
            auto reply = TestHttpServer::Reply::json(R"({"results":[{"name":"guy"},{"name":"Car"},{"name":"guy"},)"
                                                     R"({"id":4},{"name":""}],"total_count":5})");
            reply.delayMs = 300;
            return reply;
        }());
        openPicker(QStringLiteral("2"), QStringLiteral("More"));
        c.f.clock->advance(10);
        picker->selectShape(QStringLiteral("guy"));
        picker->chooseShape(QStringLiteral("guy"));
        QVERIFY(answers.isEmpty());
        QVERIFY(waitForStandingTiles());
        // Entries without a name make no rows.
        QCOMPARE(rowNames(), (QStringList{"guy", "Car", "guy"}));

        picker->selectShape(QStringLiteral("guy"));
        QCOMPARE(lookOf(tileAt(0)), Look::Selected);
        QCOMPARE(lookOf(tileAt(1)), Look::Normal);
        QCOMPARE(lookOf(tileAt(2)), Look::Selected);
        QVERIFY(answers.isEmpty());
        picker->chooseShape(QStringLiteral("guy"));
        QCOMPARE(answers, (QStringList{"guy", "guy"}));
        picker->chooseShape(QStringLiteral("Nope"));
        QCOMPARE(answers.size(), 2);
        // One tap on a tile of a doubled name answers once per row.
        c.f.tap(centreOf(tileAt(2)));
        QCOMPARE(answers.size(), 4);
    }

    // Close slides the picker away with the status false and disposes it;
    // while the list loads, the indicator takes the tap on Close.
    void close()
    {
        server->setReply(SHAPES, [] {
            auto reply = TestHttpServer::Reply::json(ShapeCatalogue::list(QStringLiteral("1")).body);
            reply.delayMs = 300;
            return reply;
        }());
        openPicker();
        c.f.clock->advance(View::MODAL_IN_MS + View::LOADING_DELAY_MS);
        const QPointF close = centreOf(picker->closeButton());
        c.f.tap(close);
        QVERIFY(closes.isEmpty());
        QVERIFY(waitForTiles());
        c.f.tap(close);
        QCOMPARE(closes, QList<bool>{false});
        c.f.clock->advance(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS);
        QVERIFY(!picker->parent());
        QVERIFY(!picker->shapeList());
        QCOMPARE(picker->numChildren(), 0);
    }

    // A second opening is answered from the client's memory at once: no
    // request, no loading indicator.
    void secondOpeningFromMemory()
    {
        openPicker();
        QVERIFY(waitForTiles());
        c.view->removeModal(picker.get());
        c.f.clock->advance(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS);
        QVERIFY(!picker->parent());

        openPicker();
        QVERIFY(picker->shapeList());
        QVERIFY(!picker->loadingForm());
        QCOMPARE(rowNames(), ShapeCatalogue::names());
        QVERIFY(waitForTiles());
        QCOMPARE(server->requestsTo(SHAPES).size(), 1);
    }

    // A package that cannot be fetched leaves the grid empty under a tip;
    // an empty package is an empty grid without one.
    void failedFetch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("tip");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"down"})") << true;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << true;
        QTest::newRow("no results") << 200 << QByteArray(R"({"total_count":0})") << true;
        QTest::newRow("empty package") << 200 << QByteArray(R"({"results":[],"total_count":0})") << false;
    }
    void failedFetch()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, tip);
        server->setReply(SHAPES, TestHttpServer::Reply::json(body, status));
        openPicker();
        QVERIFY(waitFor([this] { return picker->shapeList() != nullptr; }));
        QVERIFY(!picker->loadingForm());
        QVERIFY(waitForStanding());
        QCOMPARE(picker->shapeList()->rowCount(), 0);
        QCOMPARE(picker->failedTip() != nullptr, tip);
        if (tip) {
            QCOMPARE(picker->failedTip()->text(), ShapeForm::FAILED_TIP);
            QCOMPARE(picker->failedTip()->parent(), static_cast<DisplayObjectContainer *>(picker.get()));
            QVERIFY(picker->failedTip()->y() > picker->shapeList()->y());
        }
        c.f.tap(centreOf(picker->closeButton()));
        QCOMPARE(closes, QList<bool>{false});
        if (!tip)
            return;
        // A failure is not remembered: the next opening asks again.
        server->setReply(SHAPES, TestHttpServer::Reply::json(ShapeCatalogue::list(QStringLiteral("1")).body));
        c.f.clock->advance(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS);
        openPicker();
        QVERIFY(waitForTiles());
        QCOMPARE(rowNames(), ShapeCatalogue::names());
        QVERIFY(!picker->failedTip());
    }

    // A tile that takes another row while its shape is on the way draws the
    // new row's shape only, and its selected look no longer answers for the old row.
    void lateAnswerOnAReusedTile()
    {
        const QString first = ShapeCatalogue::names().at(0);
        const QString second = ShapeCatalogue::names().at(1);
        server->setReply(shapePath(first), [&] {
            auto reply = TestHttpServer::Reply::json(ShapeCatalogue::document(first).body);
            reply.delayMs = 400;
            return reply;
        }());
        openPicker();
        QVERIFY(waitFor([this] { return picker->shapeList() && tileAt(0); }));
        ShapeTileItemRenderer *tile = tileAt(0);
        const Value oldRow = tile->data();
        QVERIFY(!tile->shape());
        const Value newRow = Value::record({{QStringLiteral("name"), second}});
        tile->setData(newRow);
        QVERIFY(!oldRow.has(ShapeTileItemRenderer::DRAW_SELECTED));
        QVERIFY(waitFor([&] { return tile->shape() != nullptr; }));
        QCOMPARE(tile->shape()->shapeName(), second);
        // The late answer for the old name comes and changes nothing.
        QVERIFY(waitFor([&] { return Shapes::Instance().getShapes().contains(first); }));
        QCOMPARE(tile->shape()->shapeName(), second);
        QCOMPARE(tile->numChildren(), 2);
        picker->selectShape(first);
        QCOMPARE(lookOf(tile), Look::Normal);
    }

    // Taken away while the package or the tiles' shapes are still on the
    // way, the picker and its tiles drop the answers.
    void disposedWithRequestsPending_data()
    {
        QTest::addColumn<bool>("listShown");
        QTest::newRow("package pending") << false;
        QTest::newRow("shapes pending") << true;
    }
    void disposedWithRequestsPending()
    {
        QFETCH(bool, listShown);
        const auto slow = [](const QByteArray &body) {
            auto reply = TestHttpServer::Reply::json(body);
            reply.delayMs = 200;
            return reply;
        };
        if (!listShown)
            server->setReply(SHAPES, slow(ShapeCatalogue::list(QStringLiteral("1")).body));
        for (const QString &name : ShapeCatalogue::names())
            server->setReply(shapePath(name), slow(ShapeCatalogue::document(name).body));
        openPicker();
        if (listShown)
            QVERIFY(waitFor([this] { return picker->shapeList() && picker->shapeList()->rowCount() > 0; }));
        const std::weak_ptr<ShapeForm> weak = picker;
        c.view->removeModal(picker.get());
        picker.reset();
        c.f.clock->advance(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS);
        QVERIFY(weak.expired());
        // Every tile had asked for its shape (at each layout pass) before it went.
        QVERIFY(server->waitForRequests(listShown ? int(ShapeCatalogue::names().size()) + 1 : 1));
        // The answers come for a picker and tiles that are gone, and ask for
        // nothing more. Requests sent before the removal may still wait for a
        // connection (the client keeps a few to a host): the count is read
        // once the client has none left on its way.
        QVERIFY(waitFor([] { return !Service::Instance().isBusy(); }));
        const qsizetype asked = server->requests().size();
        test::NetworkClock::run(*c.f.clock, 400);
        QVERIFY(!Service::Instance().isBusy());
        QCOMPARE(server->requests().size(), asked);
        if (!listShown)
            QCOMPARE(asked, 1);
    }

    // The server's "guy" as the scripted tutorial drives it: its second
    // child is the head, a group it enters and draws in; its fourth an arm
    // it turns.
    void guyAsTheTutorialTakesIt()
    {
        std::shared_ptr<ShapeComponent> guy;
        Shapes::Instance().loadShape(QStringLiteral("guy"),
                                     Shapes::Callback([&](const std::shared_ptr<ShapeComponent> &s) { guy = s; }));
        QVERIFY(waitFor([&] { return guy != nullptr; }));
        const auto &parts = guy->getChildComponents();
        QVERIFY(parts.size() > 3);
        const auto head = std::dynamic_pointer_cast<Group>(parts[1]);
        QVERIFY(head);
        QVERIFY(!head->getChildComponents().empty());
        // Strokes are placed in the head's units from its left and top: the
        // head starts at the guy's corner and spans it, its face in the middle.
        QCOMPARE(head->left(), 0.0);
        QCOMPARE(head->top(), 0.0);
        QCOMPARE(head->width(), guy->width());
        QVERIFY(!std::dynamic_pointer_cast<Group>(parts[3]));
        QVERIFY(parts[3]->left() > guy->width() / 2);
    }

    void picture()
    {
        openPicker();
        QVERIFY(waitForStandingTiles());
        // The scroll bar's fade is over: it starts with the list, however
        // long the shapes took to come.
        QVERIFY(waitFor([this] { return picker->shapeList()->skin()->verticalScrollBar()->isGone(); }));
        picker->selectShape(QStringLiteral("guy"));
        c.looksLike(QStringLiteral("shape-picker.png"), QStringLiteral("shape_picker.png"));
    }
};

QTEST_MAIN(TestShapePicker)
#include "tst_shapepicker.moc"
