#include "platform/MemoryCloudKeyValueStore.h"

#include "platform/StoredValue.h"

MemoryCloudKeyValueStore::MemoryCloudKeyValueStore(QObject* parent) : CloudKeyValueStore(parent) {}

MemoryCloudKeyValueStore::MemoryCloudKeyValueStore(const QVariantMap& values, QObject* parent)
    : CloudKeyValueStore(parent)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (auto stored = StoredValue::normalized(it.value()))
            m_values.insert(it.key(), *stored);
    }
}

QVariant MemoryCloudKeyValueStore::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

void MemoryCloudKeyValueStore::setValue(const QString& key, const QVariant& value)
{
    const auto stored = StoredValue::storable(key, value);
    if (!stored)
        return;
    QMutexLocker lock(&m_mutex);
    StoredValue::put(m_values, key, *stored);
}

void MemoryCloudKeyValueStore::remove(const QString& key)
{
    setValue(key, QVariant());
}

QStringList MemoryCloudKeyValueStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

bool MemoryCloudKeyValueStore::synchronize()
{
    QMutexLocker lock(&m_mutex);
    ++m_synchronizeCount;
    return true;
}

void MemoryCloudKeyValueStore::simulateExternalChange(const QVariantMap& newValues, Reason reason,
                                                      bool listKeys)
{
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = newValues.cbegin(); it != newValues.cend(); ++it) {
            if (const auto stored = StoredValue::storable(it.key(), it.value()))
                StoredValue::put(m_values, it.key(), *stored);
        }
    }
    Q_EMIT externallyChanged(listKeys ? newValues.keys() : QStringList(), reason);
}

int MemoryCloudKeyValueStore::synchronizeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_synchronizeCount;
}
