/*
 * Shows the signed-in user's stories as a two-column grid of tiles over a cork board, and answers
 * requests made on the main controller with server calls and other screens. Paging runs through
 * load, requestPage, onPage and appendStories, where load first waits for the list to be created.
 * refresh starts again at page one and raises _generation, so that replies to earlier requests are
 * dropped. With a story id it goes on through showShareSelect, onRenderChosen and onRenderCreated
 * to the main controller's openRender. Service replies that use the form carry a lifetime watch
 * and test it first.
 */
#include "StoriesForm.h"

#include "application/controllers/MainController.h"
#include "application/models/Render.h"
#include "application/views/EmptyView.h"
#include "application/views/Replies.h"
#include "application/views/RowContext.h"
#include "application/views/StoryView.h"
#include "application/views/controls/HeaderLogo.h"
#include "application/views/itemrenderers/StoryItemRenderer.h"
#include "application/views/lists/StoryList.h"
#include "application/views/modals/SettingsModal.h"
#include "applib/application/models/User.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/application/views/forms/HelperTipForm.h"
#include "applib/application/views/itemrenderers/RowViewRegistry.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Assets.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "applib/managers/Tips.h"
#include "applib/utilities/Helper.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/forms/SelectView.h"
#include "drawinglib/application/views/forms/ToggleSliderView.h"
#include "events/AppEvent.h"
#include "managers/FrameUploader.h"
#include "managers/KestroService.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayEvent.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// Anything that does not come out as a finite number above zero gives the fallback. gridFor
// divides by one of these settings, so a zero must not get through.
double setting(const char *name, double fallback)
{
    const double n = Configuration::Instance().getProperty(QLatin1String(name)).toNumber();
    return std::isfinite(n) && n > 0 ? n : fallback;
}

// A static inside a function is created at its first use, so the slot is ready however early
// setUploadStatus is called.
std::shared_ptr<IFrameUploadStatus> &uploadStatusSlot()
{
    static std::shared_ptr<IFrameUploadStatus> status;
    return status;
}

