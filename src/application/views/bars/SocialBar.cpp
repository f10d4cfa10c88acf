/*
 * Lays out four square share buttons and a centred line of text, and turns a tap into an outgoing
 * address, a clipboard copy or an event for the viewer. buildView() places the buttons first, and
 * the height they leave decides where the text starts; buildCopyButton() continues from the height
 * reached after that. A tap hands the button's name to onButton(), which picks the action by it.
 * The listeners hold a plain pointer to the bar, so dispose() has to remove them before the bar
 * goes.
 */
#include "SocialBar.h"

#include "applib/application/views/Fonts.h"
#include "applib/application/views/View.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/application/views/controls/IconImage.h"
#include "applib/managers/Configuration.h"
#include "events/AppEvent.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"
#include "platform/urlopen/UrlOpener.h"

#include <cmath>

namespace kestro {

namespace {

// A setting that is absent or empty gives the fallback, so clearing it brings the built-in page
// back.
QString shareSetting(const char *name, const QString &fallback)
{
    const Value value = Configuration::Instance().getProperty(QLatin1String(name));
    const QString text = value.isNullish() ? QString() : value.toString();
    return text.isEmpty() ? fallback : text;
}

// Reserved characters are escaped too: a title "A&B" becomes "A%26B" and does not start a new
// query parameter.
QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

} // namespace

SocialBar::SocialBar(const std::shared_ptr<View> &parentView, const QString &title, const QString &link)
    : _parentView(parentView), _title(title), _link(link), _highlightColor(colourSetting("HighlightColor"))
{
}

SocialBar::~SocialBar() = default;

QString SocialBar::smsAddress(const QString &link)
{
    QString body = link;
    const int at = body.indexOf(QLatin1String("http://"));
    if (at >= 0)
        body.remove(at, 7);
    return QStringLiteral("sms://&body=") + body;
}

QUrl SocialBar::smsURL(const QString &link)
{
    QString address = smsAddress(link);
    // Cuts the two slashes at positions 4 and 5, right after "sms:".
    address.remove(4, 2);
    return QUrl(address, QUrl::TolerantMode);
}

QUrl SocialBar::facebookURL(const QString &link)
{
    const QByteArray page = shareSetting("FacebookShareURL", FACEBOOK_SHARE).toUtf8();
    // The suffix joins the link before encoding, so it stays inside the value of "u".
    return QUrl::fromEncoded(page + "?u=" + encoded(link + QStringLiteral("/image")), QUrl::StrictMode);
}

QUrl SocialBar::twitterURL(const QString &title, const QString &link)
{
    const QByteArray page = shareSetting("TwitterShareURL", TWITTER_SHARE).toUtf8();
    return QUrl::fromEncoded(page + "?text=" + encoded(title) + "&url=" + encoded(link), QUrl::StrictMode);
}

void SocialBar::buildView()
{
    buildSocialButtons();
    buildDescription();
}

std::shared_ptr<AppButton> SocialBar::buildButton(const QString &name)
{
    auto button = std::make_shared<AppButton>(nullptr);
    button->setName(name);
    // The pressed look is the same picture.
    button->setIconSelectedAssetID(button->iconAssetID());
    // This side is a starting size; buildSocialButtons() resizes the button to its column and
    // builds it again.
    const double side = Configuration::Instance().appButtonHeight();
    button->setSize(side, side);
    button->buildView();
    return button;
}

void SocialBar::buildSocialButtons()
{
    const double w = componentWidth();
    // A width of 640 gives s = 142 and g = 15, so the buttons start at 7.5, 164.5, 321.5 and
    // 478.5, and the last ends at 620.5.
    const double s = std::floor(w / 4.5);
    const double g = std::ceil((w - 4 * s) / 5);
    const QString third = Configuration::Instance().isIOS() ? QStringLiteral("Instagram") : QStringLiteral("Twitter");
    const QString names[] = {QStringLiteral("Sms"), QStringLiteral("Facebook"), third, QStringLiteral("CopyLink")};
    for (int i = 0; i < 4; ++i) {
        auto button = buildButton(names[i]);
        button->setSize(s, s);
        button->buildView();
        if (IconImage *icon = button->image()) {
            icon->setSize(s, s);
            icon->setPosition(0, 0);
        }
        button->setPosition(i * s + g * (i + 0.5), BUTTON_TOP);
        // The listener keeps its own copy of the name, because the array ends with this method.
        const QString name = names[i];
        _tokens.push_back(button->addEventListener(QLatin1String(DisplayEvent::SELECT), [this, name](Event &) { onButton(name); }));
        addChild(button);
        _buttons.push_back(button);
    }
    // buildDescription() measures from this height, so it must be set first: 25 + 142 = 167 at a
    // width of 640.
    setHeight(BUTTON_TOP + s);
}

void SocialBar::buildDescription()
{
    const double w = componentWidth();
    TextFormat format;
    format.font = Fonts::family();
    format.size = DESCRIPTION_SIZE;
    format.color = DESCRIPTION_COLOR;
    format.align = TextFormat::Align::Center;
    _description = std::make_shared<TextField>();
    _description->setName(QStringLiteral("description"));
    _description->setDefaultTextFormat(format);
    _description->setMouseEnabled(false);
    _description->setWordWrap(true);
    _description->setMultiline(true);
    // The width decides where the text wraps, so it is set before textHeight() is read.
    _description->setWidth(std::round(0.85 * w));
    _description->setText(DESCRIPTION);
    // Two lines on the design's width; a narrower screen wraps to more, and the box follows.
    const double boxHeight = std::max(75.0, std::ceil(_description->textHeight()) + 2 * TextField::GUTTER);
    _description->setHeight(boxHeight);
    _description->setPosition(std::round((w - _description->boxWidth()) / 2), componentHeight() + 45);
    addChild(_description);
    // With the row ending at 167 the text starts at 212, and a box of 75 brings the bar to 337.
    setHeight(_description->y() + boxHeight + 50);
}

std::shared_ptr<ActionButton> SocialBar::buildCopyButton()
{
    const double w = componentWidth();
    _copyButton = std::make_shared<ActionButton>();
    _copyButton->setName(QStringLiteral("Copy"));
    _copyButton->label = QStringLiteral("Copy Link");
    _copyButton->fontSize = 30;
    _copyButton->setSize(std::round(0.9 * w), 70);
    // Call this after buildView(), or the button lands where the row belongs. From 337 it goes to
    // 387 and the bar grows to 457.
    _copyButton->setPosition(std::round(0.05 * w), componentHeight() + 50);
    _copyButton->buildView();
    _copyToken = _copyButton->addEventListener(QLatin1String(DisplayEvent::SELECT), [this](Event &) { copyLink(); });
    addChild(_copyButton);
    setHeight(_copyButton->y() + 70);
    return _copyButton;
}

AppButton *SocialBar::findButton(const QString &name) const
{
    // Null is a normal answer: "Twitter" is not found on iOS, nor "Instagram" elsewhere. The wide
    // copy button is not in this list.
    for (const auto &button : _buttons)
        if (button->name() == name)
            return button.get();
    return nullptr;
}

void SocialBar::onButton(const QString &name)
{
    UrlOpener &opener = UrlOpener::instance();
    if (name == QLatin1String("Sms")) {
        opener.open(smsURL(_link));
    } else if (name == QLatin1String("Facebook")) {
        opener.open(facebookURL(_link));
    } else if (name == QLatin1String("Twitter")) {
        opener.open(twitterURL(_title, _link));
    } else if (name == QLatin1String("Instagram")) {
        // A listener may let go of the bar while the event is being sent; this reference keeps it
        // alive until then. It needs the bar to be held by a shared pointer.
        const std::shared_ptr<DisplayObject> keep = shared_from_this();
        AppEvent share(AppEvent::SHARE_RENDER);
        share.name = QStringLiteral("instagram");
        dispatchEvent(share);
    } else if (name == QLatin1String("CopyLink")) {
        copyLink();
    }
}

void SocialBar::copyLink()
{
    SystemClipboard::instance().setText(_link);
    tip(QStringLiteral("Copied"));
}

void SocialBar::tip(const QString &text)
{
    if (const auto view = _parentView.lock())
        view->alert(text, false, COPIED_MS);
}

void SocialBar::dispose()
{
    // Tokens and buttons were added in the same order, so the index pairs them. Clearing the
    // tokens makes a second call skip this loop.
    for (size_t i = 0; i < _buttons.size() && i < _tokens.size(); ++i)
        _buttons[i]->removeEventListener(_tokens[i]);
    _tokens.clear();
    if (_copyButton)
        _copyButton->removeEventListener(_copyToken);
    _copyToken = 0;
}

} // namespace kestro
