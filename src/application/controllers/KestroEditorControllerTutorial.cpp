/*
 * Plays a scripted walk-through on the editor: tutorialSteps builds a list of actions with pauses,
 * and executeTutorial runs one action and sets a timer for the next. The actions drive the bars
 * and change the drawing through the controller's own commands. The screen's input is locked from
 * beginTutorial until stopTutorial or the final step unlocks it, while the bar that ends the
 * script sits outside that screen. Steps keep no components between them but find the shape, head
 * and arm by position each time, so their order matters.
 */
#include "KestroEditorController.h"

#include "application/views/KestroEditorView.h"
#include "application/views/bars/ContextAppBar.h"
#include "application/views/bars/EditAppBar.h"
#include "application/views/bars/FramesAppBar.h"
#include "application/views/forms/ShapeForm.h"
#include "applib/application/controllers/IApplicationContainer.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/View.h"
#include "applib/managers/Configuration.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/commands/ComponentCommand.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/SketchFill.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

#include <QStringList>

namespace kestro {

namespace {

// One outline of a smile, drawn in six pieces and then whole.
const std::vector<std::vector<double>> STROKES{
    {51.5, 12.5, 52, 14, 52, 15, 51.5, 16.5, 50.5, 18, 48.5, 19, 46, 19.5, 44, 20.5, 41.5, 21},
    {39.5, 22, 37.5, 22.5, 35.5, 23.5, 33, 24, 30.5, 25, 27.5, 25, 24.5, 25, 21.5, 25, 19, 24, 16.5, 23.5, 14.5, 22.5},
    {12.5, 22, 10.5, 21, 8, 20.5, 6, 19.5, 3.5, 19, 1.5, 18, 0.5, 16.5, 0, 15, 0, 14},
    {0.5, 12.5, 1.5, 11, 2.5, 10, 3.5, 9, 4, 7.5, 4.5, 6.5, 5.5, 5, 7, 4, 8.5, 3},
    {11, 2, 13.5, 1.5, 16.5, 1, 19.5, 1, 22, 1, 24.5, 1, 27.5, 1, 30, 1, 32.5, 1},
    {35.5, 1, 38.5, 1.5, 41, 2, 43.5, 3, 45, 4, 46.5, 5, 47.5, 6.5, 48, 7.5, 48.5, 9, 49.5, 10, 50.5, 11},
};

std::vector<double> wholeOutline()
{
    std::vector<double> all;
    for (const auto &piece : STROKES)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// Makes the text the points property is set to: 51.5, 12.5, 52 becomes "51.5,12.5,52".
// QString::number keeps six significant digits by default, more than the strokes above use.
QString pointsText(const std::vector<double> &points)
{
    QStringList numbers;
    numbers.reserve(qsizetype(points.size()));
    for (double n : points)
        numbers << QString::number(n);
    return numbers.join(QLatin1Char(','));
}

// The script depends on how this shape is built: its child 1 is taken as the head and its child 3
// as the arm. Choosing another shape means checking those positions.
const QString GUY = QStringLiteral("guy");

// Where the bar goes: the application's own container, above every screen
// and modal; without one (a bare root view), the root view's parent.
DisplayObjectContainer *barHost()
{
    if (IApplicationContainer *container = ApplicationController::applicationContainer())
        return &container->applicationDisplay();
    if (ApplicationController *app = ApplicationController::application())
        if (const auto &root = app->view())
            return root->parent() ? root->parent() : root.get();
    return nullptr;
}

void hideChooser(const std::shared_ptr<SelectView> &chooser)
{
    if (chooser)
        chooser->hide();
}

} // namespace

void KestroEditorController::beginTutorial()
{
    // The lock comes first because the first step runs inside the next call; only the later ones
    // wait for a timer.
    lockInput(true);
    executeTutorial(tutorialSteps());
}

void KestroEditorController::executeTutorial(std::vector<TutorialStep> steps, size_t next)
{
    // The timer that led here has fired, so its id is stale. This also means tutorialRunning
    // answers false while a step is executing and once the script has ended.
    _tutorialInterval = 0;
    if (next >= steps.size())
        return;
    // A step that finds nothing to drive ends the script there; the bar
    // stays, and a tap on it gives input back.
    if (!steps[next].execute())
        return;
    // Copied out first, because the capture below moves steps away and C++ does not fix the order
    // in which call arguments are evaluated.
    const int delay = steps[next].delay;
    if (next + 1 >= steps.size())
        return;
    // The list is moved from one timer's callback to the next. The callback holds a bare this, so
    // the timer is given the controller's watch.
    _tutorialInterval = Helper::sleep(
        delay, [this, steps = std::move(steps), next]() mutable { executeTutorial(std::move(steps), next + 1); },
        watch());
}

void KestroEditorController::stopTutorial()
{
    // Also serves after the script has ended itself on a failed step: no timer waits then, but
    // input is still locked and the bar is still up.
    lockInput(false);
    Helper::cancel(_tutorialInterval);
    _tutorialInterval = 0;
    removeTutorialBar();
}

void KestroEditorController::dispose()
{
    // The bar lies outside the editor's screen and would outlive it.
    Helper::cancel(_tutorialInterval);
    _tutorialInterval = 0;
    removeTutorialBar();
    EditorController::dispose();
}

void KestroEditorController::lockInput(bool locked)
{
    // Without a screen there is nothing to lock, and the caller carries on.
    if (const auto &screen = view()) {
        screen->setMouseEnabled(!locked);
        screen->setMouseChildren(!locked);
    }
}

void KestroEditorController::showTutorialBar()
{
    DisplayObjectContainer *host = barHost();
    ApplicationController *app = ApplicationController::application();
    // A bar that is already up is kept, so a repeated call does not stack a second one.
    if (!host || _tutorialBar)
        return;
    const double width = app && app->view() ? app->view()->viewWidth() : host->width();
    const double height = Configuration::Instance().isAndroid() ? 78 : 103;
    auto bar = std::make_shared<Sprite>();
    bar->setName(QStringLiteral("TutorialBar"));
    // The bar starts above its host's top edge: of its 78 or 103 units of height, 50 or 75 reach
    // below that edge.
    bar->setY(-28);
    bar->graphics().beginFill(TUTORIAL_BAR_COLOR, 1);
    bar->graphics().drawRect(0, 0, width, height);
    bar->graphics().endFill();

    auto label = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = 28;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;
    label->setDefaultTextFormat(format);
    // Keeps the label out of mouse handling, so a tap on the text lands on the bar, which has the
    // listener.
    label->setMouseEnabled(false);
    label->setWidth(width);
    label->setHeight(38);
    // Leaves one unit under the label: in a bar 103 high it starts at 64 and ends at 102.
    label->setY(height - 1 - 38);
    label->setText(TUTORIAL_BAR_LABEL);
    bar->addChild(label);

    // The bar belongs to a host outside the editor and may be held there longer than the
    // controller lasts, so the listener tests the watch before it uses this.
    const Lifetime::Watch alive = watch();
    bar->addEventListener(QString::fromLatin1(MouseEvent::CLICK), [this, alive](Event &) {
        if (!alive.expired())
            stopTutorial();
    });
    host->addChild(bar);
    _tutorialBar = std::move(bar);
}

void KestroEditorController::removeTutorialBar()
{
    // Moving the member out first makes a second call do nothing, and the local pointer keeps the
    // bar alive while its parent lets go of it.
    if (const std::shared_ptr<Sprite> bar = std::move(_tutorialBar))
        if (DisplayObjectContainer *parent = bar->parent())
            parent->removeChild(bar.get());
}

std::shared_ptr<Group> KestroEditorController::tutorialShape() const
{
    // The canvas's first child, or null when the canvas is missing or empty or that child is not a
    // group. It finds the chosen shape only because the script starts on a new, empty kest.
    const auto canvas = canvasGroup();
    const auto children = canvas ? canvas->getChildComponents() : std::vector<std::shared_ptr<Component>>{};
    return children.empty() ? nullptr : std::dynamic_pointer_cast<Group>(children.front());
}

std::shared_ptr<Group> KestroEditorController::tutorialHead() const
{
    const auto shape = tutorialShape();
    const auto children = shape ? shape->getChildComponents() : std::vector<std::shared_ptr<Component>>{};
    // Index 1 needs at least two children; with fewer, null makes the calling step end the script.
    return children.size() > 1 ? std::dynamic_pointer_cast<Group>(children[1]) : nullptr;
}

std::shared_ptr<Component> KestroEditorController::tutorialArm() const
{
    const auto shape = tutorialShape();
    const auto children = shape ? shape->getChildComponents() : std::vector<std::shared_ptr<Component>>{};
    // Left as a plain component, since the arm is only turned and selected and never opened as a
    // group is.
    return children.size() > 3 ? children[3] : nullptr;
}

bool KestroEditorController::addTutorialStroke(const std::vector<double> &points)
{
    const auto head = tutorialHead();
    if (!head)
        return false;
    const auto stroke = std::make_shared<SketchFill>();
    stroke->create();
    // Places the stroke by the head's noted size and place. For a head 100 wide and 100 high at
    // (0, 0), the stroke is 20 wide and about 14.3 high, with its left at 50 - 12 = 38 and its top
    // at 60. The pieces and the whole outline all get this same box.
    const double width = _headWidth / 5;
    stroke->setProperty(PropertyNames::WIDTH, width);
    stroke->setProperty(PropertyNames::HEIGHT, _headWidth / 7);
    stroke->setProperty(PropertyNames::LEFT, _headLeft + _headWidth / 2 - 3 * width / 5);
    stroke->setProperty(PropertyNames::TOP, _headTop + 3 * _headHeight / 5);
    stroke->setProperty(PropertyNames::COLOR, QStringLiteral("0"));
    stroke->setProperty(PropertyNames::THICKNESS, QStringLiteral("8"));
    stroke->setProperty(PropertyNames::POINTS, pointsText(points));
    addCommand(componentCommand(ComponentCommand::ADD, stroke, head));
    return true;
}

bool KestroEditorController::turnTutorialArm(double angle)
{
    const auto arm = tutorialArm();
    if (!arm)
        return false;
    // The command is given the target angle and the current one. Targets are absolute, so -50
    // followed by -75 means a further turn of 25 degrees, not of 75.
    addCommand(propertyCommand(arm, PropertyNames::ANGLE, angle, arm->getProperty(PropertyNames::ANGLE)));
    setTool(makeTool(Tool::SELECTOR_TOOL));
    // Looked up again after the command and the tool change, not taken from the earlier pointer,
    // so the selection falls on the arm that is in the frame now.
    if (const auto armNow = tutorialArm())
        select(armNow);
    return true;
}

std::vector<KestroEditorController::TutorialStep> KestroEditorController::tutorialSteps()
{
    // Every action reaches the screen afresh: the bars and choosers it drives
    // come and go with the steps.
    auto screen = [this] { return std::dynamic_pointer_cast<KestroEditorView>(view()); };
    // Null when the screen is not a KestroEditorView, as with another view factory, or when its
    // bar is of another type. Steps that only show something then skip it and answer true, so the
    // script goes on.
    auto editBar = [screen]() -> std::shared_ptr<EditAppBar> {
        const auto s = screen();
        return s ? std::dynamic_pointer_cast<EditAppBar>(s->editAppBar()) : nullptr;
    };
    auto contextBar = [screen]() -> std::shared_ptr<ContextAppBar> {
        const auto s = screen();
        return s ? std::dynamic_pointer_cast<ContextAppBar>(s->contextAppBar()) : nullptr;
    };
    auto framesBar = [screen]() -> std::shared_ptr<FramesAppBar> {
        const auto s = screen();
        return s ? std::dynamic_pointer_cast<FramesAppBar>(s->frameAppBar()) : nullptr;
    };
    // Returns an action that shows the tip later. The text is captured as a bare pointer, which
    // holds because the callers pass string literals; a temporary string's data would be gone by
    // then.
    auto tip = [this](const char *text, int ms, bool modal = false) {
        return [this, text, ms, modal] {
            showQuickTip(QString::fromUtf8(text), ms, modal);
            return true;
        };
    };
    // A button shown pressed on a bar, as a tap on it would show it.
    auto mark = [](auto barOf, const QString &name) {
        // barOf is called when the step runs, not when the list is built, and its generic type
        // lets one helper serve the three kinds of bar.
        return [barOf, name] {
            if (const auto bar = barOf())
                bar->selectButton(name);
            return true;
        };
    };
    auto markEdit = [mark, editBar](const QString &name) { return mark(editBar, name); };
    auto markContext = [mark, contextBar](const QString &name) { return mark(contextBar, name); };
    const auto markFrames = mark(framesBar, FramesAppBar::ADD_BUTTON);
    // Alternates with turnArm in the script: the arm is set to -50, -75, -100 and -75, with a new
    // frame asked for between each two.
    auto addFrameNow = [framesBar] {
        if (const auto bar = framesBar()) {
            bar->selectButton(QString());
            bar->addFrame();
        }
        return true;
    };
    auto turnArm = [this](double angle) { return [this, angle] { return turnTutorialArm(angle); }; };
    // Hides the sketch chooser if it is there, then passes on what addTutorialStroke answers, so a
    // head that cannot be found ends the script.
    auto sketchStroke = [this, editBar](std::vector<double> points) {
        return [this, editBar, points = std::move(points)] {
            if (const auto bar = editBar())
                hideChooser(bar->sketchSelectView());
            return addTutorialStroke(points);
        };
    };

    // The number is the pause after the action, not before it. The opening tip lasts 5000 ms and
    // the next step starts at 6000 ms, which leaves a second between the two tips.
    std::vector<TutorialStep> steps{
        {6000,
         [this] {
             showQuickTip(QStringLiteral("Starting with a quick tutorial.\nYou can stop at any time."), 5000, true);
             showTutorialBar();
             return true;
         }},
        {3500, tip("Select shapes from the Media\ntool to use premade shapes.", 3000)},
        {750, markEdit(QStringLiteral("Media"))},
        {1000,
         [editBar] {
             if (const auto bar = editBar())
                 bar->showMediaView();
             return true;
         }},
        {1000,
         [editBar] {
             if (const auto bar = editBar())
                 if (const auto chooser = bar->mediaSelectView())
                     chooser->select(EditAppBar::SHAPES_ENTRY);
             return true;
         }},
        {3000,
         [editBar] {
             if (const auto bar = editBar()) {
                 hideChooser(bar->mediaSelectView());
                 bar->selectMedia(EditAppBar::SHAPES_ENTRY);
             }
             return true;
         }},
        {1000,
         [editBar] {
             if (const auto bar = editBar())
                 if (const auto picker = bar->shapeForm())
                     picker->selectShape(GUY);
             return true;
         }},
        {1000,
         [editBar] {
             const auto bar = editBar();
             const auto picker = bar ? bar->shapeForm() : nullptr;
             // Everything later works on this shape, so a missing picker ends the script here,
             // while the earlier steps pass over a missing bar.
             if (!picker)
                 return false;
             picker->chooseShape(GUY);
             return true;
         }},
        {3000, tip("Press the edit button to edit\nany selected item.", 2500)},
        {1000, markContext(ContextAppBar::EDIT_BUTTON)},
        {1000,
         [this] {
             const auto shape = tutorialShape();
             const auto head = tutorialHead();
             if (!shape || !head)
                 return false;
             // The stroke steps compute from these two numbers and from the head's top and left,
             // noted further on. Both steps must stay ahead of the first stroke, or it would be
             // sized and placed from zeros.
             _headHeight = head->height();
             _headWidth = head->width();
             editGroup(shape);
             return true;
         }},
        {1000,
         [this] {
             const auto head = tutorialHead();
             if (!head)
                 return false;
             select(head);
             return true;
         }},
        {1000, markContext(ContextAppBar::EDIT_BUTTON)},
        {1000,
         [this] {
             const auto head = tutorialHead();
             if (!head)
                 return false;
             // Noted just before the head is opened for editing, with the shape around it already
             // open.
             _headTop = head->top();
             _headLeft = head->left();
             editGroup(head);
             return true;
         }},
        {3000, tip("Select the Sketch tool to draw\nwithin the shape.", 2500)},
        {1000, markEdit(QStringLiteral("Sketch"))},
        {1000,
         [editBar] {
             if (const auto bar = editBar())
                 bar->showSketchView();
             return true;
         }},
        {1000,
         [this, editBar] {
             const auto bar = editBar();
             if (bar && bar->sketchSelectView())
                 bar->sketchSelectView()->select(EditAppBar::FILL_ENTRY);
             // The tool is told apart from the chooser, so the fill entry is asked for even when
             // the bar or chooser is missing. The button is refreshed last, with the new choice in
             // place.
             if (const auto tool = currentTool())
                 tool->selectSubTool(EditAppBar::FILL_ENTRY);
             if (bar)
                 bar->updateSketchButton();
             return true;
         }},
    };
    // Six pieces 200 ms apart make the smile appear to be drawn by hand in about 1.2 seconds; the
    // whole outline follows as a seventh stroke.
    for (const auto &piece : STROKES)
        steps.push_back({200, sketchStroke(piece)});
    steps.push_back({250, sketchStroke(wholeOutline())});
    // A second list, because the stroke steps are pushed from a loop and have to fall between the
    // two parts.
    const std::vector<TutorialStep> rest{
        {500, markContext(ContextAppBar::RETURN_BUTTON)},
        {1000,
         [this] {
             // Goes from the head back to the shape, the group the arm belongs to. The shape
             // itself is left by a later step.
             editParentGroup();
             return true;
         }},
        {3000, tip("Select an item and twist in order\nto rotate it.", 2500)},
        {500,
         [this] {
             const auto arm = tutorialArm();
             if (!arm)
                 return false;
             // The selector tool is set before the arm is selected, the same order turnTutorialArm
             // keeps.
             setTool(makeTool(Tool::SELECTOR_TOOL));
             select(arm);
             return true;
         }},
        {1500, turnArm(-50)},
        {3000, tip("Select the plus button to add\nanother frame to your kest.", 2500)},
        {500, markFrames},
        {1500, addFrameNow},
        {1000, turnArm(-75)},
        {500, markFrames},
        {1000, addFrameNow},
        {1500, turnArm(-100)},
        {500, markFrames},
        {1000, addFrameNow},
        {1000, turnArm(-75)},
        {500, markContext(ContextAppBar::RETURN_BUTTON)},
        {500,
         [this] {
             // Leaves the shape, the other group the script opened, so playing starts from the
             // level the script began at.
             editParentGroup();
             return true;
         }},
        {3000, tip("Select the Play button to play\nthrough your frames.", 2500)},
        {2000,
         [this] {
             // Playing lasts for this step's pause of 2000 ms, until the next step stops it.
             play();
             return true;
         }},
        {500,
         [this] {
             stop();
             return true;
         }},
        // From here there is no way to end it: the script always ends with the save.
        {4000,
         [this] {
             // Only the bar goes. stopTutorial would also unlock input, which has to stay locked
             // until the save step.
             removeTutorialBar();
             showQuickTip(QStringLiteral("That's it! Now\nview as either a video or an image."), 4000, true);
             return true;
         }},
        {750, markEdit(EditAppBar::MENU)},
        {1000,
         [editBar] {
             if (const auto bar = editBar())
                 bar->showMenuView();
             return true;
         }},
        {750,
         [editBar] {
             if (const auto bar = editBar())
                 if (const auto chooser = bar->menuSelectView())
                     chooser->select(EditAppBar::SAVE_ENTRY);
             return true;
         }},
        {750,
         [this, editBar] {
             // As the last step it sets no timer after it, so its delay of 750 is never waited
             // for.
             if (const auto bar = editBar())
                 hideChooser(bar->menuSelectView());
             // The save holds the editor from here (its progress form, the
             // tool switched off) and gives it back itself when it fails; a
             // lock left on would keep a failed save's editor dead.
             lockInput(false);
             save();
             return true;
         }},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

} // namespace kestro
