/*
 * Draws the log panel and keeps its native text area in step with the logger. Being added to a
 * parent runs createChildren, which takes over the logger's settings, builds the controls,
 * subscribes to log events and loads the stored lines. From then on a log event appends one line,
 * while a change of level or prefix goes to the logger first and then reloads the whole text. The
 * native area is not on the display list, so code that changes the panel's size or visibility has
 * to call placeTextArea afterwards.
 */
#include "LoggerWindow.h"

#include "Fonts.h"
#include "applib/events/LogEvent.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Logger.h"
#include "platform/Clock.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/TextField.h"
#include "platform/textentry/NativeTextInput.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr double MARGIN = 6;
constexpr double PADDING = 8;
constexpr double ARROW_WIDTH = 18;
constexpr double BUTTON_HEIGHT = LoggerWindow::ROW_HEIGHT - 8;
constexpr quint32 TEXT_COLOUR = 0xE8E8E8;

void setLabelText(TextField &label, const QString &text)
{
    label.setText(text);
    // The gutter counts on both sides, and the spare unit keeps rounding from wrapping the text: a
    // text 50.2 wide gets 51 + 2 gutters + 1.
    label.setWidth(std::ceil(label.textWidth()) + 2 * TextField::GUTTER + 1);
}

// A function-local static exists from its first use, whatever the order of static initialisation.
// Until a mapper is installed, the rectangle is just rounded outwards to whole pixels.
std::function<QRect(const QRectF &)> &viewPortMapper()
{
    static std::function<QRect(const QRectF &)> mapper = [](const QRectF &r) { return r.toAlignedRect(); };
    return mapper;
}

// A one-line label as wide as its text: a text field's auto-size follows the
// text's height only, so the width is set from the laid-out text.
std::shared_ptr<TextField> makeLabel(const QString &text, double size, quint32 colour, bool bold = false)
{
    auto label = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = size;
    format.color = colour;
    format.bold = bold;
    label->setDefaultTextFormat(format);
    label->setAutoSize(true);
    label->setMouseEnabled(false);
    setLabelText(*label, text);
    return label;
}

QString checkCaption(const QString &caption, bool on)
{
    return (on ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + caption;
}

} // namespace

// Position matters here: _levelIndex, the rows of the list and chooseLevel share this order, so
// moving an entry also changes what the default index 2 stands for.
const std::vector<LoggerWindow::LevelChoice> &LoggerWindow::levels()
{
    static const std::vector<LevelChoice> table = {
        {QStringLiteral("All Levels"), 0},
        {QStringLiteral("Debug Level and above"), 2},
        {QStringLiteral("Info Level and above"), 4},
        {QStringLiteral("Warning Level and above"), 6},
        {QStringLiteral("Error Level and above"), 8},
        {QStringLiteral("Fatal Level and above"), 1000},
    };
    return table;
}

void LoggerWindow::setViewPortMapper(std::function<QRect(const QRectF &)> mapper)
{
    viewPortMapper() = std::move(mapper);
}

LoggerWindow::LoggerWindow()
{
    setName(QStringLiteral("LoggerWindow"));
    // The target check leaves out notices about other objects; only the window's own adding builds
    // the controls.
    _addedToken = addEventListener(QLatin1String(DisplayEvent::ADDED), [this](Event &event) {
        if (event.target() == this)
            createChildren();
    });
}

LoggerWindow::~LoggerWindow()
{
    dispose();
}

void LoggerWindow::dispose()
{
    // The logger may be gone before the window at shutdown, so it is asked for only while it
    // exists. The listener captures this and must be removed before the window dies.
    if (_logToken && Manager::exists<Logger>())
        Logger::Instance().removeEventListener(_logToken);
    // With the token at 0 and the pointer empty, a second call finds nothing to do; the destructor
    // calls dispose even after an explicit call.
    _logToken = 0;
    if (_logText) {
        _logText->dispose();
        _logText.reset();
    }
}

