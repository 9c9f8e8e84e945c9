#include "ui/ButtonKeys.h"

#include "ui/WatchedObject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

ButtonKeys*& installedButtonKeys()
{
    static ButtonKeys* keys = nullptr;
    return keys;
}

} // namespace

ButtonKeys::ButtonKeys() : QObject(QCoreApplication::instance()) {}

void ButtonKeys::install()
{
    if (installedButtonKeys() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    installedButtonKeys() = new ButtonKeys;
    QCoreApplication::instance()->installEventFilter(installedButtonKeys());
}

bool ButtonKeys::presses(const QWidget* target, const QKeyEvent* key)
{
    const int code = key->key();
    if (code != Qt::Key_Return && code != Qt::Key_Enter)
        return false;
    // The keypad's Enter carries the keypad flag; any other modifier means another command.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    const auto* button = qobject_cast<const QAbstractButton*>(target);
    return button && button->isEnabled() && button->hasFocus();
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isWidget(watched))
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    if (!presses(widget, key))
        return QObject::eventFilter(watched, event);
    if (auto* tool = qobject_cast<QToolButton*>(widget);
        tool && tool->menu() && tool->popupMode() != QToolButton::DelayedPopup) {
        tool->showMenu();
        return true;
    }
    if (auto* push = qobject_cast<QPushButton*>(widget); push && push->menu()) {
        push->showMenu();
        return true;
    }
    static_cast<QAbstractButton*>(widget)->click();
    return true;
}
