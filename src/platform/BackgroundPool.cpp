#include "platform/BackgroundPool.h"

#include "platform/AppLifetime.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

BackgroundPool::BackgroundPool(int maxThreads, int expiryMs, QObject* owner, QThread::Priority priority)
    : m_owner(owner), m_ownerGiven(owner != nullptr), m_maxThreads(maxThreads), m_expiryMs(expiryMs),
      m_priority(priority)
{}

QThreadPool& BackgroundPool::get()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pool) {
        // A QThreadPool waits for its work as it is destroyed, so its owner's end waits too. Made
        // again if that owner went (a later application object).
        QObject* owner = m_ownerGiven ? m_owner.data() : QCoreApplication::instance();
        // Only an object of this thread can take children from here; made elsewhere, the pool is
        // left to the end of the process.
        if (owner && owner->thread() != QThread::currentThread())
            owner = nullptr;
        m_pool = new QThreadPool(owner);
        m_pool->setMaxThreadCount(m_maxThreads);
        m_pool->setExpiryTimeout(m_expiryMs);
        if (m_priority != QThread::InheritPriority)
            m_pool->setThreadPriority(m_priority);
        // Its work finishes before any service it may use ends.
        AppLifetime::atEnd(
            [pool = QPointer<QThreadPool>(m_pool)] {
                if (pool)
                    pool->waitForDone();
            },
            AppLifetime::Stage::work);
    }
    return *m_pool;
}