void LoggerWindow::createChildren()
{
    if (_created)
        return;
    _created = true;
    // Show the level the logger is at, so the chooser never disagrees with it.
    const int current = Logger::Instance().minLevel();
    // Only an exact match moves the index: a logger at level 6 selects index 3, the warning
    // choice.
    for (int i = 0; i < int(levels().size()); ++i)
        if (levels()[i].level == current)
            _levelIndex = i;
    _chkLogLevel = Logger::Instance().isAppendingLogLevel();
    _chkLogDate = Logger::Instance().isAppendingLogDate();

    _title = makeLabel(QStringLiteral("Logger"), 22, 0xFFFFFF, true);
    addChild(_title);
    auto closeBox = makeButton(QStringLiteral("titleClose"), QStringLiteral("x"), 0, [this] { hideWindow(); });
    addChild(closeBox);

    hBoxButtons = std::make_shared<Sprite>();
    hBoxButtons->setName(QStringLiteral("hBoxButtons"));
    addChild(hBoxButtons);
    auto combo = makeButton(QStringLiteral("comboLevel"), levels()[_levelIndex].label, comboWidth(), [this] { toggleLevelList(); });
    combo->graphics().beginFill(TEXT_COLOUR, 1);
    const double arrowX = comboWidth() - PADDING - 10;
    // A triangle pointing down, 10 wide and 6 high, centred on the button: at a height of 36 its
    // top edge lies at 15 and its tip at 21.
    combo->graphics().moveTo(arrowX, BUTTON_HEIGHT / 2 - 3);
    combo->graphics().lineTo(arrowX + 10, BUTTON_HEIGHT / 2 - 3);
    combo->graphics().lineTo(arrowX + 5, BUTTON_HEIGHT / 2 + 3);
    combo->graphics().endFill();
    // The cast relies on makeButton adding the caption as child 0. The same holds for the two
    // check labels below.
    _comboLabel = std::static_pointer_cast<TextField>(combo->childAt(0));
    hBoxButtons->addChild(combo);
    auto chkLevel = makeButton(QStringLiteral("chkLogLevel"), checkCaption(QStringLiteral("Level"), _chkLogLevel),
                               checkWidth(QStringLiteral("Level")),
                               [this] { setLogLevelChecked(!_chkLogLevel); });
    _levelCheckLabel = std::static_pointer_cast<TextField>(chkLevel->childAt(0));
    hBoxButtons->addChild(chkLevel);
    auto chkDate = makeButton(QStringLiteral("chkLogDate"), checkCaption(QStringLiteral("Date"), _chkLogDate),
                              checkWidth(QStringLiteral("Date")),
                              [this] { setLogDateChecked(!_chkLogDate); });
    _dateCheckLabel = std::static_pointer_cast<TextField>(chkDate->childAt(0));
    hBoxButtons->addChild(chkDate);
    // Clear and Close must stay the last two children, because layoutControls aligns the last two
    // to the right edge.
    hBoxButtons->addChild(makeButton(QStringLiteral("btnClear"), QStringLiteral("Clear"), 0, [this] { clear(); }));
    hBoxButtons->addChild(makeButton(QStringLiteral("btnClose"), QStringLiteral("Close"), 0, [this] { close(); }));

    _logText = NativeTextInput::create(true);
    _logText->setEditable(false);
    _logText->setFontFamily(Fonts::family());
    _logText->setFontSize(14);
    // Light on the panel's dark grey.
    _logText->setColor(TEXT_COLOUR);
    _logText->setVisible(visible());
    // The native area gets no stage notices of its own, so these hide it when the window leaves
    // the stage and show it on return.
    for (const char *type : {DisplayEvent::ADDED_TO_STAGE, DisplayEvent::REMOVED_FROM_STAGE})
        addEventListener(QLatin1String(type), [this](Event &) { placeTextArea(); });

    // Needs all controls in place, since it finds them by name and by order.
    layoutControls();
    _logToken = Logger::Instance().addEventListener(LogEvent::LOG, [this](Event &event) {
        if (const auto *log = event.as<LogEvent>())
            onLogReceived(*log);
    });
    // Lines logged before the window was built reach it only through this reload, as the listener
    // hears new ones alone.
    refreshLogs();
}

// The caption becomes child 0, and the button takes the mouse as a whole, so a click on the text
// counts as a click on the button. The box is drawn once and does not follow later captions, which
// is why buttons with changing captions are given a width measured beforehand.
std::shared_ptr<Sprite> LoggerWindow::makeButton(const QString &name, const QString &label, double width,
                                                 std::function<void()> action)
{
    auto button = std::make_shared<Sprite>();
    button->setName(name);
    auto text = makeLabel(label, 14, TEXT_COLOUR);
    text->setPosition(PADDING, (BUTTON_HEIGHT - text->height()) / 2);
    button->addChild(text);
    // Without a width the button fits its caption.
    if (width <= 0)
        width = std::ceil(text->width()) + 2 * PADDING;
    button->graphics().lineStyle(1, 0x797979, 1);
    button->graphics().beginFill(0x333333, 1);
    button->graphics().drawRoundRect(0, 0, width, BUTTON_HEIGHT, 10);
    button->graphics().endFill();
    button->setMouseChildren(false);
    button->addEventListener(QLatin1String(MouseEvent::CLICK), [action](Event &) { action(); });
    return button;
}

