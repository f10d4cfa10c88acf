/*
 * Brings a picture from the camera, the photo library or a file dialog through decoding and
 * turning to a crop form, and hands the cut-out to the owner through hooks. The target must be set
 * before the import is opened, since the crop form is built from it much later. All sources meet
 * once the picture is decoded, and one crop form at a time is listened to. The asynchronous steps
 * hold the import weakly, so an answer that comes after its end is dropped. The two builders at
 * the end use none of this state and only turn an asset into components.
 */
#include "PictureImport.h"

#include "applib/events/FormEvent.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ImageGroup.h"
#include "platform/dialogs/FilePicker.h"
#include "platform/media/CameraCapture.h"
#include "platform/media/Permissions.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/PictureDecoder.h"

#include <cmath>

namespace kestro {

namespace {
const QString CAMERA = QStringLiteral("Camera");
const QString LIBRARY = QStringLiteral("Library");
} // namespace

// The view is handed the crop form too and may keep it longer than the import lives, so the
// listeners are taken off here.
PictureImport::~PictureImport()
{
    stopListening();
}

void PictureImport::setTarget(std::shared_ptr<Component> component, QString description, QString propertyName,
                              QString maskType)
{
    _component = std::move(component);
    _description = std::move(description);
    _propertyName = std::move(propertyName);
    _maskType = std::move(maskType);
}

// The camera is used only where it is supported; otherwise nothing happens. The library has a way
// out: without a photo library, a file dialog opens and leads to loadImage with no permission
// asked. A kind other than these two is ignored.
void PictureImport::open(const QString &kind)
{
    std::weak_ptr<PictureImport> self = weak_from_this();
    // Goes on at once if the right is already granted, otherwise after the answer to the request.
    // A refusal ends the import without a message.
    const auto whenAllowed = [self, kind](Permissions::Kind right) {
        Permissions &permissions = Permissions::instance();
        if (permissions.isGranted(right)) {
            if (auto import = self.lock())
                import->continueWith(kind);
            return;
        }
        permissions.request(right, [self, kind](bool granted) {
            if (auto import = self.lock(); import && granted)
                import->continueWith(kind);
        });
    };
    if (kind == CAMERA) {
        if (CameraCapture::instance().isSupported())
            whenAllowed(Permissions::Kind::Camera);
    } else if (kind == LIBRARY) {
        if (PhotoLibrary::instance().isSupported()) {
            whenAllowed(Permissions::Kind::PhotoLibrary);
        } else {
            FilePicker::instance().open(QStringLiteral("Open"), QStringLiteral("Images"),
                                        {QStringLiteral("*.jpg"), QStringLiteral("*.png"), QStringLiteral("*.gif")},
                                        [self](const QString &path) {
                                            if (auto import = self.lock())
                                                import->loadImage(path);
                                        });
        }
    }
}

// Whatever is not the camera goes to the photo library, so this relies on open having let only
// those two kinds through.
void PictureImport::continueWith(const QString &kind)
{
    std::weak_ptr<PictureImport> self = weak_from_this();
    const auto done = [self](const QByteArray &bytes) {
        if (auto import = self.lock())
            import->onMediaSelectComplete(bytes);
    };
    if (kind == CAMERA)
        CameraCapture::instance().launch(done, {});
    else
        PhotoLibrary::instance().browse(done, {});
}

void PictureImport::onMediaSelectComplete(const QByteArray &bytes)
{
    // Shown before the decoding, which runs right here; onPictureDecoded hides it again both on
    // success and on failure.
    if (auto view = _hooks.view())
        view->showLoading();
    const PictureDecoder::Result decoded = PictureDecoder::decode(bytes);
    onPictureDecoded(decoded.image, decoded.orientation, decoded.error);
}

void PictureImport::loadImage(const QString &path)
{
    if (auto view = _hooks.view())
        view->showLoading();
    const PictureDecoder::Result decoded = PictureDecoder::decodeFile(path);
    // On the desktop the file dialog is the photo library: phone photos need
    // their orientation here too.
    onPictureDecoded(decoded.image, decoded.orientation, decoded.error);
}

// A null image is the sign of failure: the user sees a fixed tip, the decoder's own error goes to
// the log, and no crop form opens.
void PictureImport::onPictureDecoded(const QImage &image, int orientation, const QString &error)
{
    if (image.isNull()) {
        if (auto view = _hooks.view()) {
            view->hideLoading();
            view->showTip(QStringLiteral("The picture could not be read"), 1500);
        }
        Logger::Instance().error(QStringLiteral("The picture could not be read: ") + error);
        return;
    }
    // Drawn into a bitmap of its own at its native size, smoothed.
    QImage bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Orientation 1 leaves the picture as decoded. Other values are applied to the pixels now, so
    // the crop form and the asset made from its cut-out need not know about orientation.
    if (orientation != 1) {
        Logger::Instance().info(QStringLiteral("Image orientation: ") + QString::number(orientation));
        bitmap = PictureDecoder::applyOrientation(bitmap, orientation);
    }
    if (auto view = _hooks.view())
        view->hideLoading();
    showCropForm(bitmap);
}

void PictureImport::showCropForm(const QImage &bitmapData)
{
    // The old form is let go in this order because the listeners can only be removed while the
    // form is still held.
    stopListening();
    _cropForm.reset();
    // Without a form hook, or if the hook returns no form, the import ends here.
    if (!_hooks.cropForm)
        return;
    // With no component the picture is to become a new one, so this is false and the hook is not
    // asked.
    const bool background = _component && _hooks.isBackground(_component);
    _cropForm = _hooks.cropForm(bitmapData, QStringLiteral("Crop ") + _description, _maskType, background);
    if (!_cropForm)
        return;
    std::weak_ptr<PictureImport> self = weak_from_this();
    // The tokens are kept so that stopListening can remove exactly these listeners. The locked
    // pointer keeps the import alive while the hook runs, even if the owner lets go of it
    // meanwhile.
    _cropTokens.push_back(_cropForm->addEventListener(FormEvent::SELECT, [self](Event &event) {
        if (auto import = self.lock()) {
            // The cast is unchecked: the form must send its SELECT event as a FormEvent.
            auto &answer = static_cast<FormEvent &>(event);
            import->_hooks.chosen(answer.selection.toImage(), answer.value);
        }
    }));
    _cropTokens.push_back(_cropForm->addEventListener(FormEvent::CLOSED, [self](Event &) {
        if (auto import = self.lock())
            import->_hooks.closed();
    }));
    // The view gets the form only once both listeners are in place.
    if (auto view = _hooks.view())
        view->addCropForm(_cropForm);
}

// Lets go of the form but keeps the target and the hooks, so another picture can still be loaded
// afterwards.
void PictureImport::dispose()
{
    stopListening();
    _cropForm.reset();
}

void PictureImport::stopListening()
{
    if (_cropForm)
        for (EventDispatcher::Token token : _cropTokens)
            _cropForm->removeEventListener(token);
    // Cleared even when there is no form, so that old tokens are never used on the next one.
    _cropTokens.clear();
}

// The longer side takes 70 percent of the group's matching side and the other follows in
// proportion, both cut to whole numbers. A 1000 by 500 picture in an 800 by 600 group becomes 560
// by 280 at 120,160. A square one is sized by height. The asset must have pixels, as its size is a
// divisor.
PictureImport::Picture PictureImport::makePicture(const Asset &asset, const QString &maskType, const Value &points,
                                                  double groupWidth, double groupHeight)
{
    const double bw = asset.data.width();
    const double bh = asset.data.height();
    double W;
    double H;
    if (bw > bh) {
        W = std::trunc(groupWidth * 0.7);
        H = std::trunc(bh * W / bw);
    } else {
        H = std::trunc(groupHeight * 0.7);
        W = std::trunc(bw * H / bh);
    }
    auto imageGroup = std::make_shared<ImageGroup>();
    imageGroup->create();
    imageGroup->setProperty(PropertyNames::LEFT, groupWidth / 2 - W / 2);
    imageGroup->setProperty(PropertyNames::TOP, groupHeight / 2 - H / 2);
    imageGroup->setProperty(PropertyNames::WIDTH, W);
    imageGroup->setProperty(PropertyNames::HEIGHT, H);
    imageGroup->setProperty(PropertyNames::MASK_TYPE, maskType);
    imageGroup->draw();

    auto image = std::make_shared<Image>();
    image->create();
    // Placed relative to the picture group, so 0,0 with the same size fills it. The image is not
    // added to the group here; createImageComponent does that with a command.
    image->setProperty(PropertyNames::LEFT, 0);
    image->setProperty(PropertyNames::TOP, 0);
    image->setProperty(PropertyNames::WIDTH, W);
    image->setProperty(PropertyNames::HEIGHT, H);
    image->setProperty(PropertyNames::SOURCE, asset.uid());
    image->setProperty(PropertyNames::MASK_TYPE, maskType);
    // The points are stored as one text: 1, 2 and 3 become "1,2,3".
    QStringList joined;
    for (int i = 0, n = points.size(); i < n; ++i)
        joined << points.at(i).toString();
    image->setProperty(PropertyNames::MASK_POINTS, joined.join(QLatin1Char(',')));
    image->draw();
    return {imageGroup, image};
}

std::shared_ptr<ImageGroup> PictureImport::makeBackground(const Asset &asset, double width, double height)
{
    auto background = std::make_shared<ImageGroup>();
    background->create();
    // The fixed id is how removeBaseImage finds the background among the base group's children.
    background->setId(DrawingConstants::TEMPLATE_GROUP);
    background->setProperty(PropertyNames::LEFT, 0);
    background->setProperty(PropertyNames::TOP, 0);
    background->setProperty(PropertyNames::WIDTH, width);
    background->setProperty(PropertyNames::HEIGHT, height);
    background->setProperty(PropertyNames::SOURCE, asset.uid());
    background->setProperty(PropertyNames::STRETCH, true);
    auto image = std::make_shared<Image>();
    image->create();
    image->setProperty(PropertyNames::LEFT, 0);
    image->setProperty(PropertyNames::TOP, 0);
    image->setProperty(PropertyNames::WIDTH, width);
    image->setProperty(PropertyNames::HEIGHT, height);
    image->setProperty(PropertyNames::STRETCH, true);
    image->setProperty(PropertyNames::SOURCE, asset.uid());
    // Added directly, unlike in makePicture, so the returned group is complete and a single
    // command can carry it.
    background->addChildComponent(image);
    return background;
}

} // namespace kestro
