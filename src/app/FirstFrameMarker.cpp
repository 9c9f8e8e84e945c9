#include "app/FirstFrameMarker.h"

#include "app/FirstFrame.h"
#include "sidebar/SessionListView.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Writes a line to the measuring program. Once it has stopped reading, the write fails instead of
// ending the app with SIGPIPE.
void tellMeasuringProgram(int fd, const char* line, size_t length)
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const ssize_t written = ::write(fd, line, length);
    if (written < 0 && errno == EPIPE) {
        // The signal the failed write raised is taken here, while it is still blocked.
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

void FirstFrameMarker::installFromEnvironment()
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("DUNMERE_FIRST_FRAME_FD", &ok);
    QCoreApplication* app = QCoreApplication::instance();
    if (!ok || fd < 0 || !app)
        return;
    // Kept from the processes the app starts.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    FirstFrame::whenShown(app, [fd] { tellMeasuringProgram(fd, "frame\n", 6); });
    SessionListView::whenBaseChatsFirstShown([fd] {
        tellMeasuringProgram(fd, "chats\n", 6);
        ::close(fd);
    });
}