// Ties the view names used in row() and emptyRow() to their types. The static's initialiser runs
// once per process, however many forms are created.
void registerRowViews()
{
    static const bool registered = [] {
        RowViewRegistry::registerType<StoryView>(StoriesForm::STORY_VIEW);
        RowViewRegistry::registerType<EmptyView>(StoriesForm::EMPTY_VIEW);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Replaces the source that uploadStatus() reads, for all forms at once; a null pointer goes back
// to the FrameUploader.
void StoriesForm::setUploadStatus(std::shared_ptr<IFrameUploadStatus> status)
{
    uploadStatusSlot() = std::move(status);
}

int StoriesForm::uploadStatus()
{
    const auto &given = uploadStatusSlot();
    return given ? given->status() : FrameUploader::Instance().status();
}

// Works out the cell sizes for a view width w. At 1280 with square stories the margin is 128, the
// side margin 64 and the column 640 - 128 - 1 = 511 wide. A cell is then 511 + 128 = 639 wide and
// 511 + 154.6 = 665.6 high.
StoriesForm::Grid StoriesForm::gridFor(double w)
{
    Grid g{};
    g.margin = 0.1 * w;
    g.sideMargin = 0.05 * w;
    g.columnGap = 0.1 * w;
    g.rowGap = 0.07 * w + 65;
    // The extra 1 keeps two cells just inside the width, 1278 of 1280 in the example, so rounding
    // cannot push the second one to the next line.
    g.columnWidth = w / 2 - 0.1 * w - 1;
    // Scales the configured story height to the column width, which keeps the story's proportions.
    g.rowHeight = setting("StoryHeight", 600) * g.columnWidth / setting("StoryWidth", 600);
    g.cellWidth = g.columnWidth + g.columnGap;
    g.cellHeight = g.rowHeight + g.rowGap;
    // The bottom margin, and at least room for the last row's labels: a tile
    // is 5 % larger than its picture area and may sit 2.5 % of it lower.
    const double tileHeight = g.rowHeight + std::floor(0.05 * g.rowHeight);
    const double reach = g.margin + 1.05 * tileHeight + StoryView::LABEL_HEIGHT + StoryView::BORDER_OUTSET;
    // The larger of two needs wins, and zero if neither is positive: a bottom margin of twice the
    // grid margin, less the gap the last row already has, or the part of the lowest tile and its
    // labels that reaches out of its cell.
    g.bottomExtra = std::max({0.0, 2 * g.margin - g.rowGap, reach - g.cellHeight});
    return g;
}

// Listening starts here rather than in buildView, so requests on the controller are heard before
// the view stands. The row views are registered before a list could ask for them.
StoriesForm::StoriesForm(MainController *controller) : Form(controller)
{
    registerRowViews();
    setName(QStringLiteral("StoriesForm"));
    modal = false;
    backgroundColor = highlightColor;
    listen();
}

// Covers a form destroyed without dispose. After dispose both calls find nothing left to do, as
// the flag is off and the check is zero.
StoriesForm::~StoriesForm()
{
    stopListening();
    Helper::cancel(_listCheck);
}

// The cast holds because the constructor accepts nothing but a MainController. The result can be
// null, so callers test it.
MainController *StoriesForm::main() const
{
    return static_cast<MainController *>(controller());
}

// Registers the handlers for requests that tiles and other screens send through the main
// controller. The _listening flag prevents double registration, which would run a delete or an
// edit twice.
void StoriesForm::listen()
{
    MainController *m = main();
    if (!m || _listening)
        return;
    _listening = true;
    _mainTokens.push_back(m->addEventListener(FormEvent::SELECT, [this](Event &event) {
        const auto *form = event.as<FormEvent>();
        if (!form)
            return;
        // A missing value becomes an empty id, which onShow and onEdit ignore.
        const QString id = form->value.isNullish() ? QString() : form->value.toString();
        if (form->name == QLatin1String("Show"))
            onShow(id);
        else if (form->name == QLatin1String("Edit"))
            onEdit(id);
    }));
    _mainTokens.push_back(m->addEventListener(AppEvent::CREATE_RENDER, [this](Event &event) {
        const auto *app = event.as<AppEvent>();
        if (!app || !main())
            return;
        // Null if the event carries no Story, in which case nothing is opened.
        const auto story = app->data.get(QStringLiteral("story")).objectAs<Story>();
        const QString uid = app->data.get(QStringLiteral("uid")).toString();
        if (story)
            main()->openRender(story->id(), uid, QStringLiteral("Generating..."));
    }));
    _mainTokens.push_back(m->addEventListener(AppEvent::DELETE_STORY, [this](Event &event) {
        if (const auto *app = event.as<AppEvent>())
            onDelete(app->id);
    }));
    _mainTokens.push_back(m->addEventListener(AppEvent::DUPLICATE_STORY, [this](Event &event) {
        if (const auto *app = event.as<AppEvent>())
            onDuplicate(app->story);
    }));
    _mainTokens.push_back(m->addEventListener(AppEvent::RENDER_COMPLETE, [this](Event &event) {
        if (const auto *app = event.as<AppEvent>())
            updateStoryView(app->story, app->render);
    }));
}

// Safe to repeat: the flag is cleared first and the tokens are dropped, so a second call returns
// at once.
void StoriesForm::stopListening()
{
    if (!_listening)
        return;
    _listening = false;
    if (MainController *m = main())
        for (const EventDispatcher::Token token : _mainTokens)
            m->removeEventListener(token);
    _mainTokens.clear();
}

// ---- building

void StoriesForm::buildView()
{
    Form::buildView();
    graphics().clear();
    graphics().beginFill(backgroundColor, 1);
    graphics().drawRect(0, 0, viewWidth(), viewHeight());
    graphics().endFill();
    // Must be known before buildStoryList and row(), which take their sizes from it.
    _grid = gridFor(viewWidth());

    // The shadows are held back while the header is built; onPage draws them when the first page
    // has arrived.
    headerShadows = false;
    buildHeader(QString());
    _logo = HeaderLogo::addTo(*this);
    _settingsButton = std::make_shared<AppButton>(nullptr);
    _settingsButton->setName(QStringLiteral("Settings"));
    _settingsButton->setSize(SETTINGS_SIDE, SETTINGS_SIDE);
    // Built at once so that image() below has an icon to size and place.
    _settingsButton->buildView();
    if (IconImage *icon = _settingsButton->image()) {
        // The glyph within the header's height.
        icon->setSize(SETTINGS_ICON, SETTINGS_ICON);
        icon->setPosition((SETTINGS_SIDE - SETTINGS_ICON) / 2, (SETTINGS_SIDE - SETTINGS_ICON) / 2);
    }
    const double headerHeight = _header ? _header->componentHeight() : barHeight;
    // Flush with the right edge and centred on the header. A button taller than the header gets a
    // negative y and stands out evenly above and below.
    _settingsButton->setPosition(viewWidth() - SETTINGS_SIDE, (headerHeight - SETTINGS_SIDE) / 2);
    if (_header)
        _header->addChild(_settingsButton);
    _settingsToken = _settingsButton->addEventListener(QLatin1String(DisplayEvent::SELECT),
                                                       [this](Event &) { onSettingsSelect(); });

    // The list must exist before load, which otherwise could merely wait for it.
    buildStoryList();
    load(false);
    // The list was added after the header and would cover it, so the header is moved to the top.
    if (_header)
        setChildIndex(_header.get(), numChildren() - 1);
}

void StoriesForm::buildStoryList()
{
    const double headerHeight = _header ? _header->componentHeight() : barHeight;
    _list = std::make_shared<StoryList>();
    _list->setName(QStringLiteral("StoryList"));
    _list->setLayout(MobileList::Layout::Tiled);
    // The list is given whole cells, gaps included, which is why its own gap is zero. row() passes
    // the offsets that place the picture inside the cell.
    _list->itemWidth = _grid.cellWidth;
    _list->setGap(0);
    // Lets the last row scroll far enough up to show its labels.
    _list->bottomMargin = _grid.bottomExtra;
    _list->perLoad = PER_PAGE;
    _list->setIsInfinite(true);
    _list->setCanRefresh(false);
    _list->displayLoading = false;
    _list->setItemRenderer([] { return std::make_shared<StoryItemRenderer>(); });
    // The list reaches the screen's bottom and the header lies over its top:
    // rows need no clip of their own, which spares a masked repaint of each
    // row crossing an edge at every scroll step.
    _list->setClipContent(false);
    // The list calls this when it wants a further page; the first page is asked for by buildView.
    _list->loadMethod = [this](bool force) { load(force); };
    _list->setPosition(0, headerHeight);
    _list->setSize(viewWidth(), viewHeight() - headerHeight);
    addChild(_list);
}

void StoriesForm::buildNewButton()
{
    // The add button is made once, when the first page arrives.
    if (_addButton)
        return;
    // The ring and the button share this side and position, so the ring's wide, half-transparent
    // line shows around the button's edge.
    const double side = Configuration::Instance().appButtonHeight() + 50;
    const double x = viewWidth() - ADD_MARGIN - side, y = viewHeight() - ADD_MARGIN - side;

    _addRing = std::make_shared<UIComponent>();
    _addRing->setName(QStringLiteral("AddRing"));
    _addRing->setMouseEnabled(false);
    _addRing->graphics().lineStyle(22, 0x000000, 0.5);
    _addRing->graphics().drawEllipse(0, 0, side, side);
    _addRing->graphics().lineStyle();
    _addRing->setPosition(x, y);
    // Under the header, and so under whatever lies over the board (the
    // render chooser, tips) when the first page comes late.
    const int under = _header && _header->parent() == this ? getChildIndex(_header.get()) : numChildren();
    // Ring and button go in directly beneath the header, ring first. With the header at index 2
    // the ring takes 2 and the header moves to 3; the button then takes 3 and the header ends at
    // 4.
    addChildAt(_addRing, under);

    _addButton = std::make_shared<AppButton>(main());
    _addButton->setName(QStringLiteral("Add"));
    _addButton->setIconAssetID(QStringLiteral("AddIcon"));
    _addButton->setIconSelectedAssetID(QStringLiteral("AddLightIcon"));
    _addButton->setSize(side, side);
    _addButton->borderWidth = 10;
    _addButton->borderColor = _addButton->borderSelectedColor = 0x000000;
    _addButton->borderAlpha = _addButton->borderSelectedAlpha = 1;
    _addButton->backgroundColor = _addButton->backgroundSelectedColor = highlightColor;
    _addButton->backgroundAlpha = 1;
    _addButton->setPosition(x, y);
    addChildAt(_addButton, under + 1);
    _addButton->buildView();
    if (IconImage *icon = _addButton->image()) {
        // Four fifths of the button, centred: a side of 150 gives an icon of 120 at an offset of
        // 15.
        const double iconSide = side * 4 / 5;
        icon->setSize(iconSide, iconSide);
        icon->setPosition((side - iconSide) / 2, (side - iconSide) / 2);
    }
    _addToken = _addButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { onAddSelect(); });
}

void StoriesForm::onAddSelect()
{
    if (MainController *m = main())
        m->createNew();
}

// ---- pages

void StoriesForm::load(bool)
{
    // The loading cover is for the first page; later pages are fetched while the user goes on
    // scrolling. The argument makes no difference here.
    if (!_list || _list->loadCount == 0)
        showLoading(false, 0, 0xFFFFFF);
    // Once the list has been created the request goes out directly, without a timer.
    if (_list && _list->creationComplete()) {
        requestPage();
        return;
    }
    // Until the list stands.
    Helper::cancel(_listCheck);
    // Polls every CHECK_MS. The previous check is cancelled first, so repeated calls before the
    // list is ready end in one request instead of several. The watch ties the wait to the form's
    // life.
    _listCheck = Helper::delay(CHECK_MS, [this] { return _list && _list->creationComplete(); },
                               [this] {
                                   // The check has fired, so its handle is cleared before dispose
                                   // or another load could cancel it.
                                   _listCheck = 0;
                                   requestPage();
                               },
                               watch());
}

// Does nothing without a signed-in user, since the request is made by user id.
void StoriesForm::requestPage()
{
    const auto user = ApplicationController::current_user();
    if (!_list || !user)
        return;
    // Copied into the callback so that onPage can compare it with the value current when the reply
    // arrives.
    const int generation = _generation;
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getStories")),
                             {Value(user->id()), Value::callback([this, alive, generation](const ValueList &a) {
                                  // Page numbers start at 1 while loadCount starts at 0: with two
                                  // pages loaded, page 3 is requested.
                                  if (!alive.expired())
                                      onPage(generation, Replies::first(a));
                              }),
                              Value::record({{QStringLiteral("page"), _list->loadCount + 1},
                                             {QStringLiteral("per"), PER_PAGE}})});
}

