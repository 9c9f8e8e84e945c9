#include "phone/VaultWork.h"

#include "core/BackgroundPool.h"

#include <QThreadPool>

QThreadPool& VaultWork::pool()
{
    // A feed, a search and an agent's tool may wait at once; more gain nothing on one disk.
    static BackgroundPool pool(4, 30'000);
    return pool.get();
}

void VaultWork::start(std::function<void()> job)
{
    pool().start(std::move(job));
}
