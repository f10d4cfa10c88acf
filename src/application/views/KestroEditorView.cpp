/*
 * Builds the editor screen's three bars and hands a newly created text over to its text entry. The
 * hand-over runs in two stages: the create event freezes a picture of the screen, zooms and
 * selects the text, and a timer 350 ms later opens the entry and takes the picture down. A weak
 * reference to the editor, a listener token and a timer id carry the state between them, and both
 * dispose() and the destructor release the listener and the timer.
 */
#include "KestroEditorView.h"

#include "application/views/bars/ContextAppBar.h"
#include "application/views/bars/EditAppBar.h"
#include "application/views/bars/FramesAppBar.h"
#include "applib/application/views/bars/AppBar.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/common/PropertyNames.h"
#include "drawinglib/components/Component.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/components/Overlay.h"
#include "drawinglib/events/EditorEvent.h"
#include "platform/display/DisplayObjectContainer.h"

namespace kestro {

KestroEditorView::KestroEditorView(EditorController &editor, std::shared_ptr<Story> story)
    : EditorView(editor, std::move(story))
{
    // Held weakly, so the view can unsubscribe while the editor lives without keeping it alive.
    _createSource = editor.weak_from_this();
    _createToken = editor.addEventListener(EditorEvent::COMPONENT_CREATE, [this](Event &event) {
        if (const auto *created = event.as<EditorEvent>())
            onComponentCreate(created->component);
    });
}

KestroEditorView::~KestroEditorView()
{
    // The listener and the timer both capture this, so they must be gone before the view is, even
    // if dispose() never ran.
    if (auto source = _createSource.lock())
        source->removeEventListener(_createToken);
    Helper::cancel(_newTextTimer);
}

void KestroEditorView::dispose()
{
    EditorView::dispose();
    if (auto source = _createSource.lock())
        source->removeEventListener(_createToken);
    _createToken = 0;
    Helper::cancel(_newTextTimer);
    _newTextTimer = 0;
    unfreeze();
}

std::shared_ptr<EditAppBar> KestroEditorView::editAppBar() const
{
    // The cast is unchecked here and in the next two accessors; it holds because buildAppBars()
    // registers exactly these types.
    return std::static_pointer_cast<EditAppBar>(EditorView::editAppBar());
}

std::shared_ptr<ContextAppBar> KestroEditorView::contextAppBar() const
{
    return std::static_pointer_cast<ContextAppBar>(EditorView::contextAppBar());
}

std::shared_ptr<FramesAppBar> KestroEditorView::frameAppBar() const
{
    return std::static_pointer_cast<FramesAppBar>(EditorView::frameAppBar());
}

// ---- the bars ---------------------------------------------------------------------

void KestroEditorView::placeContextBar(ContextAppBar &bar)
{
    const Configuration &config = Configuration::Instance();
    const double barHeight = config.appBarHeight();
    bar.setX(0);
    bar.setSize(config.nativeAppWidth(), barHeight + CONTEXT_BAR_EXTRA_HEIGHT);
    // Taken up once the bar has joined the screen.
    bar.setBottom(barHeight + CONTEXT_BAR_RISE);
}

void KestroEditorView::placeFramesBar(AppBar &bar)
{
    const Configuration &config = Configuration::Instance();
    const double barHeight = config.appBarHeight();
    // The bar's lower edge meets the bottom of the app area: its top is one bar height above it.
    bar.setPosition(0, config.nativeAppHeight() - barHeight);
    bar.setSize(config.nativeAppWidth(), barHeight);
}

void KestroEditorView::buildAppBars()
{
    auto editor = this->editor();
    if (!editor)
        return;
    const Configuration &config = Configuration::Instance();
    const double width = config.nativeAppWidth();
    const double barHeight = config.appBarHeight();

    // Each bar builds before it joins the screen, so it builds without a parent.
    auto edit = std::make_shared<EditAppBar>(editor.get());
    edit->setPosition(0, EDIT_BAR_TOP);
    edit->setSize(width, barHeight + EDIT_BAR_EXTRA_HEIGHT);
    edit->buildView();
    addChild(edit);
    // Applied on top of the position set before, so on iOS the bar ends at 40 + 28 = 68.
    if (config.isIOS())
        edit->setY(edit->y() + EDIT_BAR_TOP_IOS_SHIFT);

    auto context = std::make_shared<ContextAppBar>(editor.get());
    placeContextBar(*context);
    context->buildView();
    addChild(context);

    auto frames = std::make_shared<FramesAppBar>(editor.get(), editor->player());
    placeFramesBar(*frames);
    frames->buildView();
    addChild(frames);

    // Only now do the bar accessors return these bars, so nothing run while they build can rely on
    // them.
    setAppBars(edit, context, frames);
}

// ---- a new text -------------------------------------------------------------------

void KestroEditorView::onComponentCreate(const std::shared_ptr<Component> &component)
{
    auto editor = this->editor();
    if (!editor || isDisposed() || !component || component->type() != QLatin1String("Text"))
        return;
    // What the next steps change stays hidden behind the screen as it was.
    unfreeze();
    // Taken after the earlier picture is down, so the new one cannot contain it. With no snapshot
    // the steps below still run, only in plain sight.
    _frozen = createSnapshot();
    if (_frozen) {
        _frozen->setPosition(0, 0);
        addChild(_frozen);
    }
    zoomToComponent(editor->currentGroup());
    editor->setTool(editor->makeTool(QStringLiteral("SelectorTool")));
    editor->select(component);
    // A second text placed within the wait replaces the first one's timer, so only the latest gets
    // its entry opened.
    Helper::cancel(_newTextTimer);
    // The wait does not keep the text alive; if it is gone by then, finishNewText() only takes the
    // picture down.
    const std::weak_ptr<Component> text = component;
    _newTextTimer = Helper::sleep(NEW_TEXT_MS, [this, text] { finishNewText(text); }, stepWatch());
}

void KestroEditorView::finishNewText(const std::weak_ptr<Component> &weakText)
{
    // The timer has fired, so its id is dropped first: isNewTextPending() turns false and no later
    // cancel uses a spent id.
    _newTextTimer = 0;
    auto editor = this->editor();
    auto text = weakText.lock();
    if (editor && text) {
        text->setProperty(NEW_PROPERTY, true);
        // The bar opens the text entry once its row offers the property.
        if (auto context = contextAppBar())
            context->openProperty(PropertyNames::TEXT);
        // The text's overlay is removed only when it sits directly in the current group's display
        // object; under another parent it stays.
        if (auto overlay = getOverlay(text))
            if (auto group = editor->currentGroup())
                if (auto shown = std::dynamic_pointer_cast<DisplayObjectContainer>(group->displayObject()))
                    if (overlay->parent() == shown.get())
                        shown->removeChild(overlay.get());
    }
    unfreeze();
}

void KestroEditorView::unfreeze()
{
    // The picture may never have been added or may already be detached, so the parent is checked
    // before removal; the reference is dropped either way, which makes repeated calls harmless.
    if (_frozen && _frozen->parent() == this)
        removeChild(_frozen.get());
    _frozen.reset();
}

} // namespace kestro