void StoriesForm::onPage(int generation, const Value &result)
{
    // Drops replies to requests made before a refresh. If refresh has raised the generation from 3
    // to 4, a late page of generation 3 would otherwise mix old rows into the new list.
    if (!_list || generation != _generation)
        return;
    if (Replies::failed(result)) {
        // Nothing is appended; the list may ask for the page again later.
        _list->loadFailed();
        return;
    }
    // Runs for the first page that succeeds; a failed one has returned above and leaves this for
    // the next try. refresh does not set the flag again, so the button and the shadows stay.
    if (_firstLoad) {
        _firstLoad = false;
        drawHeaderShadows();
        buildNewButton();
        _list->removeAllRows();
    }
    std::vector<std::shared_ptr<Story>> stories;
    const Value list = result.get(QStringLiteral("stories"));
    // Entries that are not stories are skipped, and a reply without a list counts as an empty
    // page.
    for (int i = 0; list.isList() && i < list.size(); ++i)
        if (auto story = list.at(i).objectAs<Story>())
            stories.push_back(story);
    appendStories(stories);
}

// One row of the list's data. The view name selects the registered type, width and height give the
// picture area, and the cell values tell where that area sits in its cell. All sizes come from
// _grid, so rows made for different pages line up.
Value StoriesForm::row(const std::shared_ptr<Story> &story) const
{
    return Value::record({{QStringLiteral("view"), STORY_VIEW},
                          {QStringLiteral("height"), _grid.rowHeight},
                          {QStringLiteral("width"), _grid.columnWidth},
                          {QStringLiteral("story"), Value(story)},
                          {QStringLiteral("controller"), RowContext::make(main())},
                          {QStringLiteral("cellWidth"), _grid.cellWidth},
                          {QStringLiteral("cellHeight"), _grid.cellHeight},
                          {QStringLiteral("cellLeft"), _grid.sideMargin},
                          {QStringLiteral("cellTop"), _grid.margin}});
}

