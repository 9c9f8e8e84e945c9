#include "widget/TarnvalesWidgetBundle.h"
#include "widget/WidgetHost.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnvalesWidgetMac"));
    QApplication::setDesktopFileName(QStringLiteral("tarnvales-widget"));
    // Widgets stay when their gallery or editor closes.
    QApplication::setQuitOnLastWindowClosed(false);

    const TarnvalesWidgetBundle bundle;
    const WidgetRegistry registry = TarnvalesWidgetBundle::body();
    WidgetHost host(registry);
    // One host per user: a second start leaves the running one in charge.
    if (!host.start())
        return 0;
    QObject::connect(&host, &WidgetHost::idle, &app, &QApplication::quit);
    return QApplication::exec();
}
