// The editor controller's picture operations: an import started and its
// cut-out recorded as a picture component, the page background or a picture
// property. The way of the picture up to the cut-out is PictureImport's.

#include "EditorController.h"

#include "PictureImport.h"

#include "applib/events/FormEvent.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/commands/BackgroundCommand.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Image.h"
#include "drawinglib/components/ImageGroup.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/tools/Tool.h"

namespace kestro {

namespace {
const QString IMAGE_TYPE = QStringLiteral("image");
} // namespace

// Built on the first call and kept, so the target set in createMedia is still there when the
// picture arrives later. The controller owns the import and the import owns these hooks, so each
// hook holds the controller weakly; a shared pointer would close a ring and neither would be
// freed. The controller must already be owned by a shared_ptr when this first runs, or the weak
// pointer stays empty and the hooks do nothing.
PictureImport &EditorController::pictureImport()
{
    if (_pictureImport)
        return *_pictureImport;
    std::weak_ptr<EditorController> self = weak_from_this();
    PictureImport::Hooks hooks;
    hooks.view = [self]() -> std::shared_ptr<IEditorView> {
        auto controller = self.lock();
        return controller ? controller->editorView() : nullptr;
    };
    hooks.cropForm = [self](const QImage &picture, const QString &title, const QString &maskType,
                            bool aspect) -> std::shared_ptr<EventDispatcher> {
        auto controller = self.lock();
        if (!controller || !controller->_cropFormFactory)
            return nullptr;
        return controller->_cropFormFactory(*controller, picture, title, maskType, aspect);
    };
    hooks.isBackground = [self](const std::shared_ptr<Component> &target) {
        auto controller = self.lock();
        return controller && target == controller->baseGroup();
    };
    // The way back from the crop form: the cut-out and the form's answer arrive here, while the
    // target is read from the import again.
    hooks.chosen = [self](const QImage &cutOut, const Value &answer) {
        if (auto controller = self.lock())
            controller->createMediaFromMediaSelect(cutOut, answer);
    };
    // The form's closing is passed on as an event of the controller's own, so listeners need not
    // know the form.
    hooks.closed = [self] {
        if (auto controller = self.lock()) {
            FormEvent closed(FormEvent::CLOSED);
            controller->dispatchEvent(closed);
        }
    };
    _pictureImport = std::make_shared<PictureImport>(std::move(hooks));
    return *_pictureImport;
}

void EditorController::createMedia(const QString &kind, const std::shared_ptr<Component> &component,
                                   const QString &description, const QString &propertyName, const QString &maskType)
{
    // The target goes in before the import is opened, because the picture comes back through a
    // callback and only the import remembers what it was meant for.
    PictureImport &import = pictureImport();
    import.setTarget(component, description, propertyName, maskType);
    setTool(makeTool(Tool::SELECTOR_TOOL));
    import.open(kind);
}

void EditorController::loadImage(const QString &path)
{
    pictureImport().loadImage(path);
}

void EditorController::onMediaSelectComplete(const QByteArray &bytes)
{
    pictureImport().onMediaSelectComplete(bytes);
}

void EditorController::showCropForm(const QImage &bitmapData)
{
    pictureImport().showCropForm(bitmapData);
}

std::shared_ptr<EventDispatcher> EditorController::cropForm() const
{
    return _pictureImport ? _pictureImport->cropForm() : nullptr;
}

// Three ways by target: none makes a new picture component, the base group gets a new background,
// and any other component has the named property set. The asset is registered with Media first,
// since the components and commands made below refer to the picture by its uid and not by its
// pixels.
void EditorController::createMediaFromMediaSelect(const QImage &bitmap, const Value &value)
{
    // Left before an asset is made, so an empty cut-out adds neither a Media entry nor a command.
    if (bitmap.isNull())
        return;
    auto asset = std::make_shared<Asset>();
    asset->create(IMAGE_TYPE, bitmap);
    Media::Instance().addNewAsset(asset);
    const std::shared_ptr<Component> target = pictureImport().component();
    if (!target)
        createImageComponent(asset, value.get(QStringLiteral("maskType")).toString(),
                             value.get(QStringLiteral("points")));
    else if (target == baseGroup())
        addBaseImage(asset);
    else
        setImageProperty(asset, target, pictureImport().propertyName());
}

// Gives null, with nothing added, when the asset has no pixels or there is no current group. The
// pixel check also guards makePicture, which divides by the picture's size.
std::shared_ptr<Component> EditorController::createImageComponent(const std::shared_ptr<Asset> &asset,
                                                                  const QString &maskType, const Value &points)
{
    auto group = currentGroup();
    if (!asset || asset->data.isNull() || !group)
        return nullptr;
    const PictureImport::Picture picture =
        PictureImport::makePicture(*asset, maskType, points, group->width(), group->height());
    // The order matters: the picture group enters the current group first, then the image enters
    // the picture group. Both go in with one addCommand call.
    addCommand(std::vector<CommandPtr>{componentCommand(ComponentCommand::ADD, picture.group, group),
                                       componentCommand(ComponentCommand::ADD, picture.image, picture.group)});
    if (_editorView) {
        _editorView->zoomToComponent(group);
        _editorView->createMask();
    }
    setTool(makeTool(Tool::SELECTOR_TOOL));
    select(picture.group);
    // Set on the component directly and not through addCommand, after the commands above: a width
    // of 560 becomes 560.1.
    picture.group->setProperty(PropertyNames::WIDTH, picture.group->width() + 0.1, true);
    picture.group->setProperty(PropertyNames::HEIGHT, picture.group->height() + 0.1, true);
    return picture.group;
}

// The property receives the asset's uid. The old value is read while the command is being built,
// before addCommand gets it, so it is still the value from before the change. A missing asset or
// component, or an empty property name, leaves everything as it was.
void EditorController::setImageProperty(const std::shared_ptr<Asset> &asset,
                                        const std::shared_ptr<Component> &component, const QString &propertyName)
{
    if (!asset || !component || propertyName.isEmpty())
        return;
    addCommand(std::vector<CommandPtr>{
        propertyCommand(component, propertyName, asset->uid(), component->getProperty(propertyName))});
    component->setProperty(PropertyNames::WIDTH, component->width() + 1, true);
    component->setProperty(PropertyNames::HEIGHT, component->height() + 1, true);
}

// Only builds the command; the caller has to run it. The result is null when there is nothing to
// take out, so it must be tested before use.
CommandPtr EditorController::removeBaseImage()
{
    auto base = baseGroup();
    // A base group with a single child is left alone, even if that child is the background.
    if (!base || base->numChildren() <= 1)
        return nullptr;
    // The background is known by its id, the one makeBackground gives it; the first child that
    // matches is taken.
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
    // The size comes from the story's own properties, not from the base group's current box.
    std::shared_ptr<ImageGroup> background =
        PictureImport::makeBackground(*asset, _story->getProperty(PropertyNames::WIDTH).toNumber(),
                                      _story->getProperty(PropertyNames::HEIGHT).toNumber());

    // One step in every frame it reaches: taking the Canvas out and adding a
    // copy of this frame's would wipe the later frames' drawings.
    auto command = std::make_shared<BackgroundCommand>();
    command->setComponent(background);
    command->setFrameNumber(frameNumber());
    command->setStory(_story);
    command->setCurrentGroup(currentGroup());
    command->setCurrentFrame(currentFrame());
    command->setLink(link());
    // The command keeps this callback for as long as it lives, so it holds the controller weakly.
    // The frame is looked up at the time of the call, so the one redrawn is the one current then,
    // not the one current now.
    std::weak_ptr<EditorController> self = weak_from_this();
    command->setOnChange([self] {
        if (auto controller = self.lock())
            if (auto frame = controller->currentFrame())
                controller->renderFrame(frame);
    });
    addCommand(std::vector<CommandPtr>{command});
    // Held weakly across the delay: if the background is gone by then, the callback does nothing.
    // The width and height are read when it runs, so changes made in between are kept.
    std::weak_ptr<Component> shown = background;
    Helper::sleep(
        10,
        [shown] {
            if (auto made = shown.lock()) {
                made->setProperty(PropertyNames::WIDTH, made->width() + 0.1, true);
                made->setProperty(PropertyNames::HEIGHT, made->height() + 0.1, true);
            }
        },
        watch());
}

} // namespace kestro
