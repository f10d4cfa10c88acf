/*
 * Edits one text in a native field laid over the form, with a bottom bar that carries the counter
 * and the Go button. Focus or keyboard events move the bar, the field and the status mark above
 * the keyboard and back. Each edit is cut to the limit and, when a check method is set, starts a
 * delayed question to the service, whose answer sets the status. Go, Close and Back lead to close,
 * which sends the trimmed text, the name and the status to the owner. The native field and the
 * timers live outside the display tree, so dispose and the destructor must both end them.
 */
#include "TextEditorForm.h"

#include "TextInputKeyboardHeight.h"
#include "applib/application/views/Fonts.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/events/FormEvent.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Service.h"
#include "applib/utilities/Helper.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"
#include "platform/textentry/NativeTextInput.h"

#include <QVector>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kestro {

namespace {
double configurationScale()
{
    // The result is used as a divisor and as a font factor, so zero, negative and non-finite
    // values become 1.
    const double s = Configuration::Instance().getSize().get(QStringLiteral("scale")).toNumber();
    return std::isfinite(s) && s > 0 ? s : 1;
}

bool phone()
{
    const Configuration &config = Configuration::Instance();
    return config.isIOS() || config.isAndroid();
}
} // namespace

TextEditorForm::TextEditorForm(Controller *controller, const QString &text, const QString &label,
                               const QString &backLabel, const QString &buttonLabel, quint32 max)
    : Modal(controller), tipColor(themeColor), _text(text), _label(label), _backLabel(backLabel),
      _buttonLabel(buttonLabel), _max(max)
{
}

TextEditorForm::~TextEditorForm()
{
    // Covers a form destroyed without dispose: its timers and the native field are still released.
    cancelTimers();
    if (_textArea)
        _textArea->dispose();
}

double TextEditorForm::headerHeight() const
{
    return barHeight;
}

QString TextEditorForm::trimmedText() const
{
    // Before the field is built, the text given to the constructor stands in for it.
    return (_textArea ? _textArea->text() : _text).trimmed();
}

bool TextEditorForm::isCheckPending() const
{
    return Helper::isActive(_uniqueInterval);
}

QRect TextEditorForm::viewPort(double top, double height) const
{
    const Configuration &config = Configuration::Instance();
    // The field is a native widget above the stage: reaching into the bar, it
    // would take the taps meant for Go.
    height = std::min(height, formHeight() - headerHeight() - BAR_HEIGHT - top);
    // The native field takes screen coordinates, so each stage value is translated. A height that
    // came out negative is cut to 0.
    return QRect(int(config.translateX(10)), int(config.translateY(top)), int(config.translateWidth(componentWidth() - 20)),
                 int(config.translateHeight(std::max(0.0, height))));
}

