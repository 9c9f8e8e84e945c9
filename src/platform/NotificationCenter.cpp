#include "platform/NotificationCenter.h"

#include "platform/DBusNotificationCenter.h"

namespace {
NotificationCenter* g_override = nullptr;
}

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared()
{
    if (g_override)
        return *g_override;
    static auto* desktop = new DBusNotificationCenter(QDBusConnection::sessionBus());
    return *desktop;
}

void NotificationCenter::setShared(NotificationCenter* center)
{
    g_override = center;
}
