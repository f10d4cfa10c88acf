/*
 * Turns the catalogue entries for the selected component, the sketch tool's next kind or the page
 * into buttons, and carries a press on one of them to a control and the control's value back into
 * the document. Building a row fills the entry list and the start values that presses and value
 * changes read later, so it has to come first. A press leads to a flag switch, a text form, or a
 * sub-bar with a slider or colour picker, whose events end in updateProperty. Pictures go another
 * way, from button to source chooser to createMedia. Callbacks given to controls hold a lifetime
 * watch and do nothing once the bar is gone.
 */
#include "ContextAppBar.h"

#include "applib/application/views/View.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "applib/application/views/forms/TextEditorForm.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/application/views/controls/AlphaAppBarButton.h"
#include "drawinglib/application/views/controls/ColorAppBarButton.h"
#include "drawinglib/application/views/controls/ColorPicker.h"
#include "drawinglib/application/views/forms/PropertyPreviewForm.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/commands/PropertyCommand.h"
#include "drawinglib/common/DrawingConstants.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/ComponentDefaults.h"
#include "drawinglib/tools/Tool.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/Graphics.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
// The first five are compared with an entry's "type" field. LIBRARY is the name given to the
// page's picture button instead.
const QString COLOR = QStringLiteral("Color");
const QString NUMBER = QStringLiteral("Number");
const QString BOOLEAN = QStringLiteral("Boolean");
const QString STRING = QStringLiteral("String");
const QString IMAGE = QStringLiteral("Image");
const QString LIBRARY = QStringLiteral("Library");

QString text(const Value &entry, const char *field)
{
    return entry.get(QString::fromLatin1(field)).toString();
}

// The number is passed on unchecked, so a caller has to deal with one that is not finite, as
// buildSlider does for its minimum.
double number(const Value &entry, const char *field)
{
    return entry.get(QString::fromLatin1(field)).toNumber();
}
} // namespace

// ---- the buttons ------------------------------------------------------------------

void ContextAppBar::buildPropertyButtons()
{
    // Without an editor this returns before the reset, so the state of the previous row stays.
    auto controller = editor();
    if (!controller)
        return;
    // At most one of the two is set afterwards. A selection wins over the tool, and its first
    // component alone decides the row, however many are selected. target(), getValue() and
    // getPropertiesForButton() choose their source by which of the two is set.
    _component.reset();
    _toolName.clear();
    if (!controller->selected().empty())
        _component = controller->selected().front();
    else if (const std::shared_ptr<Tool> &tool = controller->currentTool())
        _toolName = tool->currentSubToolName();

    ComponentDefaults &defaults = ComponentDefaults::Instance();
    // A shape is looked up by its name property, so different shapes can offer different
    // properties; other components go by their class, and the tool by its next kind. With none of
    // these, info is no record and the row gets no property buttons.
    Value info;
    if (_component && _component->classDisplayName() == QLatin1String("Shape"))
        info = defaults.getShapePropertyInfo(_component->getProperty(PropertyNames::NAME).toString());
    else if (_component)
        info = defaults.getPropertyInfo(_component->classDisplayName());
    else if (!_toolName.isEmpty())
        info = defaults.getPropertyInfo(_toolName);

    // These become the old values of the first recorded change, so they must be read before a
    // control can alter the component. A tool's next kind has none, as its changes are not
    // recorded.
    _startValues = Value::record();
    // Filled in key order, which the stable sort keeps among equal positions. Compared as text,
    // "10" comes before "2".
    std::vector<Value> entries;
    if (info.isRecord())
        for (const QString &key : info.keys()) {
            const Value entry = info.get(key);
            // An entry that lacks "viewable" is left out just like one where it is false.
            if (!entry.isRecord() || !entry.has(QStringLiteral("viewable")) ||
                !Helper::toBoolean(entry.get(QStringLiteral("viewable"))))
                continue;
            entries.push_back(entry);
            if (_component)
                _startValues.set(text(entry, "name"), _component->getProperty(text(entry, "name")));
        }
    // Positions are compared as text, as the catalogue writes them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Value &a, const Value &b) { return text(a, "position") < text(b, "position"); });
    buildProperties(entries);
}

void ContextAppBar::buildProperties(const std::vector<Value> &entries)
{
    // A button carries only its name, so the entries are kept for propertyEntry to find the type
    // and limits again when it is pressed.
    _properties = entries;
    for (const Value &entry : entries)
        buildPropertyButton(entry);
}

