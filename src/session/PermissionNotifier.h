#pragma once

#include <QString>

// How a chat screen tells the app's notifications about its chat's permission asks: the app
// registers its notification centre here at start; without one nothing is notified.
class PermissionNotifier
{
public:
    virtual ~PermissionNotifier();

    // An ask arrived: notified at most once per ask, and only while the app is not in front.
    virtual void notifyAsk(const QString& chatKey, const QString& requestId, const QString& title,
                           const QString& tool) = 0;
    // The chat's last ask is settled: its notification goes.
    virtual void clear(const QString& chatKey) = 0;

    static PermissionNotifier* shared();
    static void setShared(PermissionNotifier* notifier);
};
