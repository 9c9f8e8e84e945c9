#pragma once

#include "platform/KeyValueStore.h"

#include <QMutex>

// A key-value store in memory, for tests and for places that need a store that is not kept.
// Same kinds, refusals and change signals as the file store.
class MemoryKeyValueStore : public KeyValueStore
{
    Q_OBJECT
public:
    explicit MemoryKeyValueStore(QObject* parent = nullptr);
    MemoryKeyValueStore(const QVariantMap& values, QObject* parent = nullptr);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

    // Changes a value as another process would, announcing it like the file store does.
    void simulateExternalChange(const QVariantMap& newValues);

private:
    mutable QMutex m_mutex;
    QVariantMap m_values;
};