std::shared_ptr<AppButton> ContextAppBar::buildPropertyButton(const Value &entry)
{
    auto controller = editor();
    const QString name = text(entry, "name");
    const QString type = text(entry, "type");
    const Lifetime::Watch watch = alive();
    // The button gets a function rather than a set of values, so what it reads is current when it
    // asks. The watch covers a button that outlives this bar.
    const PropertyAppBarButton::ValuesSource source = [this, watch] {
        return watch.expired() ? Value() : getPropertiesForButton();
    };
    std::shared_ptr<AppButton> button;
    // The name is tested before the type, so a colour property with "alpha" anywhere in its name,
    // in either case, gets the alpha button. Without an editor a plain button stands in for both.
    if (controller && name.contains(QLatin1String("alpha"), Qt::CaseInsensitive))
        button = std::make_shared<AlphaAppBarButton>(controller, source, name);
    else if (controller && type == COLOR)
        button = std::make_shared<ColorAppBarButton>(controller, source, name);
    else
        button = std::make_shared<AppButton>(_controller);
    // The name links the button to its entry: pressProperty and findButtonByName both work by it.
    button->setName(name);
    button->selectable = true;
    if (type == IMAGE) {
        button->setIconAssetID(QStringLiteral("LibraryIcon"));
        button->setIconSelectedAssetID(QStringLiteral("LibrarySelectedIcon"));
        button->selectable = false;
    } else if (type == STRING) {
        button->setIconAssetID(QStringLiteral("TextIcon"));
        button->setIconSelectedAssetID(QStringLiteral("TextSelectedIcon"));
    }
    button->helpLabel = text(entry, "description");
    button->showTips = true;
    button->delayTips = _delayTips;
    button->backgroundAlpha = 1;
    // The number of buttons already in the row gives the place, with one gap before the first and
    // one between neighbours. With a side of 60 and a gap of 10, the third button (n = 2) starts
    // at 2 * 60 + 3 * 10 = 150. The button must therefore join _buttonGroup only after this.
    const double n = double(_buttonGroup.size());
    const double side = buttonSide();
    button->setSize(side, side);
    button->setPosition(n * side + (n + 1) * (2.0 / 3.0 * appBarPadding), (componentHeight() - side) / 2);
    button->buildView();
    // A flag button starts out showing the stored value, taken from the component or from the
    // tool's defaults.
    if (type == BOOLEAN)
        button->select(Helper::toBoolean(getValue(name)));
    // A picture button has its own listener because buildProperty has no case for the Image type.
    // The listener holds a raw pointer: the button owns the listener, and a shared one would make
    // the button keep itself alive.
    if (type == IMAGE) {
        AppButton *raw = button.get();
        button->addEventListener(QLatin1String(DisplayEvent::SELECT), [this, watch, raw](Event &) {
            if (!watch.expired())
                onMediaSelect(raw);
        });
    } else {
        watchButton(button);
    }
    addChild(button);
    _buttonGroup.push_back(button);
    return button;
}

void ContextAppBar::buildCanvasButtons()
{
    auto controller = editor();
    const std::shared_ptr<Group> base = controller ? controller->baseGroup() : nullptr;
    if (!base)
        return;
    // The page is treated as a component of its base group's class, but only its background colour
    // is taken from the catalogue.
    const Value info = ComponentDefaults::Instance().getPropertyInfo(base->classDisplayName());
    const Value entry = info.isRecord() ? info.get(PropertyNames::GROUP_BACKGROUND_COLOR) : Value();
    // The picture button gets no entry here, so propertyEntry finds nothing for it, and
    // onMediaSelect uses a fixed title for the page.
    _properties.clear();
    if (entry.isRecord())
        _properties.push_back(entry);
    _startValues = Value::record();
    // Read before any change, so undoing the first recorded colour brings back the one the page
    // had when the row was built.
    _startValues.set(PropertyNames::GROUP_BACKGROUND_COLOR, base->getProperty(PropertyNames::GROUP_BACKGROUND_COLOR));

    const double side = buttonSide();
    // Uses the same spacing as buildPropertyButton. The place comes from the current size of
    // _buttonGroup, so the order of the calls is the order in the row.
    auto place = [&](const std::shared_ptr<AppButton> &button, const QString &name, const QString &label) {
        const double n = double(_buttonGroup.size());
        button->setName(name);
        button->helpLabel = label;
        button->showTips = true;
        button->delayTips = _delayTips;
        button->backgroundAlpha = 1;
        button->setSize(side, side);
        button->setPosition(n * side + (n + 1) * (2.0 / 3.0 * appBarPadding), (componentHeight() - side) / 2);
        button->buildView();
        addChild(button);
        _buttonGroup.push_back(button);
    };
    const Lifetime::Watch watch = alive();
    auto colour = std::make_shared<ColorAppBarButton>(
        controller, [this, watch] { return watch.expired() ? Value() : getGroupPropertiesForButton(); },
        PropertyNames::GROUP_BACKGROUND_COLOR);
    colour->selectable = true;
    place(colour, PropertyNames::GROUP_BACKGROUND_COLOR, QStringLiteral("color"));
    watchButton(colour);

    auto library = std::make_shared<AppButton>(_controller);
    library->selectable = false;
    place(library, LIBRARY, QStringLiteral("image"));
    AppButton *raw = library.get();
    library->addEventListener(QLatin1String(DisplayEvent::SELECT), [this, watch, raw](Event &) {
        if (!watch.expired())
            onMediaSelect(raw);
    });
}

