/*
 * Follows a picture from its source (photo library, file dialog or camera) through decoding and
 * cropping into the story, with fakes in place of the platform services. A case calls build(),
 * asks the editor for media with createMedia(), hands bytes to a fake, and then finds the request
 * for a crop form in crops. answerCrop() plays the user's confirmation, after which the case looks
 * at the components, the undo stack and the stored frames. The fakes are installed globally, so
 * cleanup() has to replace them before the next case runs.
 */
#include "KestFixture.h"

#include "applib/events/FormEvent.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/managers/Media.h"
#include "platform/dialogs/FakeFilePicker.h"
#include "platform/media/FakeCameraCapture.h"
#include "platform/media/FakePermissions.h"
#include "platform/media/FakePhotoLibrary.h"
#include "platform/media/PictureDecoder.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace kestro;

namespace {

// The recording view with the loading form and the modals it is asked to show.
class MediaView : public FakeEditorView {
public:
    // Counts up on show and down on hide, so 0 after a load means that the calls were paired.
    int loading = 0;
    std::vector<std::shared_ptr<EventDispatcher>> forms;
    void showLoading() override { ++loading; }
    void hideLoading() override { --loading; }
    void addCropForm(const std::shared_ptr<EventDispatcher> &form) override { forms.push_back(form); }
};

// The arguments of one call to the crop form factory, kept so that a case can check what the user
// would have been shown.
struct CropRequest {
    QImage picture;
    QString title;
    QString maskType;
    bool aspect = false;
};

// A 4 x 2 picture of 16-pixel blocks, white but for a red top-left block.
QImage markedPicture()
{
    // The sides differ and the red block sits in a corner, so a turn shows both in the size and in
    // where the red lands. Sixteen pixels cover whole 8-pixel JPEG blocks, which keeps the middle
    // of the block clearly red after lossy coding.
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    return picture;
}

// The picture as a JPEG carrying an EXIF orientation entry.
QByteArray jpegWithOrientation(const QImage &picture, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 100);
    // A little-endian TIFF header: the byte order mark, the number 42 and the offset 8, where the
    // directory follows at once. The length is given because the literal holds zero bytes, at
    // which a plain C string would end.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto put16 = [&tiff](quint16 v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    put16(1);              // one entry
    put16(0x0112);         // Orientation
    put16(3);              // SHORT
    put32(1);              // one value
    // A SHORT fills only the first two of the entry's four value bytes; the zero after it pads the
    // rest.
    put16(quint16(orientation));
    put16(0);
    put32(0);              // no next directory
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The segment length counts its own two bytes but not the marker. Here the block has 6 + 26 =
    // 32 bytes, so 34 is written, high byte first, unlike the little-endian data inside.
    const quint16 length = quint16(app1.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xff));
    segment += app1;
    // The first two bytes are the start-of-image marker. The Exif segment goes right behind it,
    // ahead of the other segments.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool isRed(QRgb pixel)
{
    // Margins instead of equality, because JPEG coding shifts colours a little. White fails on
    // green and blue.
    return qRed(pixel) > 200 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

} // namespace

class TestPictureImport : public QObject {
    Q_OBJECT

    KestFixture kest;
    std::shared_ptr<MediaView> view;
    // Filled by the factory that build() installs, in the order of the requests.
    std::vector<CropRequest> crops;
    // The form handed out last. It is a bare dispatcher: the editor listens to it, and the cases
    // send it the events a real form would.
    std::shared_ptr<EventDispatcher> form;
    // The four pointers own nothing. They point at the objects that build() installs, and
    // cleanup() replaces those without clearing the pointers, so a case has to call build() before
    // using them.
    FakeFilePicker *picker = nullptr;
    FakePhotoLibrary *library = nullptr;
    FakeCameraCapture *camera = nullptr;
    FakePermissions *permissions = nullptr;
    QTemporaryDir dir;

