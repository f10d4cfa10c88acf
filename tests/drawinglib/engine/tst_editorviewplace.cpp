#include "KestFixture.h"

#include "applib/application/views/View.h"

#include <QtTest>

using namespace kestro;

namespace {

// The recording view as a framework view, as the app's canvas is one.
class ShownFakeView : public View, public FakeEditorView {
public:
    ShownFakeView() : View(nullptr) {}
    int builds = 0;
    int disposals = 0;
    void buildView() override { ++builds; }
    void dispose() override
    {
        ++disposals;
        View::dispose();
    }
};

} // namespace

// The editor puts a canvas that is a framework view over its parent view, to
// fill it, and takes it away again when it is disposed.
class TestEditorViewPlace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { KestFixture::setUpManagers(); }

    void canvasJoinsAndLeavesTheParentView()
    {
        KestFixture kest;
        kest.story = std::make_shared<Story>();
        kest.story->create(2);
        auto parent = std::make_shared<View>(nullptr);
        parent->setViewSize(640, 900);
        auto shown = std::make_shared<ShownFakeView>();
        QStringList order;
        shown->onBegin = [&] { order << (shown->parent() == parent.get() ? "begin in parent" : "begin alone"); };
        auto editor = std::make_shared<EditorController>(kest.story, std::make_shared<FakePlayer>());
        editor->setViewFactory([shown](EditorController &) { return shown; });
        editor->registerView(parent);
        editor->edit();
        QCOMPARE(order, QStringList{"begin in parent"});
        QCOMPARE(shown->parent(), parent.get());
        QCOMPARE(shown->builds, 1);
        QCOMPARE(editor->view().get(), static_cast<View *>(shown.get()));
        QCOMPARE(shown->viewWidth(), 640.0);
        QCOMPARE(shown->viewHeight(), 900.0);

        editor->dispose();
        QVERIFY(!shown->parent());
        QCOMPARE(shown->disposals, 1);
        QCOMPARE(parent->numChildren(), 0);
    }

    // A view that is no framework view (the recording one) is left to its maker.
    void recordingViewStaysApart()
    {
        KestFixture kest;
        kest.build(1);
        QVERIFY(!kest.editor->view());
        QCOMPARE(kest.view->count(QStringLiteral("begin")), 1);
    }
};

QTEST_MAIN(TestEditorViewPlace)
#include "tst_editorviewplace.moc"
