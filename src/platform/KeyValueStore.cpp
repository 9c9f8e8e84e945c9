#include "platform/KeyValueStore.h"

#include "platform/FileKeyValueStore.h"
#include "platform/MainThread.h"
#include "platform/StoredValue.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>

namespace {

// One process-wide store: the one a test installed, else a default made on first use. Main thread.
struct StoreSlot
{
    KeyValueStore* installed = nullptr;
    QPointer<KeyValueStore> owned;
};

StoreSlot g_standard;
StoreSlot g_group;

void dropOwned(StoreSlot& slot)
{
    delete slot.owned.data();
    slot.owned = nullptr;
}

void dropDefaultsAtExit()
{
    dropOwned(g_standard);
    dropOwned(g_group);
}

KeyValueStore& storeIn(StoreSlot& slot, const std::function<KeyValueStore*()>& make)
{
    if (slot.installed)
        return *slot.installed;
    if (!slot.owned) {
        static const bool registered = [] {
            if (QCoreApplication::instance())
                qAddPostRoutine(dropDefaultsAtExit);
            return true;
        }();
        Q_UNUSED(registered);
        slot.owned = make();
    }
    return *slot.owned;
}

} // namespace

KeyValueStore::KeyValueStore(QObject* parent) : QObject(parent)
{
    // The center is the main thread's. A store made elsewhere (a test's writer standing in for
    // another process) keeps its changes to its own signal.
    if (!onMainThread())
        return;
    // Queued to this store's thread when a write happens elsewhere; dropped if the store dies.
    connect(this, &KeyValueStore::changed, this,
            [this](const QStringList& keys) { Q_EMIT center()->storeChanged(this, keys); });
}

KeyValueStore::~KeyValueStore() = default;

KeyValueStore& KeyValueStore::standard()
{
    assertReachedOnMainThread("KeyValueStore::standard");
    return storeIn(g_standard, [] { return FileKeyValueStore::createStandard(); });
}

KeyValueStore& KeyValueStore::group()
{
    assertReachedOnMainThread("KeyValueStore::group");
    return storeIn(g_group, [] { return FileKeyValueStore::createGroup(); });
}

void KeyValueStore::setStandard(KeyValueStore* store)
{
    assertReachedOnMainThread("KeyValueStore::setStandard");
    g_standard.installed = store;
    dropOwned(g_standard);
}

void KeyValueStore::setGroup(KeyValueStore* store)
{
    assertReachedOnMainThread("KeyValueStore::setGroup");
    g_group.installed = store;
    dropOwned(g_group);
}

KeyValueStoreCenter* KeyValueStore::center()
{
    assertReachedOnMainThread("KeyValueStore::center");
    static KeyValueStoreCenter* const instance = new KeyValueStoreCenter;
    return instance;
}
