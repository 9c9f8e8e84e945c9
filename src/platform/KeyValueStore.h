#pragma once

#include "platform/TypedValues.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class KeyValueStoreCenter;

// Small typed preferences: the user's standard defaults, and the defaults shared with the widget
// host. A value is a QVariant of one of the kinds StoredValue lists (text, bool, qint64, double,
// bytes, array, dictionary); other integer types are stored as qint64 and float as double, and a
// value of any other kind is refused. A store's own reads and writes may come from any thread; its
// watcher and signals belong to the thread that made it, the main thread for every store the app
// makes.
class KeyValueStore : public QObject, public TypedValues
{
    Q_OBJECT
public:
    explicit KeyValueStore(QObject* parent = nullptr);
    ~KeyValueStore() override;

    QVariant value(const QString& key) const override = 0;
    // Stores a value; an invalid QVariant removes the key. A value of a kind the store cannot keep
    // is refused and leaves the key as it was.
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // Waits until every change made so far is kept for good (on disk, for a file store). Changes
    // reach the disk on their own soon after; the app calls this when it quits.
    virtual void flush() {}

    // The process-wide stores: the user's standard defaults and the defaults shared with the widget
    // host. Tests install their own; nullptr drops any default store and makes a fresh file-backed
    // one on next use, from the environment at that moment. An installed store stays the caller's.
    // Main thread only, like every function of these (MainThread.h): work off it receives the values
    // it needs, read here before it leaves.
    static KeyValueStore& standard();
    static KeyValueStore& group();
    static void setStandard(KeyValueStore* store);
    static void setGroup(KeyValueStore* store);

    // Announces every change of every store made on the main thread (every store the app makes),
    // there. Main thread.
    static KeyValueStoreCenter* center();

Q_SIGNALS:
    // Keys whose values changed, by our own writes or (file stores) by another process.
    void changed(const QStringList& keys);
};

// One place to hear about changes to any store of the process, as a change to any user-defaults
// store is announced by the platform the app was designed for.
class KeyValueStoreCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void storeChanged(KeyValueStore* store, const QStringList& keys);
};
