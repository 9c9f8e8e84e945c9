#include "app/MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Dunmere"));
    resize(1120, 760);
    setMinimumSize(760, 480);
}
