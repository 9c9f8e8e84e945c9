#include "platform/OffThread.h"

#include "platform/BackgroundPool.h"

#include <QThreadPool>

namespace OffThread {

QThreadPool& shared()
{
    // Waited for as the application object goes (AppLifetime).
    return *QThreadPool::globalInstance();
}

QThreadPool& vault()
{
    // A feed, a search and an agent's tool may wait at once; more gain nothing on one disk.
    static BackgroundPool pool(4, 30'000);
    return pool.get();
}

QThreadPool& secrets()
{
    // The daemon answers one caller at a time anyway; a second thread keeps a stalled read from
    // holding up the next.
    static BackgroundPool pool(2, 30'000);
    return pool.get();
}

QThreadPool& history()
{
    static BackgroundPool pool(2, 30'000);
    return pool.get();
}

QThreadPool& files()
{
    // Each file's writes keep their order through their own queue; two threads let a slow disk
    // write of one file not hold up another's.
    static BackgroundPool pool(2, 30'000);
    return pool.get();
}

QThreadPool& spare()
{
    static BackgroundPool pool(1, 30'000, nullptr, QThread::IdlePriority);
    return pool.get();
}

} // namespace OffThread