void TextEditorForm::buildView()
{
    double parentHeight = componentHeight();
    if (auto *p = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(parent())))
        parentHeight = p->componentHeight();
    setPercentSize(false);
    // The width falls back to 750 while the app has none yet.
    setSize(Configuration::Instance().appWidth() > 0 ? double(Configuration::Instance().appWidth()) : 750,
            parentHeight);
    removeChildren();
    graphics().clear();
    graphics().beginFill(0x000000, backgroundAlpha);
    graphics().drawRect(0, 0, componentWidth(), parentHeight);
    graphics().endFill();

    _container = std::make_shared<UIComponent>();
    _container->setSize(componentWidth(), formHeight() - barHeight);
    _container->setY(barHeight);
    addChild(_container);
    // The header comes first because the button builders in Form take its height for centring and
    // add the button to it only if it exists.
    buildHeader(_label);
    buildCloseButton();

    const double areaTop = _container->y();
    const double areaHeight = _container->componentHeight();
    _textArea = NativeTextInput::create(true);
    _textArea->setText(_text);
    _textArea->setFontSize(int(48 * configurationScale()));
    _textArea->setFontFamily(Fonts::family());
    _textArea->setColor(textColor);
    _textArea->setAutoCapitalize(true);
    _textArea->setAutoCorrect(true);
    // The limit is unsigned and the field takes an int: 3000000000 would turn negative in the
    // cast, so it is cut to INT_MAX.
    if (_max != NO_LIMIT)
        _textArea->setMaxChars(int(std::min<quint32>(_max, INT_MAX)));
    _textArea->setViewPort(viewPort(areaTop + 40, areaHeight - areaTop - 40));
    // A source set before the build is kept; otherwise the new field itself is asked.
    if (!_keyboardSource)
        _keyboardSource = std::make_shared<TextInputKeyboardHeight>(_textArea);

    _changeToken = _textArea->addEventListener(QLatin1String(NativeTextInput::CHANGE), [this](Event &) { onChange(); });
    // On iOS the layout follows the soft keyboard's own events, elsewhere the field's gain and
    // loss of focus.
    const bool iOS = Configuration::Instance().isIOS();
    _openToken = _textArea->addEventListener(
        QLatin1String(iOS ? NativeTextInput::SOFT_KEYBOARD_ACTIVATE : NativeTextInput::FOCUS_IN),
        [this](Event &) { onKeyboardOpen(); });
    _closeToken = _textArea->addEventListener(
        QLatin1String(iOS ? NativeTextInput::SOFT_KEYBOARD_DEACTIVATE : NativeTextInput::FOCUS_OUT),
        [this](Event &) { onKeyboardClose(); });
    // The field stays hidden until the wait is over and takes the focus only then. A close during
    // the wait leaves it hidden.
    _textArea->setVisible(false);
    _showField = Helper::sleep(
        SHOW_FIELD_MS,
        [this] {
            if (_closing || !_textArea)
                return;
            _textArea->setVisible(true);
            _textArea->assignFocus();
        },
        watch());

    _tipLabel = std::make_shared<TextField>();
    TextFormat hint;
    hint.font = Fonts::family();
    hint.size = 42;
    hint.bold = true;
    hint.align = TextFormat::Align::Center;
    hint.color = tipColor;
    _tipLabel->setDefaultTextFormat(hint);
    _tipLabel->setText(QStringLiteral("Tap to edit"));
    _tipLabel->setWidth(componentWidth());
    _tipLabel->setHeight(70);
    _tipLabel->setY(areaHeight - 2 * headerHeight());
    _tipLabel->setMouseEnabled(false);
    // On the form itself, so that it stands just above the bar; inside the
    // area below the header the bar would cover it.
    addChild(_tipLabel);

    _barContainer = std::make_shared<UIComponent>();
    _barContainer->setSize(componentWidth() + 20, BAR_HEIGHT);
    _barContainer->setPosition(-10, formHeight() - BAR_HEIGHT - headerHeight());
    // The panel reaches below the screen's bottom, so only its top corners show.
    Helper::drawRoundRect(*_barContainer, QRectF(0, 0, componentWidth() + 20, BAR_HEIGHT + headerHeight() + 30), themeColor, 1, 30);
    // The shadow is a strip on top of the bar that darkens downwards: a border of 2 makes it 5
    // high, from y -5 to 0, with opacity rising from 0 to 0.6.
    const double shadow = 2 * Configuration::Instance().appBorderSize() + 1;
    Helper::drawGradientBox(*_barContainer, 0, -shadow, componentWidth() + 20, shadow, {0x000000, 0x000000}, {0.0, 0.6},
                            {0, 255}, M_PI / 2);
    addChild(_barContainer);

    if (_max != NO_LIMIT) {
        _maxTextLabel = std::make_shared<TextField>();
        TextFormat counter;
        counter.font = QStringLiteral("Trebuchet MS");
        counter.italic = true;
        counter.size = Configuration::applySize(35);
        counter.color = 0xFFFFFF;
        _maxTextLabel->setDefaultTextFormat(counter);
        _maxTextLabel->setPosition(25, 14);
        _maxTextLabel->setWidth(componentWidth() - 250);
        _maxTextLabel->setHeight(50);
        // Signed 64-bit arithmetic keeps a start text over the limit from wrapping round: a limit
        // of 10 and 12 characters show -2.
        _maxTextLabel->setText(QStringLiteral("Characters left: ") + QString::number(qint64(_max) - _text.size()));
        _maxTextLabel->setVisible(false);
        _barContainer->addChild(_maxTextLabel);
    }

    // Builds the mark ahead of the first answer; with the status still true it stays hidden.
    if (!_uniqueServiceMethod.isNullish())
        showStatus();

    if (_editable) {
        const double border = Configuration::Instance().appBorderSize();
        _goButton = std::make_shared<ActionButton>(0xFFFFFF, 0xFFFFFF, themeColor);
        _goButton->highlightBorderColor = highlightColor;
        _goButton->highlightFillColor = highlightColor;
        _goButton->fontSize = int(titleTextSize);
        _goButton->setName(QStringLiteral("Go"));
        _goButton->label = _buttonLabel;
        _goButton->setSize(150, BAR_HEIGHT * 3 / 4);
        // The bar starts 10 left of the form and is 20 wider. On a form 750 wide the button gets x
        // 580 in the bar, so its right edge ends 30 short of the form's.
        _goButton->setPosition(_barContainer->componentWidth() - 150 - 40,
                               (BAR_HEIGHT - 2 * border) / 2 - _goButton->componentHeight() / 2);
        _goButton->buildView();
        // Go reports the status as it stands, so a text marked as taken is still sent, with status
        // false.
        _goToken = _goButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) {
            placeAtRest();
            close();
        });
        _barContainer->addChild(_goButton);
    }
}

