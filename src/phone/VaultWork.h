#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <utility>

class QThreadPool;

// Runs vault work off the GUI thread and hands its result back on the main thread to a context
// object that lives there, dropped when the context is gone by then. The vault's readers block on
// the disk and on waits for evicted notes (up to their budget), so they get a small pool of their
// own instead of taking the shared pool's few threads from everyone else. work gets copies of its
// inputs, never the context.
//
//     VaultWork::run<QList<Mission::Due>>(this, [vault, layout] { return VaultFeed::due(vault, layout); },
//                                         [this](QList<Mission::Due> rows) { show(rows); });
class VaultWork
{
public:
    static QThreadPool& pool();

    template <typename T>
    static void run(QObject* context, std::function<T()> work, std::function<void(T)> done)
    {
        QPointer<QObject> guard(context);
        start([guard, work = std::move(work), done = std::move(done)]() mutable {
            T result = work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

private:
    static void start(std::function<void()> job);
};