double LoggerWindow::comboWidth()
{
    // As wide as the longest choice, so that choosing never cuts a label.
    double widest = 0;
    for (const LevelChoice &choice : levels())
        widest = std::max(widest, makeLabel(choice.label, 14, TEXT_COLOUR)->width());
    // A widest label of 160.4 gives 161 + 16 + 18 = 195, that is, padding on both sides and room
    // for the arrow.
    return std::ceil(widest) + 2 * PADDING + ARROW_WIDTH;
}

double LoggerWindow::checkWidth(const QString &caption)
{
    // The wider of the two marks, so that checking never outgrows the box.
    double widest = 0;
    for (bool on : {false, true})
        widest = std::max(widest, makeLabel(checkCaption(caption, on), 14, TEXT_COLOUR)->width());
    return std::ceil(widest) + 2 * PADDING;
}

// May be called before the controls exist: then only the background is drawn, and createChildren
// later lays them out at the stored width.
void LoggerWindow::setPanelWidth(double width)
{
    _width = width;
    layoutControls();
}

void LoggerWindow::layoutControls()
{
    // Cleared first, so that repeated layouts do not pile up backgrounds.
    graphics().clear();
    graphics().lineStyle(1, 0x000000, 1);
    graphics().beginFill(0x222222, 0.95);
    graphics().drawRect(0, 0, _width, HEIGHT);
    graphics().endFill();
    graphics().beginFill(0x12AF31, 1);
    graphics().drawRect(0, 0, _width, TITLE_HEIGHT);
    graphics().endFill();
    if (!_created)
        return;
    _title->setPosition(10, (TITLE_HEIGHT - _title->height()) / 2);
    if (DisplayObject *box = getChildByName(QStringLiteral("titleClose")))
        box->setPosition(_width - MARGIN - box->width(), (TITLE_HEIGHT - box->height()) / 2);
    // The chooser on the left; the two buttons at the right edge, so that
    // Close is always in the window; the spare room, if any, between them.
    hBoxButtons->setPosition(MARGIN, TITLE_HEIGHT + 4);
    const auto &controls = hBoxButtons->children();
    double used = 0;
    for (const auto &child : controls)
        used += child->width();
    const double room = _width - 2 * MARGIN;
    // Spare room is shared between the controls, but a gap stays between 2 and 6. At a width of
    // 750 the room is 738; if five controls use 700, 38 / 4 = 9.5 is cut to 6.
    const double gap = controls.size() > 1 ? std::clamp((room - used) / double(controls.size() - 1), 2.0, MARGIN) : 0;
    double x = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // The last but one control jumps to the right. With room 738, gap 6 and two buttons 60
        // wide it starts at 738 - 60 - 6 - 60 = 612, and the last one ends at 738. The maximum
        // keeps it from moving back over the controls before it.
        if (i + 2 == controls.size())
            x = std::max(x, room - controls[i]->width() - gap - controls.back()->width());
        controls[i]->setPosition(x, 0);
        x += controls[i]->width() + gap;
    }
    placeTextArea();
}

// Works out both the place and the visibility of the native area from the current state, so it can
// be called after any change and in any order; before creation and after dispose it does nothing.
void LoggerWindow::placeTextArea()
{
    if (!_logText)
        return;
    const double top = TITLE_HEIGHT + ROW_HEIGHT + 4;
    // Both corners are converted, rather than one corner and a size, so that any scaling of the
    // window's parents reaches the size too.
    const QPointF a = localToGlobal(QPointF(MARGIN, top));
    const QPointF b = localToGlobal(QPointF(_width - MARGIN, HEIGHT - MARGIN));
    _logText->setViewPort(viewPortMapper()(QRectF(a, b).normalized()));
    _logText->setVisible(stage() != nullptr && visible() && !_levelList);
}

