/*
 * Watches the window through an event filter and its destroyed signal; a close that took effect, a
 * destroyed window and a window that was null from the start all end in windowGone().
 */
#include "WindowHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kestro {

WindowHandOff::WindowHandOff(QWidget *window, Quit quit) : _window(window), _quit(std::move(quit))
{
    if (!_quit)
        _quit = [] { QCoreApplication::quit(); };
    if (!_window) {
        windowGone();
        return;
    }
    _window->installEventFilter(this);
    connect(_window, &QObject::destroyed, this, [this] { windowGone(); });
}

WindowHandOff::~WindowHandOff()
{
    if (_window)
        _window->removeEventFilter(this);
}

void WindowHandOff::bringForward()
{
    if (!_window) {
        windowGone();
        return;
    }
    // Clears just the minimized bit, so a maximized window comes back maximized.
    if (_window->isMinimized())
        _window->setWindowState((_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    _window->show();
    _window->raise();
    _window->activateWindow();
}

bool WindowHandOff::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Close) {
        // The close may still be refused by the window itself: look once it has run.
        QTimer::singleShot(0, this, [this] {
            if (!_window || !_window->isVisible())
                windowGone();
        });
    }
    return QObject::eventFilter(watched, event);
}

void WindowHandOff::windowGone()
{
    // A closed window is often destroyed afterwards, and both report here; the flag lets the quit
    // function run once.
    if (_gone)
        return;
    _gone = true;
    _quit();
}

} // namespace kestro