void ContextAppBar::updatePropertyButtons()
{
    // Brings the flag buttons in line with the component, whose flags may have changed by other
    // means than a press. A row for the tool's next kind or for an empty selection is left alone.
    if (!_component)
        return;
    for (const Value &entry : _properties) {
        if (text(entry, "type") != BOOLEAN)
            continue;
        if (AppButton *button = findButtonByName(text(entry, "name")))
            button->select(Helper::toBoolean(_component->getProperty(text(entry, "name"))));
    }
}

// The first entry of that name wins. An empty Value means the current row does not offer the
// property; callers test for it with isRecord(), and openProperty takes it as a reason to wait.
Value ContextAppBar::propertyEntry(const QString &name) const
{
    for (const Value &entry : _properties)
        if (text(entry, "name") == name)
            return entry;
    return Value();
}

Value ContextAppBar::getPropertiesForButton() const
{
    // The tool's defaults come first. For a component the live selection is read, not _component,
    // so the answer follows the selection even before the row is built again.
    if (!_toolName.isEmpty())
        return ComponentDefaults::Instance().getProperties(_toolName);
    auto controller = editor();
    if (controller && !controller->selected().empty() && controller->selected().front())
        return controller->selected().front()->getProperties();
    return Value();
}

Value ContextAppBar::getGroupPropertiesForButton() const
{
    auto controller = editor();
    const std::shared_ptr<Group> base = controller ? controller->baseGroup() : nullptr;
    return base ? base->getProperties() : Value();
}

// ---- values ---------------------------------------------------------------------

std::shared_ptr<Component> ContextAppBar::target() const
{
    // In canvas mode the page is edited whatever _component holds. A null result means there is no
    // object to change, only the tool's defaults.
    auto controller = editor();
    if (controller && controller->isCanvasMode())
        return controller->baseGroup();
    return _component;
}

Value ContextAppBar::getValue(const QString &name)
{
    // Uses the same target as updateProperty, so a control starts from the value it will change.
    // With neither a target nor a tool kind the result is an empty Value.
    if (std::shared_ptr<Component> on = target())
        return on->getProperty(name);
    if (_toolName.isEmpty())
        return Value();
    return ComponentDefaults::Instance().getProperties(_toolName).get(name);
}

