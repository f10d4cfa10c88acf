/*
 * Hosts the render viewer as the single row of a scrolling list under the modal's header. The
 * modal does not create the viewer itself: it appends a row naming the registered view type, and
 * the list's cell builds it from that record. The viewer is then reached through renderView(),
 * while setTitle() and contentResized() bring the header and the layout up to date after the
 * build.
 */
#include "RenderModal.h"

#include "application/controllers/MainController.h"
#include "application/views/RenderView.h"
#include "application/views/RowContext.h"
#include "applib/application/views/itemrenderers/BaseItemRenderer.h"
#include "applib/application/views/itemrenderers/RowViewRegistry.h"
#include "applib/application/views/lists/MobileList.h"
#include "platform/display/TextField.h"

namespace kestro {

RenderModal::RenderModal(MainController *controller, const QString &storyID, const QString &renderUid,
                         const QString &label)
    : Modal(controller), _storyID(storyID), _renderUid(renderUid), _label(label)
{
    // The static local registers the type once, at the first construction, and so before any
    // buildView() appends a row that names it.
    static const bool registered = [] {
        RowViewRegistry::registerType<RenderView>(RENDER_VIEW);
        return true;
    }();
    Q_UNUSED(registered);
    setName(QString());
}

RenderModal::~RenderModal() = default;

MainController *RenderModal::main() const
{
    return static_cast<MainController *>(controller());
}

void RenderModal::buildView()
{
    Modal::buildView();
    const double top = _header ? _header->y() + _header->componentHeight() : barHeight;
    _list = std::make_shared<MobileList>();
    _list->setName(QStringLiteral("RenderList"));
    _list->setLayout(MobileList::Layout::Vertical);
    _list->setGap(0);
    _list->setCanRefresh(false);
    _list->setIsInfinite(false);
    _list->setCaching(false);
    _list->displayLoading = false;
    _list->setPosition(0, top);
    _list->setSize(viewWidth(), viewHeight() - top);
    addChild(_list);
    // Needs the modal to be owned by a shared_ptr already, so buildView() cannot be called from a
    // constructor.
    const auto self = std::static_pointer_cast<Form>(shared_from_this());
    _list->appendData(Value::list({Value::record({
        {QStringLiteral("storyID"), _storyID},
        {QStringLiteral("renderUid"), _renderUid.isEmpty() ? Value::null() : Value(_renderUid)},
        {QStringLiteral("controller"), RowContext::make(controller(), self)},
        {QStringLiteral("label"), _label},
        {QStringLiteral("view"), RENDER_VIEW},
    })}));
    // The header stays above the scrolling viewer.
    if (_header)
        setChildIndex(_header.get(), numChildren() - 1);
}

RenderView *RenderModal::renderView() const
{
    BaseItemRenderer *cell = _list ? _list->getItemRendererAt(0) : nullptr;
    // Null until the cell exists, and also when its view is of another type.
    return cell ? dynamic_cast<RenderView *>(cell->view().get()) : nullptr;
}

void RenderModal::setTitle(const QString &title)
{
    setName(title);
    // Before the header label exists, only the name is kept.
    if (!_headerLabel)
        return;
    // Laid out again as the header lays out its title: the build had none.
    setHeaderTitle(title);
}

void RenderModal::contentResized()
{
    if (!_list)
        return;
    // The cell takes its new height first, so that layoutRows() works with the current one.
    if (BaseItemRenderer *cell = _list->getItemRendererAt(0))
        cell->setHeight(cell->rowHeight());
    _list->layoutRows();
}

void RenderModal::dispose()
{
    Modal::dispose();
    // Later calls to renderView() and contentResized() find no list and do nothing.
    _list.reset();
}

} // namespace kestro
