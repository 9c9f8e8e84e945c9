/*
 * Keeps windows by id through guarded pointers, so one that deleted itself reads as null and the
 * next open() calls the factory again.
 */
#include "platform/WindowRegistry.h"

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry()
{
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
}

QWidget* WindowRegistry::open(const QString& id, const Factory& factory)
{
    QWidget* window = m_windows.value(id);
    if (!window) {
        window = factory ? factory() : nullptr;
        if (!window)
            return nullptr;
        m_windows.insert(id, window);
    }
    // show() would leave a minimized window minimized. Clearing only that flag lets a maximized
    // window come back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* WindowRegistry::window(const QString& id) const
{
    return m_windows.value(id);
}

bool WindowRegistry::isVisible(const QString& id) const
{
    const QWidget* w = window(id);
    return w && w->isVisible();
}
