#pragma once

#include "applib/application/views/View.h"
#include "platform/Value.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class AppButton;

// A full-screen chooser of round icon buttons in rows over a dark backdrop.
// Its owner sizes it to the area it covers, listens for "FormSelect" and adds
// it; it builds itself, answers a tapped button's id as the event's value,
// and takes itself away after any tap: it fades out and leaves its parent
// from the fade's last step, never from inside the tap's own handlers, so an
// owner may open the next chooser from its answer.
//
// Rows: a list of rows, top to bottom, each a list of entries {id, name,
// size}; the id is the answer and names the button (and so its icon), the
// name is the label, size "Large" or "Medium" enlarges the button.
class SelectView : public View {
public:
    static constexpr int MAX_BUTTONS = 6;
    static constexpr double BACKDROP_ALPHA = 0.92;
    static constexpr double HIDE_STEP = 0.45;
    static constexpr quint32 BORDER_COLOR = 0xDDDDDD;
    static constexpr double BORDER_WIDTH = 5;

    SelectView(Controller *controller, const QString &title, const Value &rows, const Value &selectId = Value());
    ~SelectView() override;

    void buildView() override;
    void dispose() override;

    // Fades out and leaves the parent; later calls do nothing.
    virtual void hide();
    // Shows the button of this id selected and every other one not; answers nothing.
    void select(const Value &id);

    bool isHiding() const { return _hiding; }
    const std::vector<std::shared_ptr<AppButton>> &buttons() const { return _buttonList; }
    AppButton *findButton(const QString &id) const;
    TextField *titleLabel() const { return _titleLabel.get(); }
    TextField *cancelLabel() const { return _cancelLabel.get(); }
    UIComponent *buttonBlock() const { return _block.get(); }

protected:
    // A button's tap: the answer, then the fade.
    virtual void onButtonSelect(AppButton &button, const Value &id);
    // A tap anywhere on the view.
    virtual void onMouseClick(Event &event);
    // Sends "FormSelect" with the value; the chooser stays alive until the
    // clock's next turn, whatever the owner's handlers do to its parent.
    void answer(const Value &value);

    Value _buttons;
    Value _select;
    QString _title;
    std::shared_ptr<TextField> _titleLabel;
    std::shared_ptr<TextField> _cancelLabel;
    std::shared_ptr<UIComponent> _block;
    std::vector<std::shared_ptr<AppButton>> _buttonList;
    bool _hiding = false;

private:
    std::shared_ptr<AppButton> makeButton(const Value &entry, double side, int row, double x, double y);

    std::vector<EventDispatcher::Token> _buttonTokens;
    EventDispatcher::Token _tapToken = 0;
};

} // namespace kestro
