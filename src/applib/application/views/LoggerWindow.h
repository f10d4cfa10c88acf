#pragma once

#include "applib/common/IDisposable.h"
#include "platform/EventDispatcher.h"
#include "platform/display/Sprite.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class NativeTextInput;
class TextField;
class LogEvent;

// The debug overlay's log panel, drawn on the display list: a title bar
// "Logger" with its close box, a row of controls (minimum level, level and
// date prefixes, Clear, Close) and the lines in a native multi-line text area.
// Everything it shows comes from the logger.
class LoggerWindow : public Sprite, public IDisposable {
public:
    struct LevelChoice {
        QString label;
        int level;
    };
    static const std::vector<LevelChoice> &levels();

    static constexpr double HEIGHT = 250;
    static constexpr double TITLE_HEIGHT = 40;
    static constexpr double ROW_HEIGHT = 44;

    LoggerWindow();
    ~LoggerWindow() override;

    // Builds the controls and starts listening to the logger (what the
    // toolkit's creation notice does); runs once, on first being added.
    void createChildren();
    bool isCreated() const { return _created; }

    void setPanelWidth(double width);
    double panelWidth() const { return _width; }

    void refreshLogs();
    void log(const QString &text);
    void copyToClipboard();
    void onLogReceived(const LogEvent &event);

    // The controls' actions.
    void chooseLevel(int index);
    int chosenLevelIndex() const { return _levelIndex; }
    void setLogLevelChecked(bool checked);
    void setLogDateChecked(bool checked);
    bool logLevelChecked() const { return _chkLogLevel; }
    bool logDateChecked() const { return _chkLogDate; }
    void clear();
    // The Close button: off the pop-up layer for good.
    void close();
    // The title bar's close box: hidden until the next toggle.
    void hideWindow();
    // The two-finger tap: flips visibility while on screen.
    void toggle();

    const QString &logText() const { return _text; }

    // The native text area over the log, or null before creation.
    const std::shared_ptr<NativeTextInput> &textArea() const { return _logText; }

    // Maps the text area's rectangle in global units to host pixels; the entry
    // object installs the host's mapping.
    static void setViewPortMapper(std::function<QRect(const QRectF &)> mapper);

    void dispose() override;

private:
    void setText(const QString &text);
    void layoutControls();
    void placeTextArea();
    std::shared_ptr<Sprite> makeButton(const QString &name, const QString &label, double width,
                                       std::function<void()> action);
    void toggleLevelList();
    static double comboWidth();
    static double checkWidth(const QString &caption);

    double _width = 750;
    bool _created = false;
    int _levelIndex = 2;
    bool _chkLogLevel = false;
    bool _chkLogDate = false;
    QString _text;
    EventDispatcher::Token _logToken = 0;
    EventDispatcher::Token _addedToken = 0;
    std::shared_ptr<NativeTextInput> _logText;
    std::shared_ptr<Sprite> hBoxButtons;
    std::shared_ptr<Sprite> _levelList;
    std::shared_ptr<TextField> _comboLabel;
    std::shared_ptr<TextField> _levelCheckLabel;
    std::shared_ptr<TextField> _dateCheckLabel;
    std::shared_ptr<TextField> _title;
};

} // namespace kestro
