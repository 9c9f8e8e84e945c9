#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class CloudPrefsNotifier;

// The ten preferences that follow the user from computer to computer. They live in the standard
// defaults, where the whole app reads and writes them, and are mirrored to the synced key-value
// store: the mirror pulls synced values that differ into the defaults (announcing the keys it
// replaced) and pushes local values that differ up. A value missing on one side never removes it
// on the other; only set() with an invalid value removes a synced key from both.
namespace CloudPrefs {

// The synced keys in their listed order, and the same keys as a set.
const QStringList& syncedKeyList();
const QSet<QString>& syncedKeys();

// Starts the mirror once, on the main thread; later calls do nothing. It watches the synced store
// for changes from elsewhere and every key-value store of the process for local changes, then
// synchronises, pulls and pushes every synced key, so at launch the synced value wins a conflict.
void start();
bool isStarted();
// The app shell calls this whenever the app becomes active: synchronise, then pull every key.
void applicationDidBecomeActive();

// The synced store's value for the key, else the standard defaults' value, else an invalid
// QVariant; for any key, synced or not. Callable from any thread.
QVariant value(const QString& key);
// Writes the standard defaults (an invalid value removes the key), then pushValue().
void set(const QVariant& value, const QString& key);
// Nothing stored: the default; a Boolean or a number: its truth; anything else (text "true"
// included): false.
bool boolean(const QString& key, bool defaultValue);

// Copies synced values that differ into the standard defaults, then announces the replaced keys.
void pullFromCloud(const QStringList& keys);
// Copies standard-defaults values that differ into the synced store.
void pushToCloud(const QStringList& keys);
// Writes one value into the synced store when the key is synced: text, bytes, arrays of text,
// Booleans, doubles and integers; an invalid value removes the key; other kinds are not pushed.
void pushValue(const QVariant& value, const QString& key);

// Where "CloudPrefs.changed" is announced: after a pull that replaced local values.
CloudPrefsNotifier* notifier();

// Stops the mirror and forgets that it was started, so a test can start it again over fresh stores.
void resetForTesting();

} // namespace CloudPrefs

class CloudPrefsNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The keys whose standard-defaults values a pull just replaced, in the order it visited them;
    // never empty.
    void changed(const QStringList& keys);
};
