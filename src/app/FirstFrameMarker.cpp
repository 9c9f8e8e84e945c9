#include "app/FirstFrameMarker.h"

#include "app/FirstFrame.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

void FirstFrameMarker::installFromEnvironment()
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("DUNMERE_FIRST_FRAME_FD", &ok);
    QCoreApplication* app = QCoreApplication::instance();
    if (!ok || fd < 0 || !app)
        return;
    // Kept from the processes the app starts.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    FirstFrame::whenShown(app, [fd] {
        [[maybe_unused]] const ssize_t written = ::write(fd, "frame\n", 6);
        ::close(fd);
    });
}