void LoggerWindow::toggleLevelList()
{
    if (_levelList) {
        removeChild(_levelList.get());
        // Emptied before the call below, which reads this pointer to decide whether the log may
        // show again.
        _levelList.reset();
        placeTextArea();
        return;
    }
    _levelList = std::make_shared<Sprite>();
    _levelList->setName(QStringLiteral("levelList"));
    // The choices open over the log, in as many columns as the window's
    // height needs: below it there may be no screen left (the overlay puts the
    // window at the foot), and the native text area is hidden meanwhile, as it
    // would cover them.
    const double top = TITLE_HEIGHT + ROW_HEIGHT;
    const double step = BUTTON_HEIGHT + 2;
    const int count = int(levels().size());
    // The top is at 84, so 250 - 6 - 84 + 2 = 162 units hold 162 / 38 = 4 rows. The 2 is added
    // because the last row needs no gap after it.
    const int fit = std::max(1, int((HEIGHT - MARGIN - top + 2) / step));
    const int columns = (count + fit - 1) / fit;
    // Evens out the columns: six choices at four to a column need (6 + 3) / 4 = 2 columns, and
    // then (6 + 1) / 2 = 3 rows in each.
    const int rows = (count + columns - 1) / columns;
    const double width = comboWidth();
    for (int i = 0; i < count; ++i) {
        auto row = makeButton(QStringLiteral("level%1").arg(i), levels()[i].label, width, [this, i] {
            chooseLevel(i);
            toggleLevelList();
        });
        // Filled column by column: with three rows, choice 4 lands in column 1, row 1.
        row->setPosition((i / rows) * (width + MARGIN), (i % rows) * step);
        _levelList->addChild(row);
    }
    _levelList->setPosition(MARGIN, top);
    addChild(_levelList);
    placeTextArea();
}

void LoggerWindow::setText(const QString &text)
{
    // The panel keeps its own copy, so the text can be read and copied before the native area
    // exists and after it is disposed of.
    _text = text;
    if (_logText)
        _logText->setText(_text);
}

void LoggerWindow::refreshLogs()
{
    QString text;
    // Replaces the text with the logger's lines. Text that came in through log() is held by the
    // panel only, so it is dropped here.
    for (const QString &line : Logger::Instance().getLogs())
        text += line + QLatin1Char('\n');
    setText(text);
}

void LoggerWindow::log(const QString &text)
{
    const QString date = QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs(), Qt::UTC).toString();
    // The new line goes in front of the text, with a UTC time from the application's clock,
    // whereas onLogReceived adds at the end.
    setText(date + QLatin1Char(' ') + text + QLatin1Char('\n') + _text);
}

void LoggerWindow::copyToClipboard()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(_text);
    Alert::Instance().show(QStringLiteral("Logger"), QStringLiteral("Log text copied to clipboard"));
}

void LoggerWindow::onLogReceived(const LogEvent &event)
{
    setText(_text + event.line + QLatin1Char('\n'));
}

void LoggerWindow::chooseLevel(int index)
{
    if (index < 0 || index >= int(levels().size()))
        return;
    _levelIndex = index;
    if (_comboLabel)
        setLabelText(*_comboLabel, levels()[index].label);
    // The logger must have the new level before refreshLogs asks it for the lines. An index out of
    // range never gets this far.
    Logger::Instance().setMinLevel(levels()[index].level);
    refreshLogs();
}

void LoggerWindow::setLogLevelChecked(bool checked)
{
    _chkLogLevel = checked;
    if (_levelCheckLabel)
        setLabelText(*_levelCheckLabel, checkCaption(QStringLiteral("Level"), checked));
    // Comes before the reload, or the lines would be fetched under the old setting. The label is
    // null until the controls are built, yet the setting still reaches the logger.
    Logger::Instance().appendLogLevel(checked);
    refreshLogs();
}

void LoggerWindow::setLogDateChecked(bool checked)
{
    _chkLogDate = checked;
    if (_dateCheckLabel)
        setLabelText(*_dateCheckLabel, checkCaption(QStringLiteral("Date"), checked));
    Logger::Instance().appendLogDate(checked);
    refreshLogs();
}

void LoggerWindow::clear()
{
    // Emptying the panel alone would not last: the next refreshLogs would bring the logger's lines
    // back.
    Logger::Instance().clear();
    setText(QString());
}

void LoggerWindow::close()
{
    if (DisplayObjectContainer *layer = parent())
        layer->removeChild(this);
    // Off its parent the window has no stage, so this hides the native area. The logger
    // subscription stays until dispose.
    placeTextArea();
}

void LoggerWindow::hideWindow()
{
    setVisible(false);
    // The native text area is no display object: it goes with the window by hand.
    placeTextArea();
}

void LoggerWindow::toggle()
{
    // A closed window has no parent, so a toggle does not bring it back.
    if (!parent())
        return;
    setVisible(!visible());
    placeTextArea();
}

} // namespace kestro
