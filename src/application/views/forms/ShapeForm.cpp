/*
 * Fetches the shapes of one package and shows them as a grid of tiles in a modal from which one
 * can be chosen. buildView sends the request under a loading cover, onShapes turns the reply into
 * rows, and buildList hands these to the list. A tap arrives as an index change, is drawn on the
 * tile and leaves through chooseShape as a SELECT event. The listener of that event may dispose of
 * the picker during the dispatch, so the code around it holds the form alive and checks the list
 * again afterwards.
 */
#include "ShapeForm.h"

#include "application/views/Replies.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/lists/MobileList.h"
#include "applib/events/FormEvent.h"
#include "applib/events/MobileListEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/application/views/itemrenderers/ShapeTileItemRenderer.h"
#include "managers/KestroService.h"
#include "platform/display/TextField.h"

#include <cmath>
#include <vector>

namespace kestro {

namespace {

const QString NAME = QStringLiteral("name");

// A missing or null name becomes an empty string, which onShapes uses to leave the entry out.
QString rowName(const Value &row)
{
    const Value name = row.get(NAME);
    return name.isNullish() ? QString() : name.toString();
}

} // namespace

ShapeForm::ShapeForm(EditorController *editor, QString packageID, QString packageName)
    : Modal(editor), _packageID(std::move(packageID)), _packageName(std::move(packageName))
{
    setName(_packageName);
}

// dispose resets _shapeList, so this takes effect only for a picker destroyed without it. The
// listener captures this and must not stay on a list that somebody else still holds.
ShapeForm::~ShapeForm()
{
    if (_shapeList)
        _shapeList->removeEventListener(_indexToken);
}

void ShapeForm::buildView()
{
    // The editor's screen gives the picker its size.
    double width = viewWidth(), height = viewHeight();
    if (Controller *c = controller()) {
        // The size comes from the editor's own view where there is one, else from the controller's
        // view, and without either it stays the form's own size.
        const auto *editor = dynamic_cast<EditorController *>(c);
        const auto *screen = editor ? dynamic_cast<const View *>(editor->editorView().get()) : nullptr;
        if (!screen)
            screen = c->view().get();
        if (screen) {
            width = screen->viewWidth();
            height = screen->viewHeight();
        }
    }
    // Set before Modal::buildView, because the base lays out the header from the view's size.
    setViewSize(width, height);
    // The header with the package's name and Close, over black at 0.92.
    Modal::buildView();

    // Covers the whole picker, Close included, until the shapes are there.
    showLoading(true, 0);

    // The reply can come after the picker has gone; the watch is tested before this is touched.
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getShapes")),
                             {Value(_packageID), Value::callback([this, alive](const ValueList &args) {
                                  if (!alive.expired())
                                      onShapes(Replies::first(args));
                              })});
}

double ShapeForm::listTop() const
{
    // The grid and the tip both start at the header's lower edge; barHeight stands in when there
    // is no header.
    return _header ? _header->y() + _header->componentHeight() : barHeight;
}

void ShapeForm::onShapes(const Value &result)
{
    // A second reply must not build a second list, and one that comes after the form is no longer
    // constructed has nothing to fill.
    if (_shapeList || !isConstructed())
        return;
    hideLoading();
    Value rows = Value::list();
    // A failed reply becomes a null value, which is no list. That is how the code below tells a
    // failure, with a tip, from a package that is empty, without one.
    const Value shapes = Replies::failed(result) ? Value() : result.get(QStringLiteral("shapes"));
    for (int i = 0; shapes.isList() && i < shapes.size(); ++i) {
        const QString name = rowName(shapes.at(i));
        // An entry without a name has nothing a tile could fetch.
        if (!name.isEmpty())
            rows.push(Value::record({{NAME, name}}));
    }
    // Built even after a failure, with no rows, so the header keeps an empty grid beneath it.
    buildList(rows);
    if (!shapes.isList()) {
        // The id is cut to 100 characters to keep the log line short.
        Logger::Instance().warn(QStringLiteral("ShapeForm: the shapes of package ") + _packageID.left(100) +
                                QStringLiteral(" could not be fetched"));
        showFailedTip();
    }
}

