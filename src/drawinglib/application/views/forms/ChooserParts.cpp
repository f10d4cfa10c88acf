/*
 * Builds the shared parts of a full-screen chooser from a view's measurements, and translates
 * between slider positions and the entries of a value list. The functions keep no state of their
 * own: the display pieces are returned unattached, and the caller adds them to the view. The band
 * is measured from the slider, so the slider has to be sized and placed first. A slider's value
 * goes through position() to idAt() and nameAt(), while indexOf() leads back from a stored id to
 * the position to start at.
 */
#include "ChooserParts.h"

#include "applib/application/views/Fonts.h"
#include "applib/application/views/View.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppHSlider.h"
#include "applib/managers/Configuration.h"
#include "platform/Clock.h"
#include "platform/display/TextField.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {
const QString ID = QStringLiteral("id");
const QString NAME = QStringLiteral("name");
} // namespace

std::shared_ptr<TextField> ChooserParts::label(const QString &text, double size, double width, bool bold)
{
    auto field = std::make_shared<TextField>();
    TextFormat format;
    format.font = Fonts::family();
    format.size = size;
    format.bold = bold;
    format.color = 0xFFFFFF;
    format.align = TextFormat::Align::Center;
    field->setDefaultTextFormat(format);
    field->setWidth(width);
    // The height is measured on a single blank when the text is empty, and the real text goes in
    // afterwards, so a label that starts empty already has room for a line.
    field->setText(text.isEmpty() ? QStringLiteral(" ") : text);
    field->setHeight(field->textHeight() + 10);
    field->setText(text);
    return field;
}

std::shared_ptr<TextField> ChooserParts::title(const View &view, const QString &text)
{
    auto field = label(text, view.titleTextSize, view.viewWidth(), true);
    field->setY(Configuration::Instance().appBarHeight() * 0.75);
    return field;
}

std::shared_ptr<AppHSlider> ChooserParts::slider(const View &view, int count, double y)
{
    auto made = std::make_shared<AppHSlider>();
    made->setMinimum(0);
    // Five entries give the positions 0 to 4; a count of 0 still gives the valid range 0 to 0
    // instead of a maximum of -1.
    made->setMaximum(std::max(0, count - 1));
    made->setStepSize(1);
    made->setShowTrackHighlight(true);
    made->setStyle(QStringLiteral("accentColor"), double(view.highlightColor));
    made->setStyle(QStringLiteral("themeColor"), double(view.highlightColor));
    made->showDataTip = false;
    const double width = view.viewWidth() * 0.9;
    made->setSize(width, SLIDER_HEIGHT);
    made->setPosition((view.viewWidth() - width) / 2, y);
    return made;
}

std::shared_ptr<UIComponent> ChooserParts::band(const View &view, const AppHSlider &slider)
{
    auto made = std::make_shared<UIComponent>();
    made->setName(QStringLiteral("SliderBand"));
    // Half as high again as the slider and starting a quarter of its height above it: a slider 100
    // high at y 400 gets a band from 375 to 525, 25 units over on either side.
    const double height = slider.componentHeight() * 1.5;
    made->setSize(view.viewWidth(), height);
    made->setY(slider.y() - slider.componentHeight() / 4);
    // A fill of alpha 0 still takes presses.
    made->graphics().beginFill(0x000000, 0);
    made->graphics().drawRect(0, 0, view.viewWidth(), height);
    made->graphics().endFill();
    return made;
}

std::shared_ptr<ActionButton> ChooserParts::actionButton(const View &view, const QString &text)
{
    auto button = std::make_shared<ActionButton>(view.highlightColor, view.highlightColor, 0xFFFFFF, 1.0, 1.0,
                                                 view.highlightColor);
    button->highlightBorderColor = view.highlightColor;
    button->highlightTextColor = view.highlightLightColor;
    button->fontSize = int(view.titleTextSize);
    button->label = text;
    const double width = view.viewWidth() * 0.9;
    button->setSize(width, ACTION_HEIGHT);
    button->setPosition((view.viewWidth() - width) / 2, view.viewHeight() - ACTION_MARGIN - ACTION_HEIGHT);
    button->buildView();
    return button;
}

void ChooserParts::holdUntilLater(View &view)
{
    // The callback does nothing; its captured shared pointer is what holds the view. The view must
    // already be owned by a shared pointer, or shared_from_this() throws.
    Clock::instance().start(0, false, [keep = view.shared_from_this()] {});
}

void ChooserParts::fadeAway(View &view, double step)
{
    // Held weakly so that the fade does not prolong the view's life; the lock then keeps it alive
    // through removeChild(), which may drop its last other owner.
    const std::weak_ptr<DisplayObject> weak = view.shared_from_this();
    view.fadeOutView(step, 0, [weak] {
        if (const auto self = weak.lock())
            if (DisplayObjectContainer *p = self->parent())
                p->removeChild(self.get());
    });
}

Value ChooserParts::entry(const QString &id, const QString &name, const QString &size)
{
    Value made = Value::record({{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
    if (!size.isEmpty())
        made.set(QStringLiteral("size"), size);
    return made;
}

int ChooserParts::indexOf(const Value &values, const Value &id)
{
    // A missing id matches nothing, not even an entry that lacks an id itself. Among entries with
    // equal ids the first one wins.
    if (id.isNullish())
        return -1;
    const int n = values.isList() ? values.size() : 0;
    for (int i = 0; i < n; ++i)
        if (const Value own = values.at(i).get(ID); !own.isNullish() && own.looseEquals(id))
            return i;
    return -1;
}

Value ChooserParts::idAt(const Value &values, int index)
{
    if (!values.isList() || index < 0 || index >= values.size())
        return Value();
    return values.at(index).get(ID);
}

QString ChooserParts::nameAt(const Value &values, int index)
{
    if (!values.isList() || index < 0 || index >= values.size())
        return QString();
    const Value name = values.at(index).get(NAME);
    return name.isNullish() ? QString() : name.toString();
}

int ChooserParts::position(const AppHSlider &slider)
{
    const double v = slider.value();
    // Rounded to the nearest index, so 2.6 gives 3; a value that is not finite gives 0. The index
    // is not checked against a list here, which idAt() and nameAt() do themselves.
    return std::isfinite(v) ? int(std::lround(v)) : 0;
}

} // namespace kestro