// Stands in for a page without stories. It has the size of a normal cell but no story and no
// picture area.
Value StoriesForm::emptyRow() const
{
    return Value::record({{QStringLiteral("view"), EMPTY_VIEW},
                          {QStringLiteral("controller"), RowContext::make(main())},
                          {QStringLiteral("cellWidth"), _grid.cellWidth},
                          {QStringLiteral("cellHeight"), _grid.cellHeight}});
}

void StoriesForm::appendStories(const std::vector<std::shared_ptr<Story>> &stories)
{
    // Comes before the list test, so the loading cover goes away even if there is no list to fill.
    hideLoading();
    if (!_list)
        return;
    Value rows = Value::list();
    for (const auto &story : stories)
        rows.push(row(story));
    _list->appendData(rows);
    // An empty page still gets one row, which shows the EmptyView. The tip is marked as seen
    // before it is displayed, so a further empty page does not bring it up again.
    if (stories.empty()) {
        _list->appendData(Value::list({emptyRow()}));
        Tips &tips = Tips::Instance();
        if (!tips.hasSeen(ADD_TIP_ID)) {
            tips.seen(ADD_TIP_ID);
            showAddKestTip();
        }
    }
    // Follows the appended rows because the number of board copies depends on the row count.
    layCorkBoard();
}

