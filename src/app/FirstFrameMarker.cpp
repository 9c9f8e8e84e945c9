#include "app/FirstFrameMarker.h"

#include "ui/WatchedObject.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

FirstFrameMarker::FirstFrameMarker(int fd, QObject* parent) : QObject(parent), m_fd(fd) {}

void FirstFrameMarker::installFromEnvironment()
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("DUNMERE_FIRST_FRAME_FD", &ok);
    QCoreApplication* app = QCoreApplication::instance();
    if (!ok || fd < 0 || !app)
        return;
    // Kept from the processes the app starts.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    app->installEventFilter(new FirstFrameMarker(fd, app));
}

bool FirstFrameMarker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && isWidget(watched)) {
        QCoreApplication::instance()->removeEventFilter(this);
        // Runs once the paint pass this event belongs to has been flushed to the window.
        QTimer::singleShot(0, this, [this] {
            [[maybe_unused]] const ssize_t written = ::write(m_fd, "frame\n", 6);
            ::close(m_fd);
            deleteLater();
        });
    }
    return false;
}
