#pragma once

#include "platform/CloudKeyValueStore.h"

#include <QMutex>

// The synced store in memory, for tests: changes "from another computer" are made with
// simulateExternalChange().
class MemoryCloudKeyValueStore : public CloudKeyValueStore
{
    Q_OBJECT
public:
    explicit MemoryCloudKeyValueStore(QObject* parent = nullptr);
    MemoryCloudKeyValueStore(const QVariantMap& values, QObject* parent = nullptr);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    bool synchronize() override;

    // Applies values as another computer would (an invalid value removes its key) and announces
    // their keys with the given reason. With listKeys false the announcement carries
    // no keys, as when the store cannot say which changed.
    void simulateExternalChange(const QVariantMap& newValues, Reason reason = Reason::serverChange,
                                bool listKeys = true);

    // How often synchronize() was asked for.
    int synchronizeCount() const;

private:
    mutable QMutex m_mutex;
    QVariantMap m_values;
    int m_synchronizeCount = 0;
};
