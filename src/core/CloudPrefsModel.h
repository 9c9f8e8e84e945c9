#pragma once

#include <QObject>

// The one object views observe to redraw synced preferences: it announces willChange() after every
// pull that replaced local values, after every write through a CloudStorage, and whenever a writer
// that called CloudPrefs::set() directly asks it to.
class CloudPrefsModel : public QObject
{
    Q_OBJECT
public:
    // Made on first use, on the main thread, and kept for the life of the process.
    static CloudPrefsModel* shared();

    void sendWillChange() { Q_EMIT willChange(); }

Q_SIGNALS:
    void willChange();

private:
    CloudPrefsModel();
};
