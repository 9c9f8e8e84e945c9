#include "core/CloudPrefs.h"

#include "platform/CloudKeyValueStore.h"
#include "platform/KeyValueStore.h"
#include "platform/MainThread.h"
#include "platform/StoredValue.h"

#include <QPointer>

#include <optional>

namespace CloudPrefs {

namespace {

void pullNow(const QStringList& keys);

// The mirror's connections; it lives on the main thread for the life of the process (or until a
// test resets it).
class Mirror : public QObject
{
public:
    Mirror()
    {
        connect(&CloudKeyValueStore::shared(), &CloudKeyValueStore::externallyChanged, this,
                [this](const QStringList& keys) { externalChange(keys); });
        connect(KeyValueStore::center(), &KeyValueStoreCenter::storeChanged, this, [this] { localChange(); });
    }

    void pull(const QStringList& keys)
    {
        // A pull writes the defaults, whose change notice asks for a push of every key. Pushing in
        // the middle of a pull would send the old local value of a key not yet pulled up over the
        // newer synced one, so that push waits until the pull is done.
        ++m_pulling;
        pullNow(keys);
        --m_pulling;
        if (m_pulling == 0 && m_pushWaiting) {
            m_pushWaiting = false;
            pushToCloud(syncedKeyList());
        }
    }

private:
    void externalChange(const QStringList& keys)
    {
        // No list means the store could not say which keys changed: look at all of them.
        const QStringList named = keys.isEmpty() ? syncedKeyList() : keys;
        QStringList synced;
        for (const QString& key : named) {
            if (syncedKeys().contains(key))
                synced.append(key);
        }
        pull(synced);
    }

    void localChange()
    {
        if (m_pulling > 0) {
            m_pushWaiting = true;
            return;
        }
        pushToCloud(syncedKeyList());
    }

    int m_pulling = 0;
    bool m_pushWaiting = false;
};

QPointer<Mirror> g_mirror;
bool g_started = false;

// Property-list equality as the stores' original platform gives it: numbers (Booleans included)
// compare by value, whatever their type; everything else by kind and content.
bool plistEqual(const QVariant& a, const QVariant& b)
{
    using StoredValue::Kind;
    const auto ka = StoredValue::kindOf(a), kb = StoredValue::kindOf(b);
    if (!ka || !kb)
        return false;
    auto isNumber = [](Kind k) { return k == Kind::boolean || k == Kind::integer || k == Kind::number; };
    if (isNumber(*ka) && isNumber(*kb)) {
        auto asInteger = [](const QVariant& v, Kind k) -> std::optional<qint64> {
            if (k == Kind::boolean)
                return v.toBool() ? 1 : 0;
            if (k == Kind::integer)
                return v.toLongLong();
            return std::nullopt;
        };
        const auto ia = asInteger(a, *ka), ib = asInteger(b, *kb);
        if (ia && ib)
            return *ia == *ib;
        auto asDouble = [&](const QVariant& v, Kind k) {
            return k == Kind::number ? v.toDouble() : static_cast<double>(*asInteger(v, k));
        };
        return asDouble(a, *ka) == asDouble(b, *kb);
    }
    if (*ka != *kb)
        return false;
    if (*ka == Kind::array) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!plistEqual(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    if (*ka == Kind::dictionary) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            const auto other = mb.constFind(it.key());
            if (other == mb.cend() || !plistEqual(it.value(), other.value()))
                return false;
        }
        return true;
    }
    return StoredValue::identical(a, b);
}

void pullNow(const QStringList& keys)
{
    CloudKeyValueStore& cloud = CloudKeyValueStore::shared();
    KeyValueStore& defaults = KeyValueStore::standard();
    QStringList changed;
    for (const QString& key : keys) {
        const QVariant remote = cloud.value(key);
        // A value missing in the synced store never removes anything here.
        if (!remote.isValid())
            continue;
        const QVariant local = defaults.value(key);
        if (local.isValid() && plistEqual(remote, local))
            continue;
        defaults.setValue(key, remote);
        changed.append(key);
    }
    if (!changed.isEmpty())
        Q_EMIT notifier()->changed(changed);
}

} // namespace

