#include "platform/KeyValueStore.h"

#include "platform/FileKeyValueStore.h"
#include "platform/StoredValue.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <functional>

namespace {

// One process-wide store: the one a test installed, else a default made on first use.
struct StoreSlot
{
    KeyValueStore* installed = nullptr;
    QPointer<KeyValueStore> owned;
};

QMutex g_slotsMutex;
StoreSlot g_standard;
StoreSlot g_group;

// Objects made on whichever thread asks first still belong to the main thread, where their
// file watchers and signals are meant to live.
void adoptIntoMainThread(QObject* object)
{
    if (auto* app = QCoreApplication::instance(); app && object->thread() != app->thread())
        object->moveToThread(app->thread());
}

void dropOwned(StoreSlot& slot)
{
    if (!slot.owned)
        return;
    if (slot.owned->thread() == QThread::currentThread())
        delete slot.owned.data();
    else
        slot.owned->deleteLater();
    slot.owned = nullptr;
}

void dropDefaultsAtExit()
{
    QMutexLocker lock(&g_slotsMutex);
    dropOwned(g_standard);
    dropOwned(g_group);
}

KeyValueStore& storeIn(StoreSlot& slot, const std::function<KeyValueStore*()>& make)
{
    QMutexLocker lock(&g_slotsMutex);
    if (slot.installed)
        return *slot.installed;
    if (!slot.owned) {
        static const bool registered = [] {
            if (QCoreApplication::instance())
                qAddPostRoutine(dropDefaultsAtExit);
            return true;
        }();
        Q_UNUSED(registered);
        KeyValueStore* store = make();
        adoptIntoMainThread(store);
        slot.owned = store;
    }
    return *slot.owned;
}

void install(StoreSlot& slot, KeyValueStore* store)
{
    QMutexLocker lock(&g_slotsMutex);
    slot.installed = store;
    dropOwned(slot);
}

} // namespace

KeyValueStore::KeyValueStore(QObject* parent) : QObject(parent)
{
    // Queued to this store's thread when a write happens elsewhere; dropped if the store dies.
    connect(this, &KeyValueStore::changed, this,
            [this](const QStringList& keys) { Q_EMIT center()->storeChanged(this, keys); });
}

KeyValueStore::~KeyValueStore() = default;

KeyValueStore& KeyValueStore::standard()
{
    return storeIn(g_standard, [] { return FileKeyValueStore::createStandard(); });
}

KeyValueStore& KeyValueStore::group()
{
    return storeIn(g_group, [] { return FileKeyValueStore::createGroup(); });
}

void KeyValueStore::setStandard(KeyValueStore* store)
{
    install(g_standard, store);
}

void KeyValueStore::setGroup(KeyValueStore* store)
{
    install(g_group, store);
}

KeyValueStoreCenter* KeyValueStore::center()
{
    static KeyValueStoreCenter* const instance = [] {
        auto* c = new KeyValueStoreCenter;
        adoptIntoMainThread(c);
        return c;
    }();
    return instance;
}
