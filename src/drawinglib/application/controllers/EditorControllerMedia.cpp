// The picture import of the editor controller: from the camera, the photo
// library or a file, through the crop form, into a picture component, the
// page background or a picture property.

#include "EditorController.h"

#include "applib/events/FormEvent.h"
#include "applib/managers/Logger.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/commands/BackgroundCommand.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/players/IFramePlayer.h"
#include "drawinglib/tools/Tool.h"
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
const QString IMAGE_TYPE = QStringLiteral("image");
const QString WIDTH = QStringLiteral("width");
const QString HEIGHT = QStringLiteral("height");
} // namespace

void EditorController::createMedia(const QString &kind, const std::shared_ptr<Component> &component,
                                   const QString &description, const QString &propertyName, const QString &maskType)
{
    _mediaComponent = component;
    _mediaPropertyDescription = description;
    _mediaPropertyName = propertyName;
    _mediaMaskType = maskType;
    setTool(makeTool(Tool::SELECTOR_TOOL));

    std::weak_ptr<EditorController> self = weak_from_this();
    const auto whenAllowed = [self, kind](Permissions::Kind right) {
        Permissions &permissions = Permissions::instance();
        if (permissions.isGranted(right)) {
            if (auto controller = self.lock())
                controller->continueMedia(kind);
            return;
        }
        // A refusal ends the import without a word.
        permissions.request(right, [self, kind](bool granted) {
            if (auto controller = self.lock(); controller && granted)
                controller->continueMedia(kind);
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
                                            if (auto controller = self.lock())
                                                controller->loadImage(path);
                                        });
        }
    }
}

void EditorController::continueMedia(const QString &kind)
{
    std::weak_ptr<EditorController> self = weak_from_this();
    const auto done = [self](const QByteArray &bytes) {
        if (auto controller = self.lock())
            controller->onMediaSelectComplete(bytes);
    };
    if (kind == CAMERA)
        CameraCapture::instance().launch(done, {});
    else
        PhotoLibrary::instance().browse(done, {});
}

void EditorController::onMediaSelectComplete(const QByteArray &bytes)
{
    if (_editorView)
        _editorView->showLoading();
    const PictureDecoder::Result decoded = PictureDecoder::decode(bytes);
    onPictureDecoded(decoded.image, decoded.orientation, decoded.error);
}

void EditorController::loadImage(const QString &path)
{
    if (_editorView)
        _editorView->showLoading();
    const PictureDecoder::Result decoded = PictureDecoder::decodeFile(path);
    // On the desktop the file dialog is the photo library: phone photos need
    // their orientation here too.
    onPictureDecoded(decoded.image, decoded.orientation, decoded.error);
}

void EditorController::onPictureDecoded(const QImage &image, int orientation, const QString &error)
{
    if (image.isNull()) {
        if (_editorView) {
            _editorView->hideLoading();
            _editorView->showTip(QStringLiteral("The picture could not be read"), 1500);
        }
        Logger::Instance().error(QStringLiteral("The picture could not be read: ") + error);
        return;
    }
    // Drawn into a bitmap of its own at its native size, smoothed.
    QImage bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (orientation != 1) {
        Logger::Instance().info(QStringLiteral("Image orientation: ") + QString::number(orientation));
        bitmap = PictureDecoder::applyOrientation(bitmap, orientation);
    }
    if (_editorView)
        _editorView->hideLoading();
    showCropForm(bitmap);
}

void EditorController::showCropForm(const QImage &bitmapData)
{
    for (EventDispatcher::Token token : _cropTokens)
        if (_cropForm)
            _cropForm->removeEventListener(token);
    _cropTokens.clear();
    _cropForm.reset();
    if (!_cropFormFactory)
        return;
    const bool background = _mediaComponent && _mediaComponent == baseGroup();
    _cropForm = _cropFormFactory(*this, bitmapData, QStringLiteral("Crop ") + _mediaPropertyDescription,
                                 _mediaMaskType, background);
    if (!_cropForm)
        return;
    std::weak_ptr<EditorController> self = weak_from_this();
    _cropTokens.push_back(_cropForm->addEventListener(FormEvent::SELECT, [self](Event &event) {
        if (auto controller = self.lock())
            controller->onCropSelect(static_cast<FormEvent &>(event));
    }));
    _cropTokens.push_back(_cropForm->addEventListener(FormEvent::CLOSED, [self](Event &) {
        if (auto controller = self.lock())
            controller->onCropClosed();
    }));
    if (_editorView)
        _editorView->addCropForm(_cropForm);
}

void EditorController::onCropSelect(FormEvent &event)
{
    createMediaFromMediaSelect(event.selection.toImage(), event.value);
}

void EditorController::onCropClosed()
{
    FormEvent closed(FormEvent::CLOSED);
    dispatchEvent(closed);
}

void EditorController::createMediaFromMediaSelect(const QImage &bitmap, const Value &value)
{
    if (bitmap.isNull())
        return;
    auto asset = std::make_shared<Asset>();
    asset->create(IMAGE_TYPE, bitmap);
    Media::Instance().addNewAsset(asset);
    if (!_mediaComponent)
        createImageComponent(asset, value.get(QStringLiteral("maskType")).toString(),
                             value.get(QStringLiteral("points")));
    else if (_mediaComponent == baseGroup())
        addBaseImage(asset);
    else
        setImageProperty(asset, _mediaComponent, _mediaPropertyName);
}

