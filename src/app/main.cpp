#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dunmere"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}