void StoriesForm::showAddKestTip()
{
    auto tip = std::make_shared<HelperTipForm>(controller(), ADD_TIP, false, ADD_TIP_MS);
    tip->tapable = true;
    addForm(tip, false);
}

// The cork board lies under the cells and scrolls with them, from half a
// board above the first row down past the last one. It lies in the list's
// content rather than in the first cell: the list stops painting cells far
// out of sight, and the board must stay under every row.
void StoriesForm::layCorkBoard()
{
    if (!_list)
        return;
    if (!_corkBoard) {
        _corkBoard = std::make_shared<UIComponent>();
        _corkBoard->setName(QStringLiteral("background"));
        _corkBoard->setMouseEnabled(false);
        _corkBoard->setMouseChildren(false);
        // Index 0 puts the board beneath the cells.
        _list->content()->addChildAt(_corkBoard, 0);
    } else if (_corkBoard->parent() != _list->content()) {
        // Puts the existing board back if the list's content no longer holds it, for instance
        // after its children were cleared.
        _list->content()->addChildAt(_corkBoard, 0);
    }
    const int n = _list->rowCount();
    // The app's width is used if it is known, else the width of this view.
    const double W = Configuration::Instance().appWidth() > 0 ? Configuration::Instance().appWidth() : viewWidth();
    // One copy has the proportions 1280 to 1920, so a width of 1280 gives a height of 1920.
    const double H = std::floor(1920 * W / 1280);
    const double h = viewHeight();
    // With two stories side by side, n / 2 + 1 gives at least one copy per line of cells: 5 rows
    // give 3 copies. The minimum of 2 covers the screen when there are few rows or none.
    const int needed = std::max(2, n / 2 + 1);
    // The scaled picture is kept and shared by the copies. If it could not be made it stays null
    // and is asked for again at the next call.
    if (_corkPicture.isNull())
        _corkPicture = corkBoardPicture(QSize(int(std::round(W * 1.5)), int(H)));
    for (int i = 0; i < needed; ++i) {
        const QString name = QStringLiteral("image.%1").arg(i);
        // Copies are recognised by name, so a call after another page adds just the ones still
        // lacking.
        if (_corkBoard->getChildByName(name))
            continue;
        auto copy = std::make_shared<Bitmap>(_corkPicture, true);
        copy->setName(name);
        // The picture is 1.5 W wide and starts at -0.3 W, so it reaches past both sides: at W =
        // 1280 it runs from -384 to 1536. With a view height of 1920 the first copies start at y
        // -960 and 960.
        copy->setPosition(-0.3 * W, i * H - std::floor(h / 2));
        _corkBoard->addChild(copy);
    }
}

// Asks for the picture larger than needed and cuts the middle out. If the frame took a tenth of
// the picture on each side, a size of 800 would need 800 / 0.8 = 1000, and the cut would start at
// 100. Rounding up keeps the inner part from falling short of the requested size.
QImage StoriesForm::corkBoardPicture(const QSize &size)
{
    // The picture has a frame for a screen of its own; the copies are cut
    // from inside it so that they meet edge to edge.
    const QSize full(int(std::ceil(size.width() * CORK_WIDTH / (CORK_WIDTH - 2 * CORK_FRAME))),
                     int(std::ceil(size.height() * CORK_HEIGHT / (CORK_HEIGHT - 2 * CORK_FRAME))));
    const QImage whole = Assets::Instance().image(QStringLiteral("CorkBoard"), full);
    // A picture that could not be loaded is returned as null, since there is nothing to cut.
    if (whole.isNull())
        return whole;
    return whole.copy((full.width() - size.width()) / 2, (full.height() - size.height()) / 2, size.width(),
                      size.height());
}