void ShapeForm::buildList(const Value &rows)
{
    const double top = listTop();
    // Dividing by 3.1 rather than 3 leaves room for the inset: at a width of 1240 a tile is 400
    // wide, so three take 1200 and 40 remain.
    const double side = viewWidth() / COLUMNS_DIVISOR;
    _shapeList = std::make_shared<MobileList>();
    _shapeList->setName(QStringLiteral("ShapeList"));
    _shapeList->setLayout(MobileList::Layout::Tiled);
    _shapeList->itemWidth = side;
    _shapeList->setInset(INSET_LEFT, Configuration::Instance().isIOS() ? INSET_TOP_IOS : INSET_TOP);
    _shapeList->setIsInfinite(false);
    _shapeList->setCanRefresh(false);
    _shapeList->displayLoading = false;
    _shapeList->labelFunction = [](const Value &row) { return rowName(row); };
    // Captures the side by value, so the factory does not depend on this form when the list calls
    // it later.
    _shapeList->setItemRenderer([side] {
        auto tile = std::make_shared<ShapeTileItemRenderer>();
        tile->setSize(side, side);
        return tile;
    });
    _shapeList->setPosition(0, top);
    // The height is held at zero or above in case the header is taller than the view.
    _shapeList->setSize(viewWidth(), std::max(0.0, viewHeight() - top));
    _indexToken = _shapeList->addEventListener(MobileList::INDEX_CHANGE, [this](Event &event) {
        if (const auto *change = dynamic_cast<MobileListEvent *>(&event))
            onIndexChange(change->newIndex);
    });
    // Under the header.
    const int under = _header && _header->parent() == this ? getChildIndex(_header.get()) : numChildren();
    // Taking the header's index pushes the header one place up, so it stays above the list.
    // Without a header in this form the list goes on top.
    addChildAt(_shapeList, under);
    // The rows come last, when the renderer, the size and the listener are in place.
    _shapeList->setDataProvider(rows);
}

void ShapeForm::showFailedTip()
{
    _failedTip = std::make_shared<TextField>();
    _failedTip->setName(QStringLiteral("FailedTip"));
    TextFormat format;
    format.font = Fonts::family();
    format.size = TIP_TEXT_SIZE;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;
    _failedTip->setDefaultTextFormat(format);
    _failedTip->setMultiline(true);
    _failedTip->setWordWrap(true);
    _failedTip->setMouseEnabled(false);
    // Leaves 40 on both sides, matching the x position below.
    const double width = viewWidth() - 80;
    _failedTip->setWidth(width);
    _failedTip->setText(FAILED_TIP);
    // The text height is known only once the font, the width and the text are set, hence this
    // order.
    const double height = _failedTip->textHeight() + 10;
    _failedTip->setHeight(height);
    const double top = listTop();
    // Centres the tip a third of the way down the space under the header. With a view height of
    // 1920, a top of 120 and a tip 100 high, y is 120 + 600 - 50 = 670.
    _failedTip->setPosition(40, top + (viewHeight() - top) / 3 - height / 2);
    addChild(_failedTip);
}

void ShapeForm::onIndexChange(int index)
{
    // A negative index means no selection, as when this method itself resets it to -1 at its end.
    if (!_shapeList || index < 0)
        return;
    // The owner may release the picker while chooseShape tells it; this reference keeps the
    // members valid until the method returns.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    const Value rows = _shapeList->dataProvider();
    // Takes the border off the other tiles first, so one tile at most looks selected. A row may
    // have no tile of this type, hence the casts.
    for (int i = 0; i < rows.size(); ++i)
        if (i != index)
            if (auto *tile = dynamic_cast<ShapeTileItemRenderer *>(_shapeList->getItemRendererAt(i)))
                tile->clearBorder();
    if (auto *tile = dynamic_cast<ShapeTileItemRenderer *>(_shapeList->getItemRendererAt(index)))
        tile->drawSelected();
    chooseShape(rowName(rows.at(index)));
    // So that the same tile can be chosen again; the owner may have let the picker go meanwhile.
    if (_shapeList)
        _shapeList->setSelectedIndex(-1);
}

void ShapeForm::selectShape(const QString &name)
{
    if (!_shapeList)
        return;
    const Value rows = _shapeList->dataProvider();
    for (int i = 0; i < rows.size(); ++i) {
        const Value row = rows.at(i);
        if (rowName(row) != name)
            continue;
        // The draw function is read from the row itself, so a row that holds none is passed over.
        const Value draw = row.get(ShapeTileItemRenderer::DRAW_SELECTED);
        if (draw.isFunction())
            draw();
    }
}

void ShapeForm::chooseShape(const QString &name)
{
    if (!_shapeList)
        return;
    // Needed here as well as in onIndexChange, since this method is public and can be called
    // directly.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    // Counted first: a listener may close the picker while it is told.
    int matches = 0;
    // Names need not be unique: two rows with the same name give two SELECT events, and an unknown
    // name gives none.
    const Value rows = _shapeList->dataProvider();
    for (int i = 0; i < rows.size(); ++i)
        matches += rowName(rows.at(i)) == name;
    for (int i = 0; i < matches; ++i) {
        FormEvent event(FormEvent::SELECT);
        event.value = name;
        dispatchEvent(event);
    }
}

void ShapeForm::dispose()
{
    // The listener goes before the base tears down the view. Resetting the list afterwards is what
    // onShapes, chooseShape and onIndexChange look at to see that the picker is finished.
    if (_shapeList)
        _shapeList->removeEventListener(_indexToken);
    _indexToken = 0;
    hideLoading();
    Modal::dispose();
    _shapeList.reset();
    _failedTip.reset();
}

} // namespace kestro
