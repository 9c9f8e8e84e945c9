#pragma once

#include <QCoreApplication>
#include <QThread>

// The process-wide services whose watchers and signals belong to the main thread are made there:
// worker code receives the values it needs from the main thread instead of reaching them. Checked
// in debug builds once the application object exists; before it, only main's own thread reaches
// them (the launch read-aheads read files, never a service).
inline void assertMadeOnMainThread(const char* what)
{
    const QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(!app || QThread::currentThread() == app->thread(), what, "first reached off the main thread");
}