    // The argument chooses the path of a Library request: with a supported photo library the bytes
    // come through library->deliver(), without one the editor opens the file dialog and
    // picker->choose() supplies a path.
    void build(bool withLibrary)
    {
        kest.build();
        view = std::make_shared<MediaView>();
        kest.editor->setEditorView(view);
        kest.editor->setCropFormFactory([this](EditorController &, const QImage &picture, const QString &title,
                                               const QString &maskType, bool aspect) {
            crops.push_back({picture, title, maskType, aspect});
            form = std::make_shared<EventDispatcher>();
            return form;
        });
        picker = static_cast<FakeFilePicker *>(&FilePicker::install(std::make_unique<FakeFilePicker>()));
        library = static_cast<FakePhotoLibrary *>(&PhotoLibrary::install(std::make_unique<FakePhotoLibrary>()));
        library->supported = withLibrary;
        camera = static_cast<FakeCameraCapture *>(&CameraCapture::install(std::make_unique<FakeCameraCapture>()));
        permissions = static_cast<FakePermissions *>(&Permissions::install(std::make_unique<FakePermissions>()));
        permissions->granted = true;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    QByteArray png(const QImage &picture)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }
    // Sends SELECT on the current form, with the cut picture as the selection and the mask's type
    // and points as the value. The form exists only once a picture has been decoded, so deliver or
    // choose one first.
    void answerCrop(const QImage &cut, const QString &maskType = QStringLiteral("Rectangle"),
                    const Value &points = Value::list())
    {
        FormEvent selected(FormEvent::SELECT);
        selected.selection = Value(cut);
        Value value = Value::record();
        value.set(QStringLiteral("maskType"), maskType);
        value.set(QStringLiteral("points"), points);
        selected.value = value;
        form->dispatchEvent(selected);
    }
    static double n(const std::shared_ptr<Component> &c, const char *name)
    {
        return c->getProperty(QString::fromLatin1(name)).toNumber();
    }

private Q_SLOTS:
    void init()
    {
        KestFixture::setUpManagers();
        crops.clear();
        form.reset();
    }
    void cleanup()
    {
        // The fixture goes first and the managers last, so the editor is let go while the services
        // and managers are still in place.
        kest = KestFixture();
        view.reset();
        form.reset();
        CameraCapture::install(nullptr);
        PhotoLibrary::install(nullptr);
        Permissions::install(nullptr);
        FilePicker::install(std::make_unique<FakeFilePicker>());
        Manager::destroyAll();
    }