std::shared_ptr<Component> EditorController::createImageComponent(const std::shared_ptr<Asset> &asset,
                                                                  const QString &maskType, const Value &points)
{
    auto group = currentGroup();
    if (!asset || asset->data.isNull() || !group)
        return nullptr;
    const double bw = asset->data.width();
    const double bh = asset->data.height();
    const double gw = group->width();
    const double gh = group->height();
    double W;
    double H;
    if (bw > bh) {
        W = std::trunc(gw * 0.7);
        H = std::trunc(bh * W / bw);
    } else {
        H = std::trunc(gh * 0.7);
        W = std::trunc(bw * H / bh);
    }
    auto imageGroup = std::make_shared<ImageGroup>();
    imageGroup->create();
    imageGroup->setProperty(QStringLiteral("left"), gw / 2 - W / 2);
    imageGroup->setProperty(QStringLiteral("top"), gh / 2 - H / 2);
    imageGroup->setProperty(WIDTH, W);
    imageGroup->setProperty(HEIGHT, H);
    imageGroup->setProperty(QStringLiteral("maskType"), maskType);
    imageGroup->draw();

    auto image = std::make_shared<Image>();
    image->create();
    image->setProperty(QStringLiteral("left"), 0);
    image->setProperty(QStringLiteral("top"), 0);
    image->setProperty(WIDTH, W);
    image->setProperty(HEIGHT, H);
    image->setProperty(QStringLiteral("source"), asset->uid());
    image->setProperty(QStringLiteral("maskType"), maskType);
    QStringList joined;
    for (int i = 0, n = points.size(); i < n; ++i)
        joined << points.at(i).toString();
    image->setProperty(QStringLiteral("maskPoints"), joined.join(QLatin1Char(',')));
    image->draw();

    addCommand(std::vector<CommandPtr>{componentCommand(ComponentCommand::ADD, imageGroup, group),
                                       componentCommand(ComponentCommand::ADD, image, imageGroup)});
    if (_editorView) {
        _editorView->zoomToComponent(group);
        _editorView->createMask();
    }
    setTool(makeTool(Tool::SELECTOR_TOOL));
    select(imageGroup);
    imageGroup->setProperty(WIDTH, imageGroup->width() + 0.1, true);
    imageGroup->setProperty(HEIGHT, imageGroup->height() + 0.1, true);
    return imageGroup;
}

void EditorController::setImageProperty(const std::shared_ptr<Asset> &asset,
                                        const std::shared_ptr<Component> &component, const QString &propertyName)
{
    if (!asset || !component || propertyName.isEmpty())
        return;
    addCommand(std::vector<CommandPtr>{
        propertyCommand(component, propertyName, asset->uid(), component->getProperty(propertyName))});
    component->setProperty(WIDTH, component->width() + 1, true);
    component->setProperty(HEIGHT, component->height() + 1, true);
}

CommandPtr EditorController::removeBaseImage()
{
    auto base = baseGroup();
    if (!base || base->numChildren() <= 1)
        return nullptr;
    for (const auto &child : base->getChildComponents()) {
        if (child->id() != DrawingConstants::TEMPLATE_GROUP)
            continue;
        auto command = std::make_shared<ComponentCommand>();
        command->setType(ComponentCommand::REMOVE);
        command->setComponent(child);
        command->setGroup(base);
        command->setFrameNumber(frameNumber());
        command->setStory(_story);
        command->setCurrentGroup(currentGroup());
        command->setCurrentFrame(currentFrame());
        command->setLink(false);
        return command;
    }
    return nullptr;
}

void EditorController::addBaseImage(const std::shared_ptr<Asset> &asset)
{
    auto base = baseGroup();
    if (!asset || !base)
        return;
    const double w = _story->getProperty(WIDTH).toNumber();
    const double h = _story->getProperty(HEIGHT).toNumber();
    auto background = std::make_shared<ImageGroup>();
    background->create();
    background->setId(DrawingConstants::TEMPLATE_GROUP);
    background->setProperty(QStringLiteral("left"), 0);
    background->setProperty(QStringLiteral("top"), 0);
    background->setProperty(WIDTH, w);
    background->setProperty(HEIGHT, h);
    background->setProperty(QStringLiteral("source"), asset->uid());
    background->setProperty(QStringLiteral("stretch"), true);
    auto image = std::make_shared<Image>();
    image->create();
    image->setProperty(QStringLiteral("left"), 0);
    image->setProperty(QStringLiteral("top"), 0);
    image->setProperty(WIDTH, w);
    image->setProperty(HEIGHT, h);
    image->setProperty(QStringLiteral("stretch"), true);
    image->setProperty(QStringLiteral("source"), asset->uid());
    background->addChildComponent(image);

    // One step in every frame it reaches: taking the Canvas out and adding a
    // copy of this frame's would wipe the later frames' drawings.
    auto command = std::make_shared<BackgroundCommand>();
    command->setComponent(background);
    command->setFrameNumber(frameNumber());
    command->setStory(_story);
    command->setCurrentGroup(currentGroup());
    command->setCurrentFrame(currentFrame());
    command->setLink(link());
    std::weak_ptr<EditorController> self = weak_from_this();
    command->setOnChange([self] {
        if (auto controller = self.lock())
            if (auto frame = controller->currentFrame())
                controller->renderFrame(frame);
    });
    addCommand(std::vector<CommandPtr>{command});
    std::weak_ptr<Component> shown = background;
    Helper::sleep(
        10,
        [shown] {
            if (auto made = shown.lock()) {
                made->setProperty(WIDTH, made->width() + 0.1, true);
                made->setProperty(HEIGHT, made->height() + 0.1, true);
            }
        },
        watch());
}

} // namespace kestro
