#include "View.h"

#include "Fonts.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"
#include "platform/display/DisplayEvent.h"
#include "platform/display/TextField.h"

namespace kestro {

namespace {

quint32 colourSetting(const char *name)
{
    const Value v = Configuration::Instance().getProperty(QLatin1String(name));
    if (v.isNullish())
        return 0;
    // Colours are written "0x12af31"; the script conversion reads hex texts.
    return quint32(v.toNumber());
}

double numberSetting(const char *name)
{
    const double n = Configuration::Instance().getProperty(QLatin1String(name)).toNumber();
    return std::isnan(n) ? 0 : n;
}

} // namespace

View::View(Controller *controller)
    : backgroundColor(colourSetting("BackgroundColor")), loadingColor(colourSetting("LoadingColor")),
      lightBorderColor(colourSetting("LightBorderColor")), mediumBorderColor(colourSetting("MediumBorderColor")),
      darkBorderColor(colourSetting("DarkBorderColor")), themeColor(colourSetting("ThemeColor")),
      highlightColor(colourSetting("HighlightColor")), highlightLightColor(colourSetting("HighlightLightColor")),
      selectBorderSize(unsigned(numberSetting("SelectBorderSize"))), selectAlpha(numberSetting("SelectAlpha")),
      titleTextSize(numberSetting("TitleTextSize")), barHeight(int(Configuration::Instance().navBarHeight())),
      _controller(controller)
{
    m_addedToken = addEventListener(QLatin1String(DisplayEvent::ADDED), [this](Event &event) {
        if (event.target() != this || _isConstructed)
            return;
        _isConstructed = true;
        buildView();
    });
    m_removedToken = addEventListener(QLatin1String(DisplayEvent::REMOVED), [this](Event &event) {
        if (event.target() == this)
            dispose();
    });
}

View::~View() = default;

void View::dispose()
{
    removeEventListener(m_addedToken);
    removeEventListener(m_removedToken);
    // Children that are views dispose themselves as they go.
    while (numChildren() > 0)
        removeChildAt(0);
}

void View::setViewSize(double width, double height)
{
    m_viewWidth = width;
    m_viewHeight = height;
}

void View::alert(const QString &message, bool modal, int delay)
{
    auto tip = std::make_shared<Sprite>();
    tip->setName(QStringLiteral("HelperTipForm"));
    const double w = m_viewWidth > 0 ? m_viewWidth : 750;
    const double h = m_viewHeight > 0 ? m_viewHeight : 1314;
    if (modal) {
        tip->graphics().beginFill(0x000000, 0.5);
        tip->graphics().drawRect(0, 0, w, h);
        tip->graphics().endFill();
    }
    const double boxW = std::min(w - 60, 560.0);
    auto label = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = 30;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;
    label->setDefaultTextFormat(format);
    label->setWordWrap(true);
    label->setMultiline(true);
    label->setAutoSize(true);
    label->setWidth(boxW - 40);
    label->setText(message);
    const double boxH = label->height() + 40;
    auto box = std::make_shared<Sprite>();
    box->graphics().beginFill(0x000000, 0.85);
    box->graphics().drawRoundRect(0, 0, boxW, boxH, 30);
    box->graphics().endFill();
    box->setPosition((w - boxW) / 2, (h - boxH) / 2);
    label->setPosition(20, 20);
    box->addChild(label);
    tip->addChild(box);
    tip->setMouseChildren(false);
    addChild(tip);
    std::weak_ptr<DisplayObject> weakTip = tip;
    Helper::sleep(delay, [weakTip] {
        if (auto shown = weakTip.lock())
            if (auto *parent = shown->parent())
                parent->removeChild(shown.get());
    });
}

} // namespace kestro