void StoriesForm::refresh(const QString &storyID)
{
    _refreshedStoryID = storyID;
    // Raised before the new request, so pages still on their way are recognised as old in onPage.
    ++_generation;
    if (_list) {
        // Back to zero before load, which then shows the loading cover and requests page 1.
        _list->loadCount = 0;
        _list->removeAllRows();
    }
    load(false);
    // A story id means that this story has just been published, so the choice of a render for it
    // follows at once. A plain refresh, as after a failed delete, opens nothing.
    if (!storyID.isEmpty()) {
        _currentStoryID = storyID;
        showShareSelect();
    }
}

// ---- renders

void StoriesForm::showShareSelect()
{
    // A copy, because _currentStoryID changes when another story is shown or edited while the
    // chooser is open.
    const QString storyID = _currentStoryID;
    // The id of the chosen entry comes back in the answer, where onRenderChosen tells "Poster"
    // from the rest. The slider's values are the options of that kind of render.
    const Value gif = Value::record({{QStringLiteral("id"), QStringLiteral("Gif")},
                                     {QStringLiteral("name"), QStringLiteral("Video")},
                                     {QStringLiteral("size"), QStringLiteral("Large")},
                                     {QStringLiteral("sliderLabel"), QStringLiteral("Animation Speed")},
                                     {QStringLiteral("slider"), Replies::choiceValues(Render::GIF_OPTIONS())}});
    const Value poster = Value::record({{QStringLiteral("id"), QStringLiteral("Poster")},
                                        {QStringLiteral("name"), QStringLiteral("Image")},
                                        {QStringLiteral("size"), QStringLiteral("Large")},
                                        {QStringLiteral("sliderLabel"), QStringLiteral("Columns")},
                                        {QStringLiteral("slider"), Replies::choiceValues(Render::POSTER_OPTIONS())}});
    // Opens with "Gif" and the default delay chosen. The chooser is kept in a member because
    // showPinTip places its tip relative to it.
    _renderChooser = std::make_shared<ToggleSliderView>(main(), QStringLiteral("Animation Speed"),
                                                        Value::list({Value::list({gif, poster})}), QStringLiteral("View"),
                                                        Value(QStringLiteral("Gif")), Value(Render::DEFAULT_DELAY));
    _renderChooser->setViewSize(viewWidth(), viewHeight());
    const Lifetime::Watch alive = watch();
    // The answer belongs to the kest the chooser was opened for, whatever the
    // board is asked meanwhile.
    _renderChooser->addEventListener(FormEvent::SELECT, [this, alive, storyID](Event &event) {
        if (alive.expired())
            return;
        if (const auto *form = event.as<FormEvent>())
            onRenderChosen(storyID, form->value);
    });
    addChild(_renderChooser);
}

void StoriesForm::onRenderChosen(const QString &storyID, const Value &answer)
{
    if (storyID.isEmpty())
        return;
    // An id other than "Poster" is treated as a Gif.
    const bool poster = answer.get(QStringLiteral("id")).toString() == QLatin1String("Poster");
    const Value option = answer.get(QStringLiteral("option"));
    // The slider's single value means a number of columns for a poster and a delay for a Gif, so
    // it is sent under a different key for each.
    const Value options = poster ? Value::record({{QStringLiteral("numColumns"), option}})
                                 : Value::record({{QStringLiteral("delay"), option}});
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("createRender")),
                             {Value(storyID), Value(poster ? Render::TYPE_POSTER : Render::TYPE_GIF),
                              Value::callback([this, alive, storyID](const ValueList &a) {
                                  if (!alive.expired())
                                      onRenderCreated(storyID, Replies::first(a));
                              }),
                              options});
}

void StoriesForm::onRenderCreated(const QString &storyID, const Value &result)
{
    if (Replies::failed(result))
        return;
    const auto render = result.get(QStringLiteral("render")).objectAs<Render>();
    if (!render)
        return;
    // A render that is already done needs no update and is opened straight away.
    if (render->status() != Render::STATUS_DONE) {
        // Set on the local record first, since markReady sends that record to the server.
        render->setStatus(Render::STATUS_READY);
        // With the uploader at WAITING the server can be told now; otherwise the status is polled
        // and markReady follows later. The wait ends with the form.
        if (uploadStatus() == IFrameUploadStatus::WAITING) {
            markReady(storyID, render);
        } else {
            // Ready only once no frame picture is on its way: the server
            // renders the pictures it has.
            Helper::delay(CHECK_MS, [] { return uploadStatus() == IFrameUploadStatus::WAITING; },
                          [this, storyID, render] { markReady(storyID, render); }, watch());
        }
    }
    // Opened without waiting for the uploads, so the user sees "Generating..." meanwhile.
    if (MainController *m = main())
        m->openRender(storyID, render->uid(), QStringLiteral("Generating..."));
}

