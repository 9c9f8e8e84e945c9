#pragma once

#include <QObject>

// The number on the app's icon in the dock or launcher.
class Badge : public QObject
{
    Q_OBJECT
public:
    ~Badge() override;

    // Zero or less hides the number.
    virtual void setCount(int count) = 0;
    virtual int count() const = 0;

    // The process-wide badge. Tests install a fake one; nullptr restores the system one.
    static Badge& shared();
    static void setShared(Badge* badge);

protected:
    explicit Badge(QObject* parent = nullptr);
};
