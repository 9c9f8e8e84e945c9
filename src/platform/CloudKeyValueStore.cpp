/*
 * Hands out the installed store if there is one, otherwise a file-backed store made on first use
 * and owned here until a post routine or setShared deletes it.
 */
#include "platform/CloudKeyValueStore.h"

#include "platform/FileCloudKeyValueStore.h"
#include "platform/MainThread.h"
#include "platform/StoredValue.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Main thread.
CloudKeyValueStore* g_cloudStoreInstalled = nullptr;
QPointer<CloudKeyValueStore> g_owned;

void dropOwnedCloudStore()
{
    delete g_owned.data();
    g_owned = nullptr;
}

} // namespace

CloudKeyValueStore::~CloudKeyValueStore() = default;

CloudKeyValueStore& CloudKeyValueStore::shared()
{
    assertReachedOnMainThread("CloudKeyValueStore::shared");
    if (g_cloudStoreInstalled)
        return *g_cloudStoreInstalled;
    if (!g_owned) {
        // The static makes registration happen once, however often the store is dropped and
        // remade.
        static const bool registered = [] {
            if (QCoreApplication::instance())
                qAddPostRoutine(dropOwnedCloudStore);
            return true;
        }();
        Q_UNUSED(registered);
        g_owned = FileCloudKeyValueStore::createDefault();
    }
    return *g_owned;
}

void CloudKeyValueStore::setShared(CloudKeyValueStore* store)
{
    assertReachedOnMainThread("CloudKeyValueStore::setShared");
    g_cloudStoreInstalled = store;
    // Runs for a non-null store too, so references to the default store obtained earlier dangle.
    dropOwnedCloudStore();
}