    void aCutOutIsSizedIntoTheCanvas_data()
    {
        QTest::addColumn<QSize>("cut");
        QTest::addColumn<QRectF>("box");
        // The long side becomes 420 and the other keeps the ratio: 4000 x 3000 scales by 0.105 to
        // 420 x 315. Centred in 600 x 600 this leaves (600 - 420) / 2 = 90 at the left and (600 -
        // 315) / 2 = 142.5 at the top.
        QTest::newRow("landscape") << QSize(4000, 3000) << QRectF(90, 142.5, 420, 315);
        QTest::newRow("portrait") << QSize(3000, 4000) << QRectF(142.5, 90, 315, 420);
    }
    void aCutOutIsSizedIntoTheCanvas()
    {
        QFETCH(QSize, cut);
        QFETCH(QRectF, box);
        build(false);
        kest.editor->createMedia(QStringLiteral("Library"), nullptr, QStringLiteral("Image"));
        // The desktop has no photo library: the file dialog stands in for it.
        QCOMPARE(picker->opens, 1);
        QCOMPARE(picker->title, QStringLiteral("Open"));
        QCOMPARE(picker->filter, QStringLiteral("Images (*.jpg *.png *.gif)"));
        // The size of the chosen file does not matter for the placing: the box is worked out from
        // the cut that answerCrop() returns.
        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::blue);
        picker->choose(writeFile(QStringLiteral("small.png"), png(small)));
        QCOMPARE(crops.size(), size_t(1));
        QCOMPARE(crops[0].title, QStringLiteral("Crop Image"));
        QVERIFY(!crops[0].aspect);
        QCOMPARE(view->loading, 0);
        QCOMPARE(view->forms.size(), size_t(1));
        const size_t before = kest.editor->executionStack().size();
        QImage picture(cut, QImage::Format_RGB32);
        picture.fill(Qt::green);
        answerCrop(picture, QStringLiteral("Polygon"), Value::list({0, 0.5, 10, 0}));
        QCOMPARE(kest.editor->executionStack().size(), before + 1);
        // Both commands share one entry, so a single undo takes back the whole import.
        QCOMPARE(kest.editor->executionStack().back().size(), size_t(2));
        auto made = std::dynamic_pointer_cast<ImageGroup>(kest.canvasOf(0)->getChildComponents().back());
        QVERIFY(made);
        QCOMPARE(n(made, "left"), box.left());
        QCOMPARE(n(made, "top"), box.top());
        // On the frame where the import is made, the group is stored 0.1 larger than the computed
        // box; the picture inside has to arrive at that same size below.
        QCOMPARE(n(made, "width"), box.width() + 0.1);
        QCOMPARE(n(made, "height"), box.height() + 0.1);
        QCOMPARE(made->getProperty(QStringLiteral("maskType")).toString(), QStringLiteral("Polygon"));
        QCOMPARE(kest.editor->selected().size(), size_t(1));
        QCOMPARE(kest.editor->selected()[0]->id(), made->id());
        auto image = made->getChildComponents().front();
        const QString uid = image->getProperty(QStringLiteral("source")).toString();
        QVERIFY(Media::Instance().getAsset(uid));
        QCOMPARE(image->getProperty(QStringLiteral("maskPoints")).toString(), QStringLiteral("0,0.5,10,0"));
        // Once the picture has settled it has its group's size, not a nudge off it.
        KestFixture::clock().advance(100);
        QCOMPARE(n(image, "width"), box.width() + 0.1);
        QCOMPARE(n(image, "height"), box.height() + 0.1);
        QCOMPARE(n(made, "width"), box.width() + 0.1);
        // Linked: the later frames hold it too, with their own drawing intact.
        QCOMPARE(kest.childIds(2).size(), 4);
        // The last frame held a, b and c, so a fourth child is the linked group. Its a stands at
        // 10 * 2 = 20, a place of its own that the import must not overwrite.
        QCOMPARE(kest.number(2, {"a"}, QStringLiteral("left")), 20.0);
    }

    void orientationIsAppliedOnEveryPath_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("redBlock");
        QTest::newRow("1") << 1 << false << QSize(64, 32) << QPoint(8, 8);
        QTest::newRow("2 (a mirror): as decoded") << 2 << false << QSize(64, 32) << QPoint(8, 8);
        // The centre of the red block starts at (8, 8) in 64 x 32. A half turn takes it to (64 -
        // 8, 32 - 8) = (56, 24). Orientation 6, a quarter turn clockwise, gives (32 - 8, 8) = (24,
        // 8), and 8, the other way, gives (8, 64 - 8) = (8, 56).
        QTest::newRow("3") << 3 << false << QSize(64, 32) << QPoint(56, 24);
        QTest::newRow("6") << 6 << false << QSize(32, 64) << QPoint(24, 8);
        QTest::newRow("8") << 8 << false << QSize(32, 64) << QPoint(8, 56);
        QTest::newRow("6 from a file") << 6 << true << QSize(32, 64) << QPoint(24, 8);
    }
    void orientationIsAppliedOnEveryPath()
    {
        QFETCH(int, orientation);
        QFETCH(bool, fromFile);
        QFETCH(QSize, size);
        QFETCH(QPoint, redBlock);
        build(!fromFile);
        const QByteArray bytes = jpegWithOrientation(markedPicture(), orientation);
        const size_t mark = Logger::Instance().entries().size();
        kest.editor->createMedia(QStringLiteral("Library"), nullptr, QStringLiteral("Image"));
        if (fromFile)
            picker->choose(writeFile(QStringLiteral("photo.jpg"), bytes));
        else
            library->deliver(bytes);
        QCOMPARE(crops.size(), size_t(1));
        QCOMPARE(crops[0].picture.size(), size);
        QVERIFY(isRed(crops[0].picture.pixel(redBlock)));
        QStringList lines;
        for (size_t i = mark; i < Logger::Instance().entries().size(); ++i)
            lines << Logger::Instance().entries()[i].message;
        // A line is logged for each orientation but 1, the mirror included, although its picture
        // stays as decoded.
        QCOMPARE(lines.contains(QStringLiteral("Image orientation: %1").arg(orientation)), orientation != 1);
    }

    void cameraAndPermissions()
    {
        build(true);
        camera->supported = false;
        kest.editor->createMedia(QStringLiteral("Camera"));
        QCOMPARE(camera->launches, 0);
        camera->supported = true;
        // Without permission the editor asks first and launches only from the answer: a refusal
        // leaves the count at 0, a grant brings it to 1.
        permissions->granted = false;
        kest.editor->createMedia(QStringLiteral("Camera"));
        QCOMPARE(permissions->requests.size(), size_t(1));
        permissions->answer(false);
        QCOMPARE(camera->launches, 0);
        // Withdrawn again before the second request, so that it too has to ask.
        permissions->granted = false;
        kest.editor->createMedia(QStringLiteral("Camera"));
        permissions->answer(true);
        QCOMPARE(camera->launches, 1);
        camera->deliver(png(markedPicture()));
        QCOMPARE(crops.size(), size_t(1));
        // Closed without a choice: passed on, nothing recorded.
        const size_t before = kest.editor->executionStack().size();
        int closed = 0;
        kest.editor->addEventListener(FormEvent::CLOSED, [&closed](Event &) { ++closed; });
        form->dispatchEvent(FormEvent(FormEvent::CLOSED));
        QCOMPARE(closed, 1);
        QCOMPARE(kest.editor->executionStack().size(), before);
    }

    void anUnreadablePictureHidesTheLoadingFormAndSaysSo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("junk") << QByteArray("not a picture at all");
        QTest::newRow("empty") << QByteArray();
        // A PNG header claiming 100000 x 100000 pixels, with nothing behind it.
        QByteArray huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (quint32 side : {100000u, 100000u}) {
            // PNG stores its numbers high byte first, whatever the order of the machine.
            const quint32 big = qToBigEndian(side);
            huge.append(reinterpret_cast<const char *>(&big), 4);
        }
        // Completes the 13 header bytes: 8 bits a channel, colour type 6 (RGB with alpha), then
        // compression, filter and interlace methods 0.
        huge.append("\x08\x06\0\0\0", 5);
        huge.append(QByteArray(4, '\0'));
        QTest::newRow("claims to be huge") << huge;
    }
    void anUnreadablePictureHidesTheLoadingFormAndSaysSo()
    {
        QFETCH(QByteArray, bytes);
        build(true);
        kest.editor->createMedia(QStringLiteral("Library"));
        const size_t mark = Logger::Instance().entries().size();
        library->deliver(bytes);
        QCOMPARE(crops.size(), size_t(0));
        // A failed decode must still pair its showLoading() with a hideLoading(), or the form
        // would stay up.
        QCOMPARE(view->loading, 0);
        QCOMPARE(view->tips, QStringList{"The picture could not be read/1500"});
        bool logged = false;
        for (size_t i = mark; i < Logger::Instance().entries().size(); ++i)
            logged |= Logger::Instance().entries()[i].level == Logger::ERROR;
        QVERIFY(logged);
    }

    void aLinkedBackgroundKeepsEveryFramesDrawingAndUndoesExactly()
    {
        build(true);
        // Frames 1 and 2 already have a background of their own; frame 3 none.
        for (int f = 0; f < 2; ++f) {
            auto base = std::static_pointer_cast<Group>(kest.canvasOf(f)->parent());
            auto old = std::make_shared<ImageGroup>();
            old->create();
            old->setId(QStringLiteral("Template"));
            // The OLD prefix marks these sources, so the loop after the import can tell a replaced
            // background from one left in place.
            old->setProperty(QStringLiteral("source"), QStringLiteral("OLD%1").arg(f));
            auto children = base->getChildComponents();
            // First in the list means behind the canvas, the order the import has to keep.
            children.insert(children.begin(), old);
            base->setChildComponents(children);
            old->setParent(base);
        }
        // Taken with two old backgrounds in place and none in the third frame, so undo has to
        // restore the first two and remove the third.
        const QStringList before = kest.storedForms();
        auto base = kest.editor->baseGroup();
        kest.editor->createMedia(QStringLiteral("Library"), base, QStringLiteral("Background"), QString(),
                                 QStringLiteral("Rectangle"));
        library->deliver(png(markedPicture()));
        QVERIFY(crops.back().aspect);
        QCOMPARE(crops.back().title, QStringLiteral("Crop Background"));
        const size_t entries = kest.editor->executionStack().size();
        answerCrop(markedPicture());
        QCOMPARE(kest.editor->executionStack().size(), entries + 1);
        for (int f = 0; f < 3; ++f) {
            auto frameBase = std::static_pointer_cast<Group>(kest.canvasOf(f)->parent());
            // Two children prove that the new background took the place of the old one instead of
            // joining it.
            QCOMPARE(frameBase->numChildren(), 2);
            QCOMPARE(frameBase->getChildComponents()[0]->id(), QStringLiteral("Template"));
            QCOMPARE(frameBase->getChildComponents()[1]->id(), QStringLiteral("Canvas"));
            QVERIFY(!frameBase->getChildComponents()[0]->getProperty(QStringLiteral("source")).toString().startsWith(
                QLatin1String("OLD")));
            QCOMPARE(kest.childIds(f), QStringList({"a", "b", "c"}));
            QCOMPARE(kest.number(f, {"b"}, QStringLiteral("left")), 50.0 + 10 * f);
        }
        KestFixture::clock().advance(10);
        // The background fills the 600-wide page and, like an imported picture, ends up 0.1 larger
        // on the frame being edited. The snapshot for redo is taken only after this settling.
        QCOMPARE(n(kest.editor->templateGroup(), "width"), 600.1);
        const QStringList after = kest.storedForms();
        kest.editor->undo();
        QCOMPARE(kest.storedForms(), before);
        kest.editor->redo();
        QCOMPARE(kest.storedForms(), after);
        QVERIFY(kest.editor->removeBaseImage());
    }

    void removeBaseImageNeedsABackground()
    {
        build(true);
        QVERIFY(!kest.editor->removeBaseImage());
    }

    void aPicturePropertyIsOneEntry()
    {
        build(true);
        auto a = kest.find(0, {"a"});
        // Given a component and a property name, the import writes the new asset's uid into that
        // property instead of adding a picture group.
        kest.editor->createMedia(QStringLiteral("Library"), a, QStringLiteral("Fill"), QStringLiteral("pattern"));
        library->deliver(png(markedPicture()));
        const size_t entries = kest.editor->executionStack().size();
        answerCrop(markedPicture());
        QCOMPARE(kest.editor->executionStack().size(), entries + 1);
        const auto &entry = kest.editor->executionStack().back();
        QCOMPARE(entry.size(), size_t(1));
        auto command = std::static_pointer_cast<PropertyCommand>(entry[0]);
        QCOMPARE(command->type(), QStringLiteral("SetProperty"));
        QVERIFY(Media::Instance().getAsset(command->value().toString()));
        QCOMPARE(a->getProperty(QStringLiteral("pattern")).toString(), command->value().toString());
        QCOMPARE(n(a, "width"), 21.0);
        QCOMPARE(n(a, "height"), 21.0);
    }

    void decoderRefusesWhatIsTooLargeBeforeDecoding()
    {
        // One pixel past the limit on one side and one pixel high: the side alone is enough for a
        // refusal, however small the area.
        QImage wide(PictureDecoder::MAX_SIDE + 1, 1, QImage::Format_RGB32);
        wide.fill(Qt::black);
        const auto result = PictureDecoder::decode(png(wide));
        QVERIFY(result.image.isNull());
        QCOMPARE(result.error, QStringLiteral("picture too large"));
        QVERIFY(!PictureDecoder::decode(png(markedPicture())).image.isNull());
    }
};

QTEST_MAIN(TestPictureImport)
#include "tst_pictureimport.moc"
