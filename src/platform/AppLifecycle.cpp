/*
 * Brings signals into the event loop through a pipe, because a signal handler may call only
 * async-signal-safe functions and so cannot emit a Qt signal. The pipe and the saved handlers are
 * global since a handler receives no object pointer. g_owner marks the one instance that may
 * restore and close them.
 */
#include "platform/AppLifecycle.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
AppLifecycle* g_owner = nullptr;
struct sigaction g_previousTerm = {};
struct sigaction g_previousInt = {};

void onSignal(int signal)
{
    // write may change errno under the code that was interrupted.
    const int savedErrno = errno;
    const char byte = char(signal);
    // Non-blocking: when the pipe is full, a request is already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {}

AppLifecycle::~AppLifecycle()
{
    // An instance that never installed the handlers must leave the owner's alone.
    if (g_owner != this)
        return;
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    // The handlers are back by now, so no new signal writes to the pipe, and the notifier must go
    // before its descriptor closes.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_owner = nullptr;
}

bool AppLifecycle::installSignalHandlers()
{
    if (g_owner == this)
        return true;
    if (g_owner)
        return false;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &g_previousTerm) != 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    if (::sigaction(SIGINT, &action, &g_previousInt) != 0) {
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    // Set only after both handlers are in place, so a failed attempt can be repeated.
    g_owner = this;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AppLifecycle::drain);
    return true;
}

void AppLifecycle::drain()
{
    // The pipe is emptied before the first emit, since a receiver may destroy this object and
    // close it.
    QList<int> received;
    char bytes[16];
    ssize_t count;
    while ((count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            received.append(int(bytes[i]));
    }
    // A receiver may end the app, and this object with it.
    const QPointer<AppLifecycle> guard(this);
    for (int signal : received) {
        Q_EMIT terminateRequested(signal);
        if (!guard)
            return;
    }
}
