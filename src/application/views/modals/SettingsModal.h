#pragma once

#include "applib/application/views/modals/Modal.h"
#include "platform/Clock.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

class AccountField;
class ActionButton;
class MainController;

// The account dialog of the board's Settings button: it changes the signed-in
// user's username, e-mail address and password on the server, replays the
// editor's tutorial, opens a feedback e-mail and signs out.
//
// The password field counts as typed in once the user has focused it (which
// empties its hint): only then is its text checked and sent, whatever it
// reads, so a password that happens to read "Password" is sent like any
// other. The three native fields show 400 ms after the build unless the
// dialog has closed by then, and hide when it closes.
class SettingsModal : public Modal {
public:
    static constexpr int SHOW_FIELDS_MS = 400;
    static constexpr int UPDATED_MS = 1000;
    static constexpr double INPUT_TOP = 150;
    static constexpr double ROW_HEIGHT = 75;
    static constexpr double ROW_GAP = 40;
    static constexpr double BUTTON_HEIGHT = 70;
    static constexpr int BUTTON_TEXT = 30;
    static constexpr quint32 LOG_OUT_COLOR = 0x9E1B1B;
    static constexpr int MIN_PASSWORD = 6;
    static inline const QString FEEDBACK_ADDRESS = QStringLiteral("feedback@kestro.app");
    static inline const QString FEEDBACK_SUBJECT = QStringLiteral("Kestro Feedback");
    static inline const QString TUTORIAL_TIP_ID = QStringLiteral("editor_tutorial");

    explicit SettingsModal(MainController *controller);
    ~SettingsModal() override;

    MainController *main() const;

    void buildView() override;
    void close() override;
    void dispose() override;

    AccountField *usernameField() const { return _usernameTextArea.get(); }
    AccountField *emailField() const { return _emailTextArea.get(); }
    AccountField *passwordField() const { return _passwordTextArea.get(); }
    ActionButton *updateButton() const { return _updateButton.get(); }
    ActionButton *tutorialButton() const { return _tutorialButton.get(); }
    ActionButton *feedbackButton() const { return _feedbackButton.get(); }
    ActionButton *logoutButton() const { return _logoutButton.get(); }
    bool passwordTouched() const { return _passwordTouched; }
    bool isUpdating() const { return _updating; }

    // The "mailto:" address of the feedback e-mail.
    static QUrl feedbackURL();

private:
    std::shared_ptr<ActionButton> makeButton(const QString &label, quint32 fill, quint32 text, double y);
    std::shared_ptr<AccountField> makeField(const QString &hint, bool password, double y);
    void showFields();
    void hideFields();
    void onUpdate();
    void onUpdated(const Value &answer);
    void onTutorial();
    void onFeedback();
    void onLogout();

    std::shared_ptr<UIComponent> _inputBox;
    std::shared_ptr<AccountField> _usernameTextArea;
    std::shared_ptr<AccountField> _emailTextArea;
    std::shared_ptr<AccountField> _passwordTextArea;
    std::shared_ptr<ActionButton> _updateButton;
    std::shared_ptr<ActionButton> _tutorialButton;
    std::shared_ptr<ActionButton> _feedbackButton;
    std::shared_ptr<ActionButton> _logoutButton;
    std::vector<std::pair<std::weak_ptr<ActionButton>, EventDispatcher::Token>> _buttonTokens;
    EventDispatcher::Token _passwordFocusToken = 0;
    bool _passwordTouched = false;
    bool _updating = false;
    Clock::TimerId _showFields = 0;
};

} // namespace kestro
