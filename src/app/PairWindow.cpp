#include "app/PairWindow.h"

#include "app/PairView.h"
#include "app/PairViewModel.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QWidget* makePairWindow(HomeBaseStatus& status, const QWidget* asker)
{
    auto* view = new PairView(new PairViewModel(status));
    view->setWindowTitle(QStringLiteral("Pair a phone"));
    view->setObjectName(QStringLiteral("pair"));
    view->setAttribute(Qt::WA_DeleteOnClose);
    // Beside what the user was looking at, not wherever the desktop first puts a new window; kept
    // on the asker's screen.
    if (asker) {
        // Measured as it will show: showing reads the link afresh, which picks what the window holds.
        view->model()->reload();
        view->adjustSize();
        QRect frame(QPoint(), view->size());
        frame.moveCenter(asker->frameGeometry().center());
        if (const QScreen* screen = asker->screen()) {
            const QRect area = screen->availableGeometry();
            frame.moveLeft(
                std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
            frame.moveTop(
                std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
        }
        view->move(frame.topLeft());
    }
    return view;
}
