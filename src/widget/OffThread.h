#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

// Runs work on the thread pool and hands its result to done on context's thread, only while
// context lives. For the reads that may wait on a disk or on the secret store's daemon. A watcher
// owned by context carries the result back, so a context gone meanwhile simply drops it.
template <typename T>
void runOffThread(QObject* context, std::function<T()> work, std::function<void(const T&)> done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}