// Applies a value to the target through a command, or to the tool's defaults when there is no
// target. With record false the change is live only; with record true it enters the history.
void ContextAppBar::updateProperty(const QString &name, const Value &value, bool record)
{
    auto controller = editor();
    if (!controller)
        return;
    const bool canvasMode = controller->isCanvasMode();
    const std::shared_ptr<Component> on = target();
    ComponentDefaults &defaults = ComponentDefaults::Instance();
    if (!on) {
        // The sketch tool's next kind: its defaults only, no history.
        if (_toolName.isEmpty())
            return;
        if (name == PropertyNames::COLOR || name == PropertyNames::BACKGROUND_ALPHA)
            defaults.setDefaultProperty(_toolName, PropertyNames::BACKGROUND_COLOR,
                                        defaults.getProperties(_toolName).get(PropertyNames::COLOR));
        defaults.setDefaultProperty(_toolName, name, value);
        return;
    }
    // If the controller offers a removal of the page's picture, it goes in as a recorded entry of
    // its own ahead of the property change, even when the change itself is an unrecorded drag
    // step.
    if (canvasMode)
        if (CommandPtr removal = controller->removeBaseImage())
            controller->addCommand(removal, true);

    // The old value comes from the start values, not from the component, which a drag has already
    // altered. Dragging from 0.2 through 0.5 to 0.8 thus records 0.2 to 0.8, where reading the
    // component would give the last drag step as the old value.
    const Value oldValue = _startValues.has(name) ? _startValues.get(name) : on->getProperty(name);
    std::shared_ptr<PropertyCommand> command = controller->propertyCommand(on, name, value, oldValue);
    // A drag changes the shown frame only; its one recorded change carries
    // Link, so the later frames keep their own values until then and get them
    // back on undo.
    if (!record)
        command->setLink(false);
    controller->addCommand(command, record);
    // Only a recorded change moves the start value, so the next drag undoes to 0.8 in that
    // example. Moving it on live steps would lose the value from before the drag.
    if (record)
        _startValues.set(name, value);

    const std::shared_ptr<IEditorView> &view = controller->editorView();
    // The page is drawn anew in both forms and returns here, so its colour does not become a
    // default for its class.
    if (canvasMode) {
        if (view) {
            view->renderAsImage();
            view->renderAsComponents();
        }
        return;
    }
    // Text is left out so that a new text does not begin with the words of the last one. Live drag
    // steps update the default too, not just the release.
    if (name != PropertyNames::TEXT)
        defaults.setDefaultProperty(on->classDisplayName(), name, value);
    if (view)
        view->redrawOverlays();
}

// ---- presses --------------------------------------------------------------------

bool ContextAppBar::pressProperty(AppButton *button)
{
    // Flag buttons are first set to what the component holds; buildProperty then works out the new
    // state from the stored value. The result tells the caller whether the button stood for a
    // property of this row.
    updatePropertyButtons();
    if (!button)
        return false;
    const Value entry = propertyEntry(button->name());
    if (!entry.isRecord())
        return false;
    if (_propertyBarWasShown) {
        // A second press on the open property closes it.
        button->select(false);
        if (_propertyBar) {
            _propertyBar->setVisible(false);
            // The name ties a sub-bar to its property, so closing the bar takes it away.
            _propertyBar->setName(QString());
        }
        return true;
    }
    buildProperty(entry, button);
    const QString type = text(entry, "type");
    // buildColorPicker and buildSlider return without a new bar when there is no editor, so
    // _propertyBar may still be an older one. Comparing the names keeps that from being shown
    // under the wrong button.
    if (_propertyBar && (type == COLOR || type == NUMBER) && _propertyBar->name() == button->name())
        showPropertyBar(button);
    return true;
}

void ContextAppBar::buildProperty(const Value &entry, AppButton *button)
{
    const QString name = text(entry, "name");
    const QString type = text(entry, "type");
    if (type == BOOLEAN) {
        // The flag is turned from the stored value, not from the button's look. There is no drag
        // here, so the one change is recorded at once. The button may be null, as openProperty
        // passes on whatever findButtonByName gives.
        const bool flag = !Helper::toBoolean(getValue(name));
        if (button)
            button->select(flag);
        updateProperty(name, flag, true);
    } else if (type == STRING) {
        buildTextEditor(entry);
    } else if (type == COLOR) {
        buildColorPicker(entry);
    } else if (type == NUMBER) {
        buildSlider(entry);
    }
}

std::shared_ptr<AppBar> ContextAppBar::buildPropertyBar(const QString &name)
{
    auto bar = std::make_shared<AppBar>(_controller);
    bar->setIsSubBar(true);
    bar->setWidth(componentWidth());
    bar->buildView();
    // The height has to be set before the background is drawn, since the rectangle takes its size
    // from the bar.
    bar->setHeight(1.1 * subBarHeight);
    Graphics &g = bar->graphics();
    g.clear();
    g.beginFill(0x000000, 1);
    g.drawRect(0, 0, bar->componentWidth(), bar->componentHeight());
    g.endFill();
    // The sub-bar is a child of this bar, so -x() cancels this bar's own offset and lines it up
    // with the parent's left edge. A height of 66 gives a y of -86, which leaves 20 free above
    // this bar.
    bar->setPosition(-x(), -bar->componentHeight() - 20);
    bar->setName(name);
    // Starts hidden; showPropertyBar makes it visible once the control is inside and the tab is
    // drawn.
    bar->setVisible(false);
    _barGroup.push_back(bar);
    _propertyBar = bar;
    return bar;
}

