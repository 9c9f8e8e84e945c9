// The floor of bench_startup: a bare Qt app that shows a main window of the app's size and says
// when its first frame is painted, the same way the app does (see FirstFrameMarker).
#include "FloorFirstPaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FloorFirstPaint marker(app);
    QMainWindow window;
    window.resize(1120, 760);
    window.show();
    return QApplication::exec();
}
