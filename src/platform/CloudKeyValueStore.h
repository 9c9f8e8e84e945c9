#pragma once

#include "platform/TypedValues.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The key-value store that follows the user between computers. Same kinds of values as
// KeyValueStore. Changes that arrive from elsewhere are announced by externallyChanged(); the
// store's own writes are not. A store's own reads and writes may come from any thread; its watcher
// and signals belong to the thread that made it.
class CloudKeyValueStore : public QObject, public TypedValues
{
    Q_OBJECT
public:
    // Why values changed from elsewhere.
    enum class Reason
    {
        // Another computer (or the user's sync tool) changed values.
        serverChange,
        // The first download of the store's values after it was set up.
        initialSyncChange,
        // The store went over its size limit and values were dropped.
        quotaViolationChange,
        // The account behind the store changed; values now belong to another account.
        accountChange,
    };
    Q_ENUM(Reason)

    using QObject::QObject;
    ~CloudKeyValueStore() override;

    QVariant value(const QString& key) const override = 0;
    // Stores a value; an invalid QVariant removes the key; a value of another kind is refused.
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // Brings in what changed elsewhere now; false when the store could not be read.
    virtual bool synchronize() = 0;

    // The process-wide store. Tests install their own; nullptr drops the default one and makes a
    // fresh file-backed store on next use. An installed store stays the caller's. Main thread only,
    // both (MainThread.h): work off it receives the values it needs.
    static CloudKeyValueStore& shared();
    static void setShared(CloudKeyValueStore* store);

Q_SIGNALS:
    // The keys whose values changed elsewhere; an empty list when the store cannot say which.
    void externallyChanged(const QStringList& keys, CloudKeyValueStore::Reason reason);
};