void ContextAppBar::showPropertyBar(AppButton *button)
{
    if (!_propertyBar || !button)
        return;
    AppBar &bar = *_propertyBar;
    // The tab under the sub-bar points at the button that opened it.
    Graphics &g = bar.graphics();
    g.beginFill(0x000000, 1);
    // The button's x is in this bar's coordinates and the drawing in the sub-bar's, so the
    // sub-bar's x is taken off. With the sub-bar at -10, a button at 150 gets its tab at 160.
    // Nothing is cleared, so the tab adds to the background already drawn.
    g.drawRect(button->x() - bar.x(), bar.componentHeight(), button->componentWidth(),
               2.0 / 3.0 * button->componentHeight());
    g.endFill();
    bar.setVisible(true);
    // Taken out first because removing a child can shift the button's index, which is read
    // afterwards. The sub-bar then goes in at the button's own index, and the lower limit of 0
    // covers a negative index.
    if (bar.parent() == this)
        removeChild(&bar);
    addChildAt(_propertyBar, std::max(0, getChildIndex(button)));
}

void ContextAppBar::buildSlider(const Value &entry)
{
    auto controller = editor();
    if (!controller)
        return;
    const QString name = text(entry, "name");
    double minimum = number(entry, "minimumValue");
    double maximum = number(entry, "maximumValue");
    if (!std::isfinite(minimum))
        minimum = 0;
    const bool onText = _component && _component->classDisplayName() == QLatin1String("Text");
    // A maximum of 1 marks a fraction, which does not depend on the zoom. Other ranges are divided
    // by it, except for text: 0 to 100 at a zoom of 2 becomes 0 to 50. A zoom of 0 would give
    // infinity or no number, hence the checks after the division.
    if (!onText && maximum != 1) {
        const double zoom = controller->currentScale();
        minimum /= zoom;
        maximum /= zoom;
        if (!std::isfinite(minimum))
            minimum = 0;
        if (maximum == 0 || !std::isfinite(maximum))
            maximum = 1;
    }
    std::shared_ptr<AppBar> bar = buildPropertyBar(name);
    auto slider = std::make_shared<AppHSlider>();
    slider->setName(name);
    slider->setMinimum(minimum);
    slider->setMaximum(maximum);
    const double current = getValue(name).toNumber();
    // A fraction is the slider's position itself, in steps of 0.05. Other ranges use a step-up
    // scale on which position and value differ, so the value is converted here and turned back in
    // valueOf; the two conversions must stay a pair. A current value that is not finite starts the
    // slider at the minimum.
    if (maximum == 1) {
        slider->setStepSize(0.05);
        slider->setValue(std::isfinite(current) ? current : minimum);
    } else {
        slider->setStepSize(1);
        const double position = Helper::convertToStepUpValue(current, minimum, maximum);
        slider->setValue(std::isfinite(position) ? position : minimum);
    }
    Configuration &config = Configuration::Instance();
    const auto view = std::dynamic_pointer_cast<View>(controller->editorView());
    // The 40 taken off the width and the x of 20 leave an equal margin on both sides: a view 800
    // wide gives a slider of 760 from 20 to 780.
    const double width = (view ? view->viewWidth() : double(appWidth)) - 40;
    slider->setSize(width, config.navBarHeight());
    slider->setPosition(20, bar->componentHeight() / 2 - double(config.navBarHeight()) / 2);
    slider->setShowTrackHighlight(true);
    slider->setStyle(QStringLiteral("accentColor"), double(highlightColor));
    slider->setStyle(QStringLiteral("themeColor"), double(highlightColor));
    slider->showDataTip = false;
    AppHSlider *raw = slider.get();
    const auto valueOf = [raw] {
        const double p = raw->value();
        return raw->maximum() != 1 ? Helper::applyStepUpValue(p, raw->minimum(), raw->maximum()) : p;
    };
    const Lifetime::Watch watch = alive();
    // The listeners are added after setValue, so giving the slider its first value cannot pass for
    // a drag. A change is applied live, a start may bring up the preview, and an end records the
    // result.
    slider->addEventListener(AppHSlider::CHANGE, [this, watch, raw, valueOf](Event &) {
        if (!watch.expired())
            onValueChanging(raw->name(), valueOf());
    });
    slider->addEventListener(AppHSlider::CHANGE_START, [this, watch, raw, valueOf](Event &) {
        if (!watch.expired())
            onValueChangeStart(raw->name(), valueOf());
    });
    slider->addEventListener(AppHSlider::CHANGE_END, [this, watch, raw, valueOf](Event &) {
        if (!watch.expired())
            onValueChangeEnd(raw->name(), valueOf());
    });
    bar->addChild(slider);
}