void TextEditorForm::onChange()
{
    if (!_textArea || _closing)
        return;
    // A read-only field takes back whatever was typed and is then limited to the length of its
    // text, which leaves no room for more.
    if (!_editable) {
        _textArea->setText(_text);
        _textArea->setMaxChars(int(_text.size()));
        return;
    }
    if (_max != NO_LIMIT) {
        // A paste may bring more than the field lets through on some platforms.
        const QString now = _textArea->text();
        // Cut before the counter is written: with a limit of 10, a paste of 14 characters leaves
        // 10 and the counter shows 0.
        if (quint32(now.size()) > _max)
            _textArea->setText(now.left(int(_max)));
        if (_maxTextLabel)
            _maxTextLabel->setText(QStringLiteral("Characters left: ")
                                   + QString::number(qint64(_max) - _textArea->text().size()));
    }
    if (_uniqueServiceMethod.isNullish())
        return;
    // Each edit restarts the wait, so a run of quick edits leads to one question, about the text
    // as it is when the wait ends.
    Helper::cancel(_uniqueInterval);
    // The name is taken at the time of the edit; a rename during the wait does not change what is
    // asked.
    const QString askedName = name();
    _uniqueInterval = Helper::sleep(UNIQUE_CHECK_MS, [this, askedName] { runUniqueCheck(askedName); }, watch());
}

void TextEditorForm::runUniqueCheck(const QString &askedName)
{
    _uniqueInterval = 0;
    if (_closing)
        return;
    const QString trimmed = trimmedText();
    // A text that differs from the original only in case or outer spaces is not asked about: with
    // "Anna" as the original, "ANNA " sends nothing.
    if (trimmed.compare(_text, Qt::CaseInsensitive) == 0)
        return;
    Value operation = _uniqueServiceMethod;
    // The check may be given as a method name, which is looked up here, or as a ready operation,
    // which is passed on as it is.
    if (operation.isString())
        operation = Service::Instance().method(operation.toString());
    // The answer may come after the form is destroyed. The callback tests this watch before it
    // touches any member.
    const Lifetime::Watch alive = watch();
    const Value callback = Value::callback([this, alive, trimmed](const ValueList &args) {
        if (alive.expired())
            return;
        onUniqueAnswer(trimmed, args.empty() ? Value() : args.front());
    });
    Service::Instance().call(operation, {Value(askedName), Value(trimmed), callback});
}

void TextEditorForm::onUniqueAnswer(const QString &asked, const Value &answer)
{
    // After the close, or for a text the user has since changed, an answer says nothing.
    if (_closing || asked != trimmedText())
        return;
    // The service's status says that the text is taken, the form's that it is acceptable, hence
    // the negation: an answer of true sets _status to false and shows the mark.
    _status = !Helper::toBoolean(answer.isRecord() ? answer.get(QStringLiteral("status")) : Value());
    showStatus();
}

// The mark stands just above the bottom bar: at the bar's own bottom edge it
// would be drawn over the counter and the Go button.
void TextEditorForm::showStatus()
{
    // Made on first use and kept; later calls only switch its visibility.
    if (!_statusLabel) {
        _statusLabel = std::make_shared<TextField>();
        TextFormat format;
        format.font = Fonts::family();
        format.size = 40;
        format.bold = true;
        format.align = TextFormat::Align::Center;
        format.color = 0xEE0000;
        _statusLabel->setDefaultTextFormat(format);
        _statusLabel->setText(QStringLiteral("Already taken"));
        _statusLabel->setWidth(componentWidth());
        _statusLabel->setHeight(70);
        _statusLabel->setY(formHeight() - headerHeight() - BAR_HEIGHT - 70);
        _statusLabel->setMouseEnabled(false);
        addChild(_statusLabel);
    }
    // The original text is acceptable whatever an earlier answer said.
    if (trimmedText().compare(_text, Qt::CaseInsensitive) == 0)
        _status = true;
    _statusLabel->setVisible(!_status);
    // The mark takes the hint's place while it shows.
    if (_tipLabel)
        _tipLabel->setVisible(_status);
}

