#include "platform/AppLifetime.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <vector>

namespace {

struct Ends
{
    std::mutex lock;
    std::vector<std::function<void()>> work;
    std::vector<std::function<void()>> services;
    bool routineAdded = false;
};

// Never destroyed: it is read while the process ends.
Ends& ends()
{
    static Ends* const instance = new Ends;
    return *instance;
}

std::atomic<bool> g_ended{false};
// Wakes the threads that wait in waitUnlessEnded as the end begins.
std::mutex g_waitLock;
std::condition_variable g_waitWake;

void setEnded(bool ended)
{
    {
        std::lock_guard<std::mutex> guard(g_waitLock);
        g_ended = ended;
    }
    g_waitWake.notify_all();
}

// Takes the newest end of the earliest stage that has one; false when none is left.
bool takeNext(std::function<void()>& next)
{
    Ends& e = ends();
    std::lock_guard<std::mutex> guard(e.lock);
    for (std::vector<std::function<void()>>* stage : {&e.work, &e.services}) {
        if (!stage->empty()) {
            next = std::move(stage->back());
            stage->pop_back();
            return true;
        }
    }
    return false;
}

void endAll()
{
    {
        // What is made from here on belongs to the next application object, if one comes.
        Ends& e = ends();
        std::lock_guard<std::mutex> guard(e.lock);
        e.routineAdded = false;
    }
    // Reads that can take long see it and give up, so the waits below stay short.
    setEnded(true);
    // Work handed to the shared pool (decoding, reading) may use any service: it finishes first.
    QThreadPool::globalInstance()->waitForDone();
    std::function<void()> next;
    while (takeNext(next)) {
        next();
        next = nullptr;
    }
}

// A later application object (a test that makes a second one) owns its services as the first did.
void beginAgain()
{
    setEnded(false);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(beginAgain)

namespace AppLifetime {

void atEnd(std::function<void()> end, Stage stage)
{
    Ends& e = ends();
    bool addRoutine = false;
    {
        std::lock_guard<std::mutex> guard(e.lock);
        (stage == Stage::work ? e.work : e.services).push_back(std::move(end));
        addRoutine = !e.routineAdded;
        e.routineAdded = true;
    }
    // The application object runs its post routines first thing as it goes, while the event
    // loop's objects, the display connection and the thread pools are all still there.
    if (addRoutine)
        qAddPostRoutine(&endAll);
}

bool ended()
{
    return g_ended;
}

bool waitUnlessEnded(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> guard(g_waitLock);
    return !g_waitWake.wait_for(guard, duration, [] { return g_ended.load(); });
}

} // namespace AppLifetime