void ContextAppBar::buildColorPicker(const Value &entry)
{
    auto controller = editor();
    if (!controller)
        return;
    const QString name = text(entry, "name");
    std::shared_ptr<AppBar> bar = buildPropertyBar(name);
    // A value that reads as no colour gives black.
    const quint32 colour = PropertyAppBarButton::readColour(getValue(name)).value_or(0);
    auto picker = std::make_shared<ColorPicker>(controller.get(), colour, true);
    const auto view = std::dynamic_pointer_cast<View>(controller->editorView());
    picker->setSize(view ? view->viewWidth() : double(appWidth), bar->componentHeight());
    picker->setName(name);
    ColorPicker *raw = picker.get();
    const Lifetime::Watch watch = alive();
    // The colour travels as a double because property values are numbers; a 32-bit colour fits one
    // exactly. The three events lead to the same handlers as the slider's.
    picker->addEventListener(ColorPicker::CHANGE, [this, watch, raw](Event &) {
        if (!watch.expired())
            onValueChanging(raw->name(), double(raw->value()));
    });
    picker->addEventListener(ColorPicker::CHANGE_START, [this, watch, raw](Event &) {
        if (!watch.expired())
            onValueChangeStart(raw->name(), double(raw->value()));
    });
    picker->addEventListener(ColorPicker::CHANGE_END, [this, watch, raw](Event &) {
        if (!watch.expired())
            onValueChangeEnd(raw->name(), double(raw->value()));
    });
    picker->buildView();
    bar->addChild(picker);
}

void ContextAppBar::buildTextEditor(const Value &entry)
{
    auto controller = editor();
    if (!controller)
        return;
    const QString name = text(entry, "name");
    const Value current = getValue(name);
    // A missing value opens an empty field. The form is held in _textEditor until
    // onTextEditorClosed lets it go.
    _textEditor = std::make_shared<TextEditorForm>(controller.get(), current.isNullish() ? QString() : current.toString());
    _textEditor->setName(name);
    _textEditor->barHeight = int(Configuration::Instance().appBarHeight());
    const Lifetime::Watch watch = alive();
    _textEditor->addEventListener(FormEvent::CLOSED, [this, watch](Event &e) {
        if (watch.expired())
            return;
        // The cast is unchecked, so whatever is sent under CLOSED has to be a FormEvent.
        auto &closed = static_cast<FormEvent &>(e);
        onTextEditorClosed(closed.status, closed.value.toString());
    });
    if (auto view = std::dynamic_pointer_cast<View>(controller->editorView()))
        view->addModal(_textEditor);
}

// ---- the controls' notifications ------------------------------------------------------

void ContextAppBar::onValueChanging(const QString &name, const Value &value)
{
    // The value is written first, so that the preview draws with it.
    updateProperty(name, value, false);
    if (_propertyPreviewForm)
        _propertyPreviewForm->redraw();
}

void ContextAppBar::onValueChangeStart(const QString &, const Value &)
{
    auto controller = editor();
    // The preview is a sample of the tool's next kind, so it appears only when nothing is selected
    // and the page is not being edited. One that is already up is kept.
    if (!controller || !controller->selected().empty() || controller->isCanvasMode() || _propertyPreviewForm)
        return;
    auto view = std::dynamic_pointer_cast<View>(controller->editorView());
    if (!view)
        return;
    Helper::cancel(_previewTimer);
    _previewTimer = 0;
    // Without a sub-bar the height buildPropertyBar would give is used. The sample is a square
    // that fills what the bars leave of the design height: with 1.1 for the sub-bar, 4.1 sub-bar
    // heights are taken off in all.
    const double barHeight = _propertyBar ? _propertyBar->componentHeight() : 1.1 * subBarHeight;
    const double side = Configuration::IDEAL_HEIGHT + 25 - 3.0 * subBarHeight - barHeight;
    _propertyPreviewForm = std::make_shared<PropertyPreviewForm>(controller.get(), controller->currentSubToolName());
    _propertyPreviewForm->setSize(side, side);
    _propertyPreviewForm->setY(1.25 * subBarHeight);
    // Centred on the screen: on one narrower than the design, the design's
    // middle lies right of it and the sample would run off the edge.
    _propertyPreviewForm->setX(view->viewWidth() / 2.0 - side / 2);
    view->addForm(_propertyPreviewForm, false);
    _propertyPreviewForm->redraw();
}

