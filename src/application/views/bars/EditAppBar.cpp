/*
 * Lays out a row with one menu button and five tool buttons, and turns taps on them into calls on
 * the editor. A tap arrives in updateButtons, which either switches the tool at once or opens a
 * chooser through openChooser, whose answer comes back later to one of the select handlers. Editor
 * and player events run the other way: they call resync, which lights the button of the tool now
 * active. The editor is held weakly and looked up when needed, so the methods check for it being
 * gone. Late answers are filtered by _lifetime, by _left and, for a premade shape, by _shapeName.
 */
#include "EditAppBar.h"

#include "application/controllers/KestroEditorController.h"
#include "application/views/forms/ShapeForm.h"
#include "applib/application/views/View.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/forms/ChooserParts.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/components/ShapeComponent.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/events/PlayerEvent.h"
#include "drawinglib/managers/Shapes.h"
#include "drawinglib/players/IFramePlayer.h"
#include "drawinglib/tools/Tool.h"

#include <QHash>

#include <algorithm>

namespace kestro {

// The bar shows these from left to right. updateButtons and buttonOfTool match the names
// literally, so a name changed here has to be changed there too, or its tap does nothing.
const QStringList EditAppBar::TOOL_NAMES{QStringLiteral("Selector"), QStringLiteral("Sketch"), QStringLiteral("Text"),
                                         QStringLiteral("Media"), QStringLiteral("Group")};

namespace {

const QString MEDIUM = QStringLiteral("Medium");
const QString LARGE = QStringLiteral("Large");

Value entry(const QString &id, const char *name, const QString &size = QString())
{
    return ChooserParts::entry(id, QString::fromLatin1(name), size);
}

// Each inner list becomes one row: {{a, b}, {c}} gives a list of two rows, the first with two
// entries and the second with one.
Value rows(std::initializer_list<std::initializer_list<Value>> lines)
{
    Value made = Value::list();
    for (const auto &line : lines) {
        Value row = Value::list();
        for (const Value &e : line)
            row.push(e);
        made.push(row);
    }
    return made;
}

// The button that shows a tool, by the tool's name.
QString buttonOfTool(const QString &toolName)
{
    // Media has no entry because it opens a chooser and its choices work with the selector tool. A
    // tool that is not listed yields an empty string, not an error.
    static const QHash<QString, QString> buttons{{Tool::SELECTOR_TOOL, QStringLiteral("Selector")},
                                                 {Tool::SKETCH_TOOL, QStringLiteral("Sketch")},
                                                 {Tool::TEXT_TOOL, QStringLiteral("Text")},
                                                 {Tool::GROUP_TOOL, QStringLiteral("Group")}};
    return buttons.value(toolName);
}

bool isSketching(const EditorController &editor)
{
    return editor.currentTool() && editor.currentTool()->name() == Tool::SKETCH_TOOL;
}

} // namespace

EditAppBar::EditAppBar(EditorController *editor) : AppBar(editor)
{
    if (editor)
        _editor = editor->weak_from_this();
}

EditAppBar::~EditAppBar()
{
    // The editor's and the player's listeners capture a bare this, so they have to be off their
    // dispatchers before the bar goes.
    stopListening();
}

// ---- building ---------------------------------------------------------------------

void EditAppBar::buildView()
{
    // A rebuild would otherwise add a second set of listeners beside the first, and each event
    // would be handled twice.
    stopListening();
    AppBar::buildView();
    disposeButtons();
    // addBarButton takes a button's place from the size of this group, so a rebuild has to start
    // from an empty one, or the new row would begin to the right of the old.
    _buttonGroup.clear();
    if (auto controller = editor()) {
        const auto resyncs = [this] { resync(); };
        listen(controller, EditorEvent::TOOL_SELECT, resyncs);
        listen(controller, EditorEvent::COMPONENT_SELECT, resyncs);
        listen(controller, EditorEvent::GROUP_EDITED, resyncs);
        if (const auto &player = controller->player()) {
            // The player's events live as long as the player does.
            const std::shared_ptr<EventDispatcher> events(player, &player->events());
            listen(events, PlayerEvent::PLAY, [this] {
                resync();
                setVisible(false);
            });
            listen(events, PlayerEvent::STOP, [this] {
                resync();
                setVisible(true);
            });
        }
    }
    _menuButton = addBarButton(MENU);
    buildTools(TOOL_NAMES);
    const Configuration &config = Configuration::Instance();
    const double side = config.appButtonHeight();
    const double gap = std::max(0, config.nativeAppBarPadding());
    const double count = 1 + double(TOOL_NAMES.size());
    // Six buttons stand in six slots with a gap before, between and after them, seven in all: with
    // a button height of 80 and a padding of 10 the width is 6 * 80 + 7 * 10 = 550.
    setWidth(count * side + (count + 1) * gap);
    drawBackground();
    applyEllipses();
}

void EditAppBar::buildTools(const QStringList &names)
{
    for (const QString &name : names) {
        addBarButton(name);
        // The button has to exist first, as updateSketchButton looks it up by name. If the editor
        // is already sketching, the new button gets the pictures of the current kind.
        if (name == QLatin1String("Sketch"))
            updateSketchButton();
    }
}

// Places a button by counting those already in _buttonGroup, so calls must come in display order
// and the count has to be read before the new button is pushed.
std::shared_ptr<AppButton> EditAppBar::addBarButton(const QString &name)
{
    const Configuration &config = Configuration::Instance();
    const double slot = config.appButtonHeight();
    // On an app width of 640 or less a button is 10 larger than its slot. With a slot of 80 and a
    // gap of 10 the third button starts at 2 * 80 + 10 * 3 = 190 and, being 90 wide, ends at 280,
    // just where the fourth begins.
    const double side = slot + (config.appWidth() <= 640 ? 10 : 0);
    const double gap = std::max(0, config.nativeAppBarPadding());
    const double n = double(_buttonGroup.size());
    auto button = std::make_shared<AppButton>(_controller);
    button->setName(name);
    button->selectable = true;
    button->showTips = false;
    button->backgroundColor = 0x000000;
    button->backgroundAlpha = 1;
    button->setSize(side, side);
    button->setPosition(n * slot + gap * (n + 1), (componentHeight() - side) / 2);
    button->buildView();
    watchButton(button);
    addChild(button);
    _buttonGroup.push_back(button);
    return button;
}

// For reactions that need only know that something happened: the event itself is dropped. The
// token is kept with a weak reference, so a subscription does not keep its source alive. The
// source must not be null.
void EditAppBar::listen(const std::shared_ptr<EventDispatcher> &source, const QString &type,
                        std::function<void()> reaction)
{
    const auto token = source->addEventListener(type, [reaction = std::move(reaction)](Event &) { reaction(); });
    _subscriptions.push_back({source, token});
}

// Ends the listening to the editor and player, to the choosers and to the shape picker. A source
// that has already gone is skipped, since its listeners went with it.
void EditAppBar::stopListening()
{
    for (auto *list : {&_subscriptions, &_chooserAnswers}) {
        for (const auto &[weak, token] : *list)
            if (auto source = weak.lock())
                source->removeEventListener(token);
        list->clear();
    }
    if (_shapeForm)
        _shapeForm->removeEventListener(_shapeToken);
    _shapeToken = 0;
}

void EditAppBar::dispose()
{
    AppBar::dispose();
    stopListening();
    // A shape still loading has no listener to remove; ending the lifetime is what makes its
    // callback drop the answer.
    _lifetime.end();
}

// ---- the selected look --------------------------------------------------------------

void EditAppBar::resync()
{
    // Clearing comes first, so that the button of a tool no longer active does not stay lit beside
    // the new one.
    clearSelection();
    updateButtonSelection();
    updateSketchButton();
}

void EditAppBar::updateButtonSelection()
{
    auto controller = editor();
    if (!controller || !controller->currentTool())
        return;
    if (AppButton *button = findButtonByName(buttonOfTool(controller->currentTool()->name())))
        button->select(true);
}

void EditAppBar::updateSketchButton()
{
    auto controller = editor();
    AppButton *button = findButtonByName(QStringLiteral("Sketch"));
    // Another tool keeps the pictures of the last kind drawn.
    if (!controller || !button || !isSketching(*controller))
        return;
    const QString kind = controller->currentSubToolName();
    // The picture ids are built from the kind: "Circle" gives "CircleIcon" and
    // "CircleSelectedIcon", so a new kind needs pictures under both names.
    button->setIconAssetID(kind + QStringLiteral("Icon"));
    button->setIconSelectedAssetID(kind + QStringLiteral("SelectedIcon"));
    // Selecting the button with the state it already has applies the new pictures without changing
    // whether it is lit.
    button->select(button->selected());
}

void EditAppBar::updateButtons(AppButton *button)
{
    clearBars();
    // The look goes back to the active tool before the tap is acted on, since a tap on Menu,
    // Sketch or Media opens a chooser and changes no tool yet.
    resync();
    if (!button)
        return;
    const QString name = button->name();
    if (name == MENU) {
        showMenuView();
    } else if (name == QLatin1String("Selector")) {
        switchTool(Tool::SELECTOR_TOOL);
        selectButton(name);
    } else if (name == QLatin1String("Sketch")) {
        showSketchView();
    } else if (name == QLatin1String("Text")) {
        // The tool places a new text at once, even with the last one still selected.
        switchTool(Tool::TEXT_TOOL);
    } else if (name == QLatin1String("Media")) {
        showMediaView();
    } else if (name == QLatin1String("Group")) {
        switchTool(Tool::GROUP_TOOL);
    }
}

void EditAppBar::switchTool(const QString &toolName)
{
    if (auto controller = editor())
        controller->setTool(controller->makeTool(toolName));
}

// ---- the choosers -------------------------------------------------------------------

std::shared_ptr<SelectView> EditAppBar::openChooser(const QString &title, const Value &rows, const Value &selected,
                                                    void (EditAppBar::*onAnswer)(const QString &))
{
    // Gives null when the editor or its view is gone or the editor has been left, and the caller
    // then stores that null as its chooser. Otherwise the chooser is sized and listened to before
    // it is added to the screen.
    auto controller = editor();
    const std::shared_ptr<View> screen = controller ? controller->view() : nullptr;
    if (!screen || _left)
        return nullptr;
    auto chooser = std::make_shared<SelectView>(controller.get(), title, rows, selected);
    chooser->setViewSize(screen->viewWidth(), screen->viewHeight());
    // The chooser may outlive the bar, so its handler tests this watch before it touches any
    // member.
    const Lifetime::Watch alive = _lifetime.watch();
    const auto token = chooser->addEventListener(FormEvent::SELECT, [this, alive, onAnswer](Event &event) {
        if (alive.expired())
            return;
        (this->*onAnswer)(static_cast<FormEvent &>(event).value.toString());
    });
    _chooserAnswers.push_back({chooser, token});
    screen->addChild(chooser);
    return chooser;
}

void EditAppBar::showMenuView()
{
    _menuSelectView = openChooser(QStringLiteral("Menu"),
                                  rows({{entry(QStringLiteral("Exit"), "Exit", MEDIUM), entry(SAVE_ENTRY, "Save", MEDIUM)}}), Value(),
                                  &EditAppBar::onMenuSelect);
}

void EditAppBar::showSketchView()
{
    auto controller = editor();
    // An entry is marked only while the editor is sketching; with another tool active the
    // remembered kind is not passed as the chosen one.
    const Value selected =
        controller && isSketching(*controller) ? Value(controller->currentSubToolName()) : Value();
    // The ids serve as sub-tool names and as the stems of the picture ids, so "Rectangle" has to
    // stay even though its label reads "Box".
    _sketchSelectView = openChooser(QStringLiteral("Sketch"),
                                    rows({{entry(QStringLiteral("Rectangle"), "Box"), entry(QStringLiteral("Circle"), "Circle")},
                                          {entry(QStringLiteral("Line"), "Line"),
                                           entry(QStringLiteral("Sketch"), "Sketch", LARGE),
                                           entry(QStringLiteral("Arrow"), "Arrow")},
                                          {entry(FILL_ENTRY, "Fill")}}),
                                    selected, &EditAppBar::onSketchSelect);
}

void EditAppBar::showMediaView()
{
    _mediaSelectView = openChooser(
        QStringLiteral("Media"),
        rows({{entry(QStringLiteral("Camera"), "Camera", MEDIUM), entry(QStringLiteral("Library"), "Library", MEDIUM)},
              {entry(SHAPES_ENTRY, "Shapes", MEDIUM)}}),
        Value(), &EditAppBar::onMediaSelect);
}

void EditAppBar::onMenuSelect(const QString &id)
{
    if (id == SAVE_ENTRY) {
        save();
        return;
    }
    if (id != QLatin1String("Exit"))
        return;
    auto controller = editor();
    if (!controller)
        return;
    // Added or removed frames count as edits: they are lost as well.
    if (!controller->isDirty()) {
        leave();
        return;
    }
    // Ids and labels differ: "Yes" answers with "Ok", the one id onConfirmSelect acts on, so any
    // other answer leaves the editor open.
    _confirmSelectView = openChooser(CONFIRM_TITLE, rows({{entry("Cancel", "No", MEDIUM), entry("Ok", "Yes", MEDIUM)}}),
                                     Value(), &EditAppBar::onConfirmSelect);
}

void EditAppBar::onConfirmSelect(const QString &id)
{
    if (id == QLatin1String("Ok"))
        leave();
}

void EditAppBar::save()
{
    if (auto *app = dynamic_cast<KestroEditorController *>(editor().get()))
        app->save();
}

void EditAppBar::leave()
{
    // A premade shape still on its way belongs to a kest being left.
    _left = true;
    // _left is not set back afterwards, so from here on the bar opens no chooser, starts no media
    // import and adds no shape.
    _shapeName.clear();
    if (auto app = std::dynamic_pointer_cast<KestroEditorController>(editor()))
        app->cancel();
}

void EditAppBar::onSketchSelect(const QString &id)
{
    auto controller = editor();
    if (!controller)
        return;
    // The kind is stored before any switch, so that a resync set off by the new tool already
    // builds the picture ids from it.
    controller->setCurrentSubToolName(id);
    if (!isSketching(*controller))
        switchTool(Tool::SKETCH_TOOL);
    // Fetched after the switch, because the current tool may be a new one by now. It is told the
    // kind even if the editor was sketching already.
    if (const auto &tool = controller->currentTool())
        tool->selectSubTool(id);
    updateSketchButton();
}

void EditAppBar::onMediaSelect(const QString &id)
{
    selectMedia(id);
}

void EditAppBar::selectMedia(const QString &kind)
{
    auto controller = editor();
    if (!controller || _left)
        return;
    // Done before the kind is looked at, so an unknown kind also ends in the selector tool.
    switchTool(Tool::SELECTOR_TOOL);
    if (kind == QLatin1String("Camera") || kind == QLatin1String("Library")) {
        controller->createMedia(kind, nullptr, QStringLiteral("Image"));
        return;
    }
    if (kind != SHAPES_ENTRY)
        return;
    const std::shared_ptr<View> screen = controller->view();
    if (!screen)
        return;
    // _shapeForm and _shapeToken belong together: the old picker is unhooked with its own token
    // before either is replaced, or its late answer would still reach onShapeSelect.
    auto picker = std::make_shared<ShapeForm>(controller.get(), SHAPE_PACKAGE, SHAPE_TITLE);
    if (_shapeForm)
        _shapeForm->removeEventListener(_shapeToken);
    _shapeForm = picker;
    const Lifetime::Watch alive = _lifetime.watch();
    _shapeToken = picker->addEventListener(FormEvent::SELECT, [this, alive](Event &event) {
        if (!alive.expired())
            onShapeSelect(static_cast<FormEvent &>(event).value);
    });
    screen->addModal(picker);
}

void EditAppBar::onShapeSelect(const Value &name)
{
    // Only the picker's first answer counts.
    if (_shapeForm) {
        // The picker leaves the screen but stays in _shapeForm, so it is still alive while its own
        // event is being handled.
        _shapeForm->removeEventListener(_shapeToken);
        _shapeToken = 0;
        if (auto controller = editor())
            if (const auto &screen = controller->view())
                screen->removeModal(_shapeForm.get());
    }
    if (_left)
        return;
    // Set before the load starts, so that an answer given at once also finds its name.
    _shapeName = name.toString();
    const QString asked = _shapeName;
    const Lifetime::Watch alive = _lifetime.watch();
    // If A is asked for and then B, A's answer finds B in _shapeName and is dropped. If A is asked
    // for twice, the first answer clears the name and the second no longer matches, so one copy is
    // added.
    Shapes::Instance().loadShape(asked, [this, alive, asked](const std::shared_ptr<ShapeComponent> &shape) {
        // The bar gone, the editor left, or a later shape asked for since.
        if (alive.expired() || _left || asked != _shapeName)
            return;
        // Cleared even when no shape came back, so a failed load leaves nothing marked as being
        // fetched.
        _shapeName.clear();
        if (auto controller = editor(); controller && shape)
            controller->addShape(shape, asked);
    });
}

} // namespace kestro
