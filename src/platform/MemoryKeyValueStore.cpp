#include "platform/MemoryKeyValueStore.h"

#include "platform/StoredValue.h"

MemoryKeyValueStore::MemoryKeyValueStore(QObject* parent) : KeyValueStore(parent) {}

MemoryKeyValueStore::MemoryKeyValueStore(const QVariantMap& values, QObject* parent) : KeyValueStore(parent)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (auto stored = StoredValue::normalized(it.value()))
            m_values.insert(it.key(), *stored);
    }
}

QVariant MemoryKeyValueStore::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

void MemoryKeyValueStore::setValue(const QString& key, const QVariant& value)
{
    const auto stored = StoredValue::storable(key, value);
    if (!stored)
        return;
    bool didChange;
    {
        QMutexLocker lock(&m_mutex);
        didChange = StoredValue::put(m_values, key, *stored);
    }
    if (didChange)
        Q_EMIT changed({key});
}

void MemoryKeyValueStore::remove(const QString& key)
{
    setValue(key, QVariant());
}

QStringList MemoryKeyValueStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

void MemoryKeyValueStore::simulateExternalChange(const QVariantMap& newValues)
{
    QStringList changedKeys;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = newValues.cbegin(); it != newValues.cend(); ++it) {
            const auto stored = StoredValue::storable(it.key(), it.value());
            if (stored && StoredValue::put(m_values, it.key(), *stored))
                changedKeys.append(it.key());
        }
    }
    if (!changedKeys.isEmpty())
        Q_EMIT changed(changedKeys);
}