// Expects the record to carry STATUS_READY already, as onRenderCreated sets it before either way
// of getting here.
void StoriesForm::markReady(const QString &storyID, const std::shared_ptr<Render> &render)
{
    // The answer is not used.
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("updateRender")),
                             {Value(storyID), Value(render), Value::callback([](const ValueList &) {})});
}

// ---- requests on the main controller

void StoriesForm::onShow(const QString &id)
{
    if (id.isEmpty())
        return;
    // Remembered for showDeleteSelect and showShareSelect, which work on the current story.
    _currentStoryID = id;
    if (MainController *m = main())
        m->openRender(id);
}

void StoriesForm::onEdit(const QString &id)
{
    if (id.isEmpty())
        return;
    _currentStoryID = id;
    // Besides the form's life, the callback tests main(), as it hands the story to the controller.
    const Lifetime::Watch alive = watch();
    Service::Instance().call(KestroService::Instance().operation(QStringLiteral("getStory")),
                             {Value(id), Value::callback([this, alive](const ValueList &a) {
                                  if (alive.expired() || !main())
                                      return;
                                  const Value result = Replies::first(a);
                                  // A failed reply gives no story, and then the editor is not
                                  // opened.
                                  const auto story = Replies::failed(result) ? nullptr
                                                                    : result.get(QStringLiteral("story")).objectAs<Story>();
                                  // The editor works on a copy: the cached record keeps its id.
                                  if (story)
                                      main()->loadStory(story->copyAs<Story>());
                              })});
}

void StoriesForm::onDelete(const QString &id)
{
    if (id.isEmpty() || !main())
        return;
    const Lifetime::Watch alive = watch();
    // The tile is dropped below without waiting for the answer. Should the delete fail, onDeleted
    // brings the story back by loading the board again.
    main()->deleteStory(id, [this, alive] {
        // The callback runs inside the reply's handler, where the service
        // layer tells the HTTP status; outside a reply (an id that could not
        // be sent) it reads -1.
        const int status = Service::answeringStatus();
        // The status codes 200 to 299 count as deleted; -1 and error codes go the way of a
        // failure.
        if (!alive.expired())
            onDeleted(status >= 200 && status < 300);
    });
    dropTile(id);
}

void StoriesForm::onDeleted(bool deleted)
{
    if (deleted)
        return;
    // The tile is already gone from view, so the board is fetched anew rather than repaired.
    // Called without an id, refresh does not open the render chooser.
    refresh();
    alert(DELETE_FAILED, false, DELETE_FAILED_MS);
}

// Works from the story the event carries, so unlike onEdit it needs no request to the server
// first.
void StoriesForm::onDuplicate(const std::shared_ptr<Story> &story)
{
    MainController *m = main();
    if (!story || !m)
        return;
    // A copy whose creator is cleared: the remix rule makes it a new kest
    // derived from this one, and the record the board and the cache hold
    // keeps its creator and id.
    auto copy = story->copyAs<Story>();
    copy->setUserID(Value::null());
    m->loadStory(copy);
}

void StoriesForm::dropTile(const QString &id)
{
    // A story whose row has no tile at the moment is left alone.
    if (StoryView *tile = storyView(id))
        tile->drop();
}

// Finds the tile of a story by comparing the tile's name with the story id, so tiles must be named
// by that id. The pointer belongs to the list's cell and should not be kept beyond the call.
StoryView *StoriesForm::storyView(const QString &id) const
{
    if (!_list || id.isEmpty())
        return nullptr;
    for (int i = 0; i < _list->rowCount(); ++i) {
        // A row may have no renderer, or one that shows another view such as the EmptyView, so
        // both are tested.
        BaseItemRenderer *cell = _list->getItemRendererAt(i);
        auto *tile = cell ? dynamic_cast<StoryView *>(cell->view().get()) : nullptr;
        if (tile && tile->name() == id)
            return tile;
    }
    return nullptr;
}

// ---- settings

