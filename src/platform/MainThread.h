#pragma once

#include <QCoreApplication>
#include <QThread>

// Whether the caller is on the main thread: the application object's, or, before there is one,
// the thread that will make it (only main's own thread runs before it).
inline bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The process-wide services whose watchers and signals belong to the main thread are made there:
// worker code receives the values it needs from the main thread instead of reaching them. Checked
// in debug builds once the application object exists; before it, only main's own thread reaches
// them (the launch read-aheads read files, never a service).
inline void assertMadeOnMainThread(const char* what)
{
    Q_ASSERT_X(onMainThread(), what, "first reached off the main thread");
}

// The same check on every reach, for a service that tests install and drop again (the settings
// stores): whichever one is in place, no worker reaches it.
inline void assertReachedOnMainThread(const char* what)
{
    Q_ASSERT_X(onMainThread(), what, "reached off the main thread");
}