const QStringList& syncedKeyList()
{
    static const QStringList keys{
        QStringLiteral("missionBarTiles"), QStringLiteral("missionBarHidden"),
        QStringLiteral("missionBarSide"),  QStringLiteral("agentRowOrder"),
        QStringLiteral("unpinnedShells"),  QStringLiteral("defaultAutoMode"),
        QStringLiteral("themeMode"),       QStringLiteral("links.browser.v2"),
        QStringLiteral("voiceBases"),      QStringLiteral("homeBases"),
    };
    return keys;
}

const QSet<QString>& syncedKeys()
{
    static const QSet<QString> keys(syncedKeyList().cbegin(), syncedKeyList().cend());
    return keys;
}

void start()
{
    if (g_started)
        return;
    g_started = true;
    assertMadeOnMainThread("CloudPrefs::start");
    g_mirror = new Mirror;
    CloudKeyValueStore::shared().synchronize();
    g_mirror->pull(syncedKeyList());
    pushToCloud(syncedKeyList());
}

bool isStarted()
{
    return g_started;
}

void applicationDidBecomeActive()
{
    if (!g_mirror)
        return;
    CloudKeyValueStore::shared().synchronize();
    g_mirror->pull(syncedKeyList());
}

QVariant value(const QString& key)
{
    const QVariant remote = CloudKeyValueStore::shared().value(key);
    if (remote.isValid())
        return remote;
    return KeyValueStore::standard().value(key);
}

void set(const QVariant& value, const QString& key)
{
    KeyValueStore::standard().setValue(key, value);
    pushValue(value, key);
}

bool boolean(const QString& key, bool defaultValue)
{
    const QVariant v = value(key);
    if (!v.isValid())
        return defaultValue;
    switch (StoredValue::kindOf(v).value_or(StoredValue::Kind::text)) {
    case StoredValue::Kind::boolean:
        return v.toBool();
    case StoredValue::Kind::integer:
        return v.toLongLong() != 0;
    case StoredValue::Kind::number:
        return v.toDouble() != 0.0;
    default:
        return false;
    }
}

void pullFromCloud(const QStringList& keys)
{
    if (g_mirror)
        g_mirror->pull(keys);
    else
        pullNow(keys);
}

void pushToCloud(const QStringList& keys)
{
    CloudKeyValueStore& cloud = CloudKeyValueStore::shared();
    KeyValueStore& defaults = KeyValueStore::standard();
    for (const QString& key : keys) {
        const QVariant local = defaults.value(key);
        // A value missing here never removes anything in the synced store.
        if (!local.isValid())
            continue;
        const QVariant remote = cloud.value(key);
        if (remote.isValid() && plistEqual(local, remote))
            continue;
        pushValue(local, key);
    }
}

void pushValue(const QVariant& value, const QString& key)
{
    if (!syncedKeys().contains(key))
        return;
    CloudKeyValueStore& cloud = CloudKeyValueStore::shared();
    if (!value.isValid()) {
        cloud.remove(key);
        return;
    }
    const auto normalized = StoredValue::normalized(value);
    if (!normalized)
        return;
    switch (*StoredValue::kindOf(*normalized)) {
    case StoredValue::Kind::text:
    case StoredValue::Kind::bytes:
    case StoredValue::Kind::boolean:
    case StoredValue::Kind::number:
    case StoredValue::Kind::integer:
        cloud.setValue(key, *normalized);
        return;
    case StoredValue::Kind::array: {
        const QVariantList items = normalized->toList();
        for (const QVariant& item : items) {
            if (StoredValue::kindOf(item) != StoredValue::Kind::text)
                return;
        }
        cloud.setValue(key, *normalized);
        return;
    }
    case StoredValue::Kind::dictionary:
        return;
    }
}

CloudPrefsNotifier* notifier()
{
    static CloudPrefsNotifier* const instance = [] {
        assertMadeOnMainThread("CloudPrefs::notifier");
        return new CloudPrefsNotifier;
    }();
    return instance;
}

void resetForTesting()
{
    delete g_mirror.data();
    g_mirror = nullptr;
    g_started = false;
}

} // namespace CloudPrefs