void StoriesForm::onSettingsSelect()
{
    // The token belongs to the previous dialog, so its listener is removed before the member and
    // the token are overwritten.
    if (_settingsModal) {
        _settingsModal->removeEventListener(_tutorialToken);
        _settingsModal->dispose();
    }
    _tutorialToken = 0;
    _settingsModal = std::make_shared<SettingsModal>(main());
    // The tutorial request from the settings does the same as the add button: it starts a new
    // story.
    _tutorialToken = _settingsModal->addEventListener(AppEvent::SHOW_TUTORIAL, [this](Event &) {
        if (MainController *m = main())
            m->createNew();
    });
    addModal(_settingsModal);
}

// ---- offered

void StoriesForm::updateStoryView(const std::shared_ptr<Story> &story, const std::shared_ptr<Render> &render)
{
    if (!story)
        return;
    // Without a tile for the story there is nothing to redraw, and the finished render is ignored
    // here.
    if (StoryView *tile = storyView(story->id()))
        tile->redrawView(story, render);
}

// Searches the tiles, not a store of stories, so a story that has no tile at present gives null.
std::shared_ptr<Story> StoriesForm::getStoryFromID(const QString &id) const
{
    StoryView *tile = storyView(id);
    return tile ? tile->story() : nullptr;
}

void StoriesForm::showDeleteSelect()
{
    // Fixed when the question is asked, so a later change of the current story cannot redirect the
    // deletion.
    const QString storyID = _currentStoryID;
    const Value rows = Value::list({Value::list({
        Value::record({{QStringLiteral("id"), QStringLiteral("Cancel")}, {QStringLiteral("name"), QStringLiteral("No")},
                       {QStringLiteral("size"), QStringLiteral("Medium")}}),
        Value::record({{QStringLiteral("id"), QStringLiteral("Ok")}, {QStringLiteral("name"), QStringLiteral("Yes")},
                       {QStringLiteral("size"), QStringLiteral("Medium")}}),
    })});
    auto chooser = std::make_shared<SelectView>(main(), QStringLiteral("Delete?"), rows);
    chooser->setViewSize(viewWidth(), viewHeight());
    const Lifetime::Watch alive = watch();
    chooser->addEventListener(FormEvent::SELECT, [this, alive, storyID](Event &event) {
        const auto *form = event.as<FormEvent>();
        // Just the id "Ok" deletes; "Cancel" or an event of another type changes nothing.
        if (!alive.expired() && form && form->value.toString() == QLatin1String("Ok"))
            onDelete(storyID);
    });
    addChild(chooser);
}

void StoriesForm::showPinTip()
{
    auto tip = std::make_shared<HelperTipForm>(controller(), PIN_TIP, false, PIN_TIP_MS);
    tip->tapable = true;
    // Hidden until the timer below has placed it, so it is not seen at a provisional position.
    tip->setVisible(false);
    _pinTip = tip;
    addForm(tip, false);
    // A weak reference, so the waiting timer does not keep alive a tip that has been closed in the
    // meantime.
    const std::weak_ptr<HelperTipForm> weak = tip;
    Helper::sleep(PIN_TIP_SHOW_MS, [this, weak] {
        auto t = weak.lock();
        if (!t)
            return;
        // Just beneath the render chooser while that is open.
        if (_renderChooser && _renderChooser->parent() == this)
            setChildIndex(t.get(), std::max(0, getChildIndex(_renderChooser.get()) - 1));
        // Centres the box at three quarters of the view's height: with a height of 1920 and a box
        // of 200, y is 960 + 480 - 100 = 1340.
        if (UIComponent *box = t->container())
            box->setY(viewHeight() / 2 + viewHeight() / 4 - box->componentHeight() / 2);
        t->setVisible(true);
    }, watch());
}

// ---- lifecycle

void StoriesForm::onKeyDown(KeyboardEvent &)
{
}

void StoriesForm::dispose()
{
    // The listeners and the pending check go before Form::dispose, while the controller, the
    // buttons and the dialog they hang on are still there.
    stopListening();
    Helper::cancel(_listCheck);
    _listCheck = 0;
    if (_settingsButton)
        _settingsButton->removeEventListener(_settingsToken);
    if (_addButton)
        _addButton->removeEventListener(_addToken);
    if (_settingsModal)
        _settingsModal->removeEventListener(_tutorialToken);
    // Cleared so that no old token is used again if dispose is called twice.
    _settingsToken = _addToken = _tutorialToken = 0;
    Form::dispose();
}

} // namespace kestro
