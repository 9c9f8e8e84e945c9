// Makes the application object twice in one process, uses the shared services the app uses the way
// the app does, and ends it each time. Prints each service's end as it happens, so that AppEndTest
// can tell that every one ended, in order, while the application object still stood; then returns
// from main as any program does (a leak-checked build checks the process's end as well).
#include "app/MacNotifications.h"
#include "platform/Badge.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceManager.h"
#include "platform/UrlOpener.h"
#include "session/PermissionNotifier.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Outlives both application objects: it hears every end.
    QObject listener;
    for (int round = 1; round <= 2; ++round) {
        QApplication app(argc, argv);
        const auto watch = [&listener, round](QObject& service, const QString& name) {
            QObject::connect(&service, &QObject::destroyed, &listener, [round, name] {
                const bool withApp = QCoreApplication::instance() != nullptr;
                say(QStringLiteral("%1 %2 ended %3")
                        .arg(round)
                        .arg(name,
                             withApp ? QStringLiteral("with the app") : QStringLiteral("after the app")));
            });
        };
        // As main() and the app object use them: the look first, then the notifications, the
        // badge of waiting asks, links and files opened, the user service of a home base.
        ThemeWatcher::shared().styleApplication();
        watch(ThemeWatcher::shared(), QStringLiteral("theme watcher"));
        watch(MacNotifications::shared(), QStringLiteral("permission notifications"));
        watch(NotificationCenter::shared(), QStringLiteral("notification centre"));
        Badge::shared().setCount(1);
        watch(Badge::shared(), QStringLiteral("badge"));
        watch(UrlOpener::shared(), QStringLiteral("url opener"));
        [[maybe_unused]] const bool installed = ServiceManager::shared().isInstalled();
        watch(ServiceManager::shared(), QStringLiteral("service manager"));
        QCoreApplication::processEvents();
        say(QStringLiteral("%1 app ends").arg(round));
    }
    // Nothing asks for permission notifications once their owner is gone.
    say(PermissionNotifier::shared() ? QStringLiteral("a notifier remains")
                                     : QStringLiteral("no notifier remains"));
    say(QStringLiteral("process ends"));
    return 0;
}
