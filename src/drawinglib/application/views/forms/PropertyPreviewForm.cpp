/*
 * Draws a dimmed backdrop with one sample component centred on it, held in a group that carries
 * the zoom. buildView paints the backdrop, has buildComponent make the group and the sample, then
 * starts the fade-in. A later redraw puts the catalogue's current defaults on that same sample,
 * and does nothing while no sample exists. dispose releases the group after the base class has
 * finished its own part.
 */
#include "PropertyPreviewForm.h"

#include "applib/managers/Logger.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/ComponentDisplays.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/ComponentFactory.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "platform/display/DisplayObject.h"

#include <cmath>

namespace kestro {

namespace {

const QString WIDTH = QStringLiteral("width");
const QString HEIGHT = QStringLiteral("height");
const QString LEFT = QStringLiteral("left");
const QString TOP = QStringLiteral("top");

void place(Component &component, double width, double height, double left, double top)
{
    component.setProperty(WIDTH, width);
    component.setProperty(HEIGHT, height);
    component.setProperty(LEFT, left);
    component.setProperty(TOP, top);
}

// These properties describe what the sample draws, not how it looks; redraw drops them together
// with the geometry names.
bool isSampleDrawing(const QString &name)
{
    return name == PropertyNames::POINTS || name == PropertyNames::X1 || name == PropertyNames::Y1
        || name == PropertyNames::X2 || name == PropertyNames::Y2;
}

} // namespace

PropertyPreviewForm::PropertyPreviewForm(EditorController *controller, const QString &kind)
    : Form(controller), _componentName(kind)
{
    // Its owner gives it its size; it does not fill its parent as forms do.
    setPercentSize(false);
    // Invisible until the fade that buildView starts as its last step.
    setAlpha(0);
}

PropertyPreviewForm::~PropertyPreviewForm() = default;

void PropertyPreviewForm::setX(double x)
{
    // The value 0 doubles as "no place kept yet", so a call with 0 is applied but locks nothing:
    // calls with 0, 40 and 90 leave the form at 40.
    if (_originalX != 0)
        return;
    _originalX = x;
    Form::setX(x);
}

// buildComponent divides by this result, so a zero, negative, infinite or NaN scale becomes 1, as
// does a controller that is not an editor.
double PropertyPreviewForm::zoom() const
{
    const auto *editor = dynamic_cast<const EditorController *>(controller());
    const double scale = editor ? editor->currentScale() : 1;
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

void PropertyPreviewForm::buildView()
{
    const double width = viewWidth();
    graphics().clear();
    graphics().beginFill(0x000000, DISC_ALPHA);
    // Corners as large as the panel's width make a square panel fully round.
    graphics().drawRoundRect(0, 0, width, viewHeight(), width, width);
    graphics().endFill();
    buildComponent();
    fadeInView(FADE_STEP);
}

void PropertyPreviewForm::buildComponent()
{
    const double width = viewWidth();
    const double height = viewHeight();
    const double scale = zoom();
    _container = std::make_shared<UIComponent>();
    _container->setName(QStringLiteral("container"));
    _container->setSize(width, height);
    addChild(_container);

    auto group = std::dynamic_pointer_cast<Group>(ComponentFactory::create(QStringLiteral("Group")));
    if (!group)
        return;
    group->create();
    // The group gets the panel's size divided by the zoom and its display is then scaled back up.
    // At zoom 2 a panel 200 wide holds a group 100 wide that again covers 200, with the sample's
    // drawing enlarged as on the canvas.
    place(*group, width / scale, height / scale, 0, 0);
    group->draw();
    const std::shared_ptr<DisplayObject> groupDisplay = group->getComponent();
    if (!groupDisplay)
        return;
    groupDisplay->setScale(scale);
    _container->addChild(groupDisplay);
    // Kept before the sample is made, so dispose still releases the group when the kind turns out
    // to be unknown.
    _group = group;

    auto sample = ComponentFactory::create(_componentName);
    if (!sample) {
        Logger::Instance().warn(QStringLiteral("PropertyPreviewForm: no component kind \"") + _componentName.left(100)
                                + QStringLiteral("\""));
        return;
    }
    // The sample takes half the group each way and is centred: a group of 100 by 100 gives a box
    // of 50 by 50 at 25, 25.
    const double w = group->width() / 2;
    const double h = group->height() / 2;
    place(*sample, w, h, (group->width() - w) / 2, (group->height() - h) / 2);
    sample->createPreview();
    // The catalogue's default size would replace the half-size box: placed
    // again, the kinds scale their sample drawings to it.
    place(*sample, w, h, (group->width() - w) / 2, (group->height() - h) / 2);
    sample->draw();
    group->addChildComponent(sample);
    // Set last, so after a build that stopped early it is still null and redraw returns at once.
    _previewComponent = sample;
}

void PropertyPreviewForm::redraw()
{
    if (!_previewComponent)
        return;
    const Value defaults = ComponentDefaults::Instance().getProperties(_previewComponent->classDisplayName());
    // Only the look follows the defaults: the sample keeps its place in the
    // panel and its drawing (the catalogue's points and ends are empty or
    // the defaults of a new component, and would wipe the sample out).
    for (const QString &name : defaults.keys())
        if (Component::isGeometryName(name) || isSampleDrawing(name))
            defaults.remove(name);
    _previewComponent->setProperties(defaults);
    _previewComponent->redraw();
}

void PropertyPreviewForm::dispose()
{
    Form::dispose();
    // Null when the build never ran or ended before the group's display was in place.
    if (_group)
        ComponentDisplays::release(*_group);
}

} // namespace kestro
