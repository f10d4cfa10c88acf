/*
 * Lays out rows of buttons over a backdrop and reports the id of the one tapped. buildView turns
 * each entry into a button through makeButton, then places the block, the cancel label and the
 * title. A button's handler sends the answer and then hides the view, while a click that reaches
 * the view only hides it. Both paths share the _hiding flag, which lets the fade start once and
 * stops further answers.
 */
#include "SelectView.h"

#include "ChooserParts.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/TextField.h"

#include <cmath>

namespace kestro {

namespace {

const QString ID = QStringLiteral("id");
const QString NAME = QStringLiteral("name");
const QString SIZE = QStringLiteral("size");

// Ids serve as button names and are matched as text. A nullish id becomes an empty string, so the
// selection code tests for nullish before it compares.
QString idText(const Value &id)
{
    return id.isNullish() ? QString() : id.toString();
}

// How much a sized button grows, and how far up and left it moves to stay on its slot.
struct Growth {
    double grow = 0;
    double up = 0;
    double left = 0;
    double labelSize = 0;
};

// The left shift is about half the growth, which keeps the button centred across its slot, while
// the larger upward shift sends most of the growth up: "Large" adds 50, rises 30 and so reaches 20
// lower. A size that is missing, not a string or another word gives zeros, which makeButton treats
// as normal size.
Growth growthOf(const Value &entry)
{
    const QString size = entry.get(SIZE).isString() ? entry.get(SIZE).toString() : QString();
    if (size == QLatin1String("Large"))
        return {50, 30, 25, 30};
    if (size == QLatin1String("Medium"))
        return {25, 15, 12, 28};
    return {};
}

} // namespace

// Rows that are not a list become an empty one, so the build makes no buttons but still shows the
// title and the cancel label.
SelectView::SelectView(Controller *controller, const QString &title, const Value &rows, const Value &selectId)
    : View(controller), _buttons(rows.isList() ? rows : Value::list()), _select(selectId), _title(title)
{
}

SelectView::~SelectView() = default;

void SelectView::buildView()
{
    const double width = viewWidth();
    const double height = viewHeight();
    graphics().clear();
    graphics().beginFill(0x000000, BACKDROP_ALPHA);
    graphics().drawRect(0, 0, width, height);
    graphics().endFill();
    // Token 0 means no listener yet, so building again does not add a second click handler.
    if (!_tapToken)
        _tapToken = addEventListener(QLatin1String(MouseEvent::CLICK), [this](Event &e) { onMouseClick(e); });

    _block = std::make_shared<UIComponent>();
    _block->setName(QStringLiteral("Buttons"));
    const double base = Configuration::Instance().appButtonHeight();
    double rowTop = 0;
    for (int r = 0; r < _buttons.size(); ++r) {
        const Value row = _buttons.at(r);
        const int n = row.isList() ? row.size() : 0;
        // Only a row of two gets the bigger buttons; other counts are sized as for three. With a
        // base of 80 a pair has sides of 80 + 40 + 4 = 124, the rest 80 + 30 + 4 = 114.
        const int k = n == 2 ? 2 : 3;
        const double side = base + 10 * (MAX_BUTTONS - k) + 4;
        // The row spreads over the whole width with equal gaps.
        const double gap = std::ceil((width - side * n) / (n + 1));
        // For three buttons of 114 in a width of 640 the gap is 298 / 4 = 74.5, rounded up to 75,
        // so they start at 75, 264 and 453. The rounding comes off the last gap, here 73.
        for (int i = 0; i < n; ++i)
            _block->addChild(makeButton(row.at(i), side, r, i * side + gap * (i + 1), rowTop));
        // The 50 is added after the last row too, so it counts in the block's height, its centring
        // and the distance to the cancel label. Enlarged buttons do not change the row height.
        rowTop += side + 50;
    }
    _block->setSize(width, rowTop);
    // The block's centre lies 75 above the middle of the view.
    _block->setY(height / 2 - 75 - rowTop / 2);
    addChild(_block);

    _cancelLabel = ChooserParts::label(QStringLiteral("cancel"), 26, width);
    _cancelLabel->setName(QStringLiteral("cancel"));
    _cancelLabel->setY(_block->y() + rowTop + ChooserParts::CANCEL_GAP);
    addChild(_cancelLabel);

    _titleLabel = ChooserParts::title(*this, _title);
    addChild(_titleLabel);
}

std::shared_ptr<AppButton> SelectView::makeButton(const Value &entry, double side, int row, double x, double y)
{
    const Value id = entry.get(ID);
    const Growth growth = growthOf(entry);
    auto button = std::make_shared<AppButton>(controller());
    // Named before the icon is read below, since the icon follows from the name.
    button->setName(idText(id));
    // The selected look keeps the same picture.
    button->setIconSelectedAssetID(button->iconAssetID());
    button->helpLabel = entry.get(NAME).isNullish() ? QString() : entry.get(NAME).toString();
    button->showTips = true;
    button->borderWidth = BORDER_WIDTH;
    button->borderColor = BORDER_COLOR;
    button->borderAlpha = 1;
    button->backgroundColor = 0x000000;
    button->backgroundAlpha = 1;
    button->borderSelectedColor = highlightColor;
    button->borderSelectedAlpha = 1;
    button->backgroundSelectedColor = highlightColor;
    button->textColor = 0xFFFFFF;
    button->textSelectedColor = 0xFFFFFF;
    button->setSize(side + growth.grow, side + growth.grow);
    // A normal-size button of the third row stands a little lower.
    const double drop = growth.grow == 0 && row == 2 ? 25 : 0;
    button->setPosition(x - growth.left, y - growth.up + drop);
    button->buildView();
    // Looked up after the build, and only enlarged buttons change it. The height follows the new
    // text size but stays at least 30.
    if (TextField *label = button->tipLabel(); label && growth.labelSize > 0) {
        TextFormat format = label->defaultTextFormat();
        format.size = growth.labelSize;
        label->setDefaultTextFormat(format);
        label->setHeight(std::max(30.0, label->textHeight() + 4));
    }
    // Done before the listener below is attached, so preselecting a button cannot be taken for a
    // tap and answered.
    if (!_select.isNullish() && idText(_select) == idText(id))
        button->select(true);
    // The handler holds a plain pointer, because a shared one would make the button own itself;
    // _buttonList keeps it alive.
    AppButton *raw = button.get();
    _buttonTokens.push_back(button->addEventListener(QLatin1String(DisplayEvent::SELECT),
                                                     [this, raw, id](Event &) { onButtonSelect(*raw, id); }));
    // Added in step with _buttonTokens: dispose pairs the two lists by index.
    _buttonList.push_back(button);
    return button;
}

AppButton *SelectView::findButton(const QString &id) const
{
    // With duplicate ids the first button built wins.
    for (const auto &button : _buttonList)
        if (button->name() == id)
            return button.get();
    return nullptr;
}

void SelectView::select(const Value &id)
{
    const QString wanted = idText(id);
    // Buttons that share the id are all selected, and a nullish id clears the whole selection.
    for (const auto &button : _buttonList)
        button->select(!id.isNullish() && button->name() == wanted);
}

void SelectView::onButtonSelect(AppButton &, const Value &id)
{
    // Taps during the fade are not answered.
    if (_hiding)
        return;
    answer(id);
    // The tap goes on to the view, which hides it too; a press that moved
    // before its release makes no tap, and the chooser still goes.
    hide();
}

void SelectView::onMouseClick(Event &)
{
    hide();
}

void SelectView::answer(const Value &value)
{
    // Must come before the dispatch: a handler may drop the owner's hold on this view, and
    // onButtonSelect still calls hide on it afterwards.
    ChooserParts::holdUntilLater(*this);
    FormEvent event(FormEvent::SELECT);
    event.value = value;
    dispatchEvent(event);
}

void SelectView::hide()
{
    if (_hiding)
        return;
    // Set before the fade, so the click that follows a button's own handler finds it and returns.
    _hiding = true;
    ChooserParts::fadeAway(*this, HIDE_STEP);
}

void SelectView::dispose()
{
    removeEventListener(_tapToken);
    _tapToken = 0;
    // Clearing the tokens afterwards makes this loop run zero times on a second call.
    for (size_t i = 0; i < _buttonList.size() && i < _buttonTokens.size(); ++i)
        _buttonList[i]->removeEventListener(_buttonTokens[i]);
    _buttonTokens.clear();
    View::dispose();
}

} // namespace kestro