void ContextAppBar::onValueChangeEnd(const QString &name, const Value &value)
{
    // The recorded change comes before the event, so that listeners find the final value in place.
    updateProperty(name, value, true);
    if (auto controller = editor()) {
        EditorEvent changed(EditorEvent::PROPERTY_CHANGED);
        controller->dispatchEvent(changed);
    }
    if (!_propertyPreviewForm)
        return;
    // The timer and the fade hold the form weakly, so a form closed in the meantime is not kept
    // alive by them and is simply skipped.
    std::weak_ptr<PropertyPreviewForm> shown = _propertyPreviewForm;
    Helper::cancel(_previewTimer);
    _previewTimer = Helper::sleep(
        PREVIEW_PROPERTY_DELAY,
        [this, shown] {
            // The timer has run, so its id is dropped before a later cancel could use it.
            _previewTimer = 0;
            auto form = shown.lock();
            if (!form)
                return;
            const Lifetime::Watch watch = alive();
            form->fadeOutView(0.25, 0, [this, watch, shown] {
                auto faded = shown.lock();
                if (!faded)
                    return;
                faded->close();
                // The fade may end after the bar is gone, so the form is closed in either case but
                // the member is touched only while the bar lives. The comparison keeps a newer
                // preview from being dropped in place of the faded one.
                if (!watch.expired() && _propertyPreviewForm == faded)
                    _propertyPreviewForm.reset();
            });
        },
        alive());
}

void ContextAppBar::closePreview()
{
    Helper::cancel(_previewTimer);
    _previewTimer = 0;
    // Closes at once, without the fade. The form is moved out first, so the member is already
    // empty while close() runs.
    if (std::shared_ptr<PropertyPreviewForm> form = std::move(_propertyPreviewForm))
        form->close();
}

void ContextAppBar::onTextEditorClosed(bool status, const QString &value)
{
    _textEditor.reset();
    auto controller = editor();
    if (!controller)
        return;
    const std::shared_ptr<IEditorView> &view = controller->editorView();
    if (view)
        if (auto group = controller->currentGroup())
            view->applyOverlaysToGroup(group);
    // A text entry among the sketch tool's defaults has no text to take it.
    if (_component) {
        // "new" marks a text that has not been confirmed yet. Dismissing its entry removes the
        // component, and the selection is cleared because it would still name it. Otherwise the
        // mark is deleted and the value recorded, whatever status says.
        if (Helper::toBoolean(_component->getProperty(QStringLiteral("new"))) && !status) {
            controller->removeComponent(_component);
            if (view)
                if (auto group = controller->currentGroup())
                    view->applyOverlaysToGroup(group);
            controller->clearSelection();
        } else {
            _component->deleteProperty(QStringLiteral("new"));
            // Follows the old-value rule of updateProperty: the start value goes into the history
            // and then moves on to the new text.
            const Value oldValue = _startValues.has(PropertyNames::TEXT) ? _startValues.get(PropertyNames::TEXT)
                                                                          : _component->getProperty(PropertyNames::TEXT);
            controller->addCommand(controller->propertyCommand(_component, PropertyNames::TEXT, value, oldValue), true);
            _startValues.set(PropertyNames::TEXT, value);
            if (view)
                view->redrawOverlays();
        }
    }
    updateButtons();
}

// ---- pictures -------------------------------------------------------------------

