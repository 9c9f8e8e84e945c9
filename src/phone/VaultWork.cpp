#include "phone/VaultWork.h"

#include <QThreadPool>

QThreadPool& VaultWork::pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // A feed, a search and an agent's tool may wait at once; more gain nothing on one disk.
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

void VaultWork::start(std::function<void()> job)
{
    pool().start(std::move(job));
}
