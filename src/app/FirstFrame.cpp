#include "app/FirstFrame.h"

#include "platform/PendingWork.h"
#include "ui/WatchedObject.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

struct FirstFrameState
{
    std::mutex lock;
    std::condition_variable changed;
    bool watching = false;
    bool shown = false;
    PendingWork pending; // main thread only
};

FirstFrameState& firstFrameState()
{
    // Kept for the whole process: a worker may still ask after the application object is gone.
    static auto* const s = new FirstFrameState;
    return *s;
}

// With the frame on screen, the work waiting for it runs; when the app quits first, workers are
// let go and the work is dropped.
void markFirstFrameShown(bool runPending)
{
    FirstFrameState& s = firstFrameState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.shown)
            return;
        s.shown = true;
    }
    s.changed.notify_all();
    const PendingWork due = s.pending.take();
    if (runPending)
        due.run();
}

class FirstPaintWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && isWidget(watched)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Runs once the paint pass this event belongs to has been flushed to the window.
            QTimer::singleShot(0, this, [this] {
                markFirstFrameShown(true);
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

void FirstFrame::watch()
{
    QCoreApplication* app = QCoreApplication::instance();
    FirstFrameState& s = firstFrameState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!app || s.watching)
            return;
        s.watching = true;
    }
    app->installEventFilter(new FirstPaintWatcher(app));
    // A worker waiting for the frame must not hold up the app's end.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { markFirstFrameShown(false); });
}

bool FirstFrame::isShown()
{
    FirstFrameState& s = firstFrameState();
    std::lock_guard<std::mutex> guard(s.lock);
    return !s.watching || s.shown;
}

void FirstFrame::whenShown(QObject* context, std::function<void()> work)
{
    if (isShown()) {
        work();
        return;
    }
    firstFrameState().pending.add(context, std::move(work));
}

void FirstFrame::waitFor()
{
    // The frame is painted on the main thread: waiting there would wait for ever.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return;
    FirstFrameState& s = firstFrameState();
    std::unique_lock<std::mutex> guard(s.lock);
    s.changed.wait(guard, [&s] { return !s.watching || s.shown; });
}
