#include "platform/NotificationCenter.h"

#include "platform/AppLifetime.h"
#include "platform/DBusNotificationCenter.h"

namespace {
NotificationCenter* g_notificationOverride = nullptr;
}

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared()
{
    if (g_notificationOverride)
        return *g_notificationOverride;
    // The application object ends it as it goes.
    static AppOwned<DBusNotificationCenter> desktop;
    return desktop.get([] { return new DBusNotificationCenter(QDBusConnection::sessionBus()); });
}

void NotificationCenter::setShared(NotificationCenter* center)
{
    g_notificationOverride = center;
}
