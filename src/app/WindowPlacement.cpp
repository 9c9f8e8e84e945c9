#include "app/WindowPlacement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void centreOver(QWidget* window, const QWidget* asker)
{
    if (!window || !asker)
        return;
    window->adjustSize();
    QRect frame(QPoint(), window->size());
    frame.moveCenter(asker->frameGeometry().center());
    if (const QScreen* screen = asker->screen()) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(
            std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(
            std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    }
    window->move(frame.topLeft());
}