void TextEditorForm::onKeyboardOpen()
{
    if (_closing)
        return;
    // Open events can repeat while a retry is waiting; cancelling first keeps a single chain of
    // retries.
    Helper::cancel(_keyboardRetry);
    _keyboardRetry = 0;
    if (phone()) {
        const int pixels = _keyboardSource ? _keyboardSource->keyboardHeight() : 0;
        // The event can come before the keyboard has a height. The question is then repeated every
        // KEYBOARD_RETRY_MS until a height arrives or the form closes, and the counter stays
        // hidden meanwhile.
        if (pixels <= 0) {
            _keyboardRetry = Helper::sleep(KEYBOARD_RETRY_MS, [this] { onKeyboardOpen(); }, watch());
            return;
        }
        // The source answers in screen pixels and the layout works in stage units: 600 pixels at a
        // scale of 1.5 are 400 units.
        placeAboveKeyboard(pixels / configurationScale());
    } else {
        placeAtRest();
    }
    if (_maxTextLabel)
        _maxTextLabel->setVisible(true);
}

// Expects the keyboard's height in stage units and a form that has been built, since the bar and
// the field are used without a test.
void TextEditorForm::placeAboveKeyboard(double keyboard)
{
    _barContainer->setY(formHeight() - headerHeight() - keyboard - BAR_HEIGHT - y());
    _textArea->setViewPort(viewPort(_container->y() + 40, formHeight() - headerHeight() - keyboard - BAR_HEIGHT - 50));
    if (_statusLabel)
        _statusLabel->setY(formHeight() - headerHeight() - keyboard - BAR_HEIGHT - _statusLabel->boxHeight());
}

void TextEditorForm::placeAtRest()
{
    // Where the build put them. The form's own y is not taken off here: while
    // the modal still slides in, it would leave the bar short of the bottom.
    if (!_barContainer)
        return;
    // Moves only the bar and the mark; the field keeps its view port.
    _barContainer->setY(formHeight() - headerHeight() - BAR_HEIGHT);
    if (_statusLabel)
        _statusLabel->setY(formHeight() - headerHeight() - BAR_HEIGHT - _statusLabel->boxHeight());
}

void TextEditorForm::onKeyboardClose()
{
    // Cancelled before the tests below, since a retry still waiting would lift the bar after the
    // keyboard has gone.
    Helper::cancel(_keyboardRetry);
    _keyboardRetry = 0;
    // Off the phones the bar was not lifted, so there is nothing to put back.
    if (_closing || !phone())
        return;
    _barContainer->setY(formHeight() - headerHeight() - BAR_HEIGHT - y());
    if (_statusLabel)
        _statusLabel->setY(formHeight() - headerHeight() - BAR_HEIGHT - _statusLabel->boxHeight());
    // The requested height reaches past the bar; viewPort cuts it to the bar's resting top, as in
    // the build.
    _textArea->setViewPort(viewPort(_container->y() + 40, _container->componentHeight() - _container->y()));
}

void TextEditorForm::cancelTimers()
{
    Helper::cancel(_uniqueInterval);
    Helper::cancel(_keyboardRetry);
    Helper::cancel(_showField);
    _uniqueInterval = _keyboardRetry = _showField = 0;
}

void TextEditorForm::close()
{
    // Go, Close and Back together still make one report.
    if (_closing)
        return;
    // Set before the field loses its focus, because the change and keyboard handlers test it and
    // must not move the layout or start a check during the close.
    _closing = true;
    cancelTimers();
    // Keeps the form alive to the end of this method, even if a listener or the parent drops its
    // last reference.
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    if (_textArea) {
        _textArea->setVisible(false);
        _textArea->clearFocus();
    }
    // Sent while the form is still on its parent, the reverse of the order in Form. The text is
    // read from the field, so the field must not be disposed before this point.
    FormEvent event(FormEvent::CLOSED);
    event.value = trimmedText();
    event.name = name();
    event.status = _status;
    dispatchEvent(event);
    stopListeningForKeys();
    leaveParent();
}

void TextEditorForm::dispose()
{
    Modal::dispose();
    cancelTimers();
    if (_textArea) {
        // The listeners come off before the field is disposed, so that nothing it sends while
        // shutting down reaches this form.
        _textArea->removeEventListener(_changeToken);
        _textArea->removeEventListener(_openToken);
        _textArea->removeEventListener(_closeToken);
        _textArea->dispose();
    }
    // The field and the button stay as members; zeroed tokens mark their listeners as gone.
    _changeToken = _openToken = _closeToken = 0;
    if (_goButton)
        _goButton->removeEventListener(_goToken);
    _goToken = 0;
}

} // namespace kestro
