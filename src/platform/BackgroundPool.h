#pragma once

#include <QPointer>
#include <QThread>

#include <mutex>

class QObject;
class QThreadPool;

// A thread pool of its own for one kind of background work, made on first use. It belongs to the
// application object (or to the owner given), so work still running when the application goes
// finishes while everything it may touch is alive: a pool left to the end of the process would run
// on into the teardown of the file writers and paths its work uses.
class BackgroundPool
{
public:
    // priority: the threads' own, given to each pool made (InheritPriority: the maker's).
    BackgroundPool(int maxThreads, int expiryMs, QObject* owner = nullptr,
                   QThread::Priority priority = QThread::InheritPriority);
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    // Safe from any thread; first used on the owner's thread, or the pool has no owner.
    QThreadPool& get();

private:
    std::mutex m_lock;
    QPointer<QThreadPool> m_pool;
    QPointer<QObject> m_owner;
    bool m_ownerGiven = false;
    int m_maxThreads = 1;
    int m_expiryMs = 30'000;
    QThread::Priority m_priority = QThread::InheritPriority;
};
