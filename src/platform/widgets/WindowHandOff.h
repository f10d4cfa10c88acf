#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace kestro {

// Keeps the app's one window in front of the user across later starts. Each
// hand-off restores, shows, raises and activates it. Once the window is closed
// or destroyed the process ends, even when some other top-level window (a
// message box without a parent) would keep it alive: a running instance
// without its window would take every later start's hand-off and show nothing.
class WindowHandOff : public QObject {
    Q_OBJECT
public:
    using Quit = std::function<void()>;

    // quit ends the process (QCoreApplication::quit unless given).
    explicit WindowHandOff(QWidget *window, Quit quit = {});
    ~WindowHandOff() override;

    // A later start handed over.
    void bringForward();

    QWidget *window() const { return _window.data(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowGone();

    QPointer<QWidget> _window;
    Quit _quit;
    bool _gone = false;
};

} // namespace kestro
