#include "WindowHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kestro {

WindowHandOff::WindowHandOff(QWidget *window, Quit quit) : m_window(window), m_quit(std::move(quit))
{
    if (!m_quit)
        m_quit = [] { QCoreApplication::quit(); };
    if (!m_window) {
        windowGone();
        return;
    }
    m_window->installEventFilter(this);
    connect(m_window, &QObject::destroyed, this, [this] { windowGone(); });
}

WindowHandOff::~WindowHandOff()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowHandOff::bringForward()
{
    if (!m_window) {
        windowGone();
        return;
    }
    if (m_window->isMinimized())
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool WindowHandOff::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The close may still be refused by the window itself: look once it has run.
        QTimer::singleShot(0, this, [this] {
            if (!m_window || !m_window->isVisible())
                windowGone();
        });
    }
    return QObject::eventFilter(watched, event);
}

void WindowHandOff::windowGone()
{
    if (m_gone)
        return;
    m_gone = true;
    m_quit();
}

} // namespace kestro