void ContextAppBar::onMediaSelect(AppButton *button)
{
    auto controller = editor();
    if (!controller || !button)
        return;
    // The chooser's answer names only the source, so the property it is meant for is remembered
    // here until onMediaItemSelect.
    _mediaPropertyName = button->name();
    const bool canvasMode = controller->isCanvasMode();
    const QString title = canvasMode ? QStringLiteral("Background") : text(propertyEntry(_mediaPropertyName), "description");
    Value row = Value::list();
    // The chooser takes a list of rows, each a list of items; this is one row with two items.
    for (const char *source : {"Camera", "Library"})
        row.push(Value::record({{QStringLiteral("id"), QString::fromLatin1(source)},
                                {QStringLiteral("name"), QString::fromLatin1(source)},
                                {QStringLiteral("size"), QStringLiteral("Medium")}}));
    Value rows = Value::list();
    rows.push(row);
    _mediaSelectView = std::make_shared<SelectView>(controller.get(), title, rows);
    auto view = std::dynamic_pointer_cast<View>(controller->editorView());
    if (view)
        _mediaSelectView->setViewSize(view->viewWidth(), view->viewHeight());
    const Lifetime::Watch watch = alive();
    _mediaSelectView->addEventListener(FormEvent::SELECT, [this, watch](Event &e) {
        if (!watch.expired())
            onMediaItemSelect(static_cast<FormEvent &>(e).value);
    });
    if (view)
        view->addChild(_mediaSelectView);
}

void ContextAppBar::onMediaItemSelect(const Value &answer)
{
    _mediaSelectView.reset();
    auto controller = editor();
    if (!controller)
        return;
    const QString kind = answer.toString();
    // The mode is asked for again when the answer comes, not carried over from the press. The page
    // passes no property name and a fixed mask.
    if (controller->isCanvasMode()) {
        controller->createMedia(kind, controller->baseGroup(), QStringLiteral("Background"), QString(),
                                QStringLiteral("Rectangle"));
        return;
    }
    // A picture needs a component to go into, so an answer for the tool's next kind does nothing.
    if (!_component)
        return;
    // The mask is read from a neighbouring property: for "photo" it would be "photoMaskType". A
    // component without one passes an empty mask.
    const Value mask = _component->getProperty(_mediaPropertyName + QStringLiteral("MaskType"));
    controller->createMedia(kind, _component, text(propertyEntry(_mediaPropertyName), "description"),
                            _mediaPropertyName, mask.isNullish() ? QString() : mask.toString());
}

// ---- opening a property by name ---------------------------------------------------------

bool ContextAppBar::isOpenPropertyPending() const
{
    return _openPropertyTimer != 0 && Helper::isActive(_openPropertyTimer);
}

void ContextAppBar::stopOpenProperty()
{
    Helper::cancel(_openPropertyTimer);
    _openPropertyTimer = 0;
}

void ContextAppBar::openProperty(const QString &name)
{
    // A new request replaces one that is still waiting, so only the latest name can open.
    stopOpenProperty();
    auto controller = editor();
    if (_disposed || !controller)
        return;
    // Ids are kept instead of components, so waiting does not keep a removed component alive. The
    // order counts as well: the same components selected in another order end the wait.
    std::vector<QString> selection;
    for (const auto &component : controller->selected())
        selection.push_back(component ? component->id() : QString());
    // Shared, so that the count carries on even if the function holding it is copied.
    auto tries = std::make_shared<int>(0);
    auto attempt = std::make_shared<std::function<bool()>>();
    // Gives up when the selection it was asked for changes, or after a while.
    *attempt = [this, name, selection, tries]() -> bool {
        // True ends the repeating timer, whether the property was opened or given up; false asks
        // for another look.
        auto held = editor();
        if (!held)
            return true;
        std::vector<QString> now;
        for (const auto &component : held->selected())
            now.push_back(component ? component->id() : QString());
        // With 10 ms between looks and a limit of 2000, 200 looks are made; the 201st comes to
        // 2010 and gives up.
        if (now != selection || ++*tries * OPEN_PROPERTY_RETRY_MS > OPEN_PROPERTY_LIMIT_MS)
            return true;
        const Value entry = propertyEntry(name);
        if (!entry.isRecord())
            return false;
        buildProperty(entry, findButtonByName(name));
        return true;
    };
    // A row that already offers the property is used at once, without a timer. Otherwise the entry
    // may still arrive with a pending rebuild, so its absence is not yet a failure.
    const Value entry = propertyEntry(name);
    if (entry.isRecord()) {
        buildProperty(entry, findButtonByName(name));
        return;
    }
    // The second function clears the id once the attempts end, so isOpenPropertyPending turns
    // false; the watch ties the timer to this bar.
    _openPropertyTimer = Helper::delay(
        OPEN_PROPERTY_RETRY_MS, [attempt] { return (*attempt)(); }, [this] { _openPropertyTimer = 0; }, alive());
}

} // namespace kestro
