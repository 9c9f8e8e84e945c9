#include "platform/CloudKeyValueStore.h"

#include "platform/FileCloudKeyValueStore.h"
#include "platform/StoredValue.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace {

QMutex g_mutex;
CloudKeyValueStore* g_cloudStoreInstalled = nullptr;
QPointer<CloudKeyValueStore> g_owned;

void dropOwnedCloudStore()
{
    if (!g_owned)
        return;
    if (g_owned->thread() == QThread::currentThread())
        delete g_owned.data();
    else
        g_owned->deleteLater();
    g_owned = nullptr;
}

void dropDefaultAtExit()
{
    QMutexLocker lock(&g_mutex);
    dropOwnedCloudStore();
}

} // namespace

CloudKeyValueStore::~CloudKeyValueStore() = default;

CloudKeyValueStore& CloudKeyValueStore::shared()
{
    QMutexLocker lock(&g_mutex);
    if (g_cloudStoreInstalled)
        return *g_cloudStoreInstalled;
    if (!g_owned) {
        static const bool registered = [] {
            if (QCoreApplication::instance())
                qAddPostRoutine(dropDefaultAtExit);
            return true;
        }();
        Q_UNUSED(registered);
        auto* store = FileCloudKeyValueStore::createDefault();
        // Its watcher and signals belong on the main thread, whoever asked first.
        if (auto* app = QCoreApplication::instance(); app && store->thread() != app->thread())
            store->moveToThread(app->thread());
        g_owned = store;
    }
    return *g_owned;
}

void CloudKeyValueStore::setShared(CloudKeyValueStore* store)
{
    QMutexLocker lock(&g_mutex);
    g_cloudStoreInstalled = store;
    dropOwnedCloudStore();
}
