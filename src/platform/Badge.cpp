#include "platform/Badge.h"

#include "platform/AppLifetime.h"
#include "platform/UnityBadge.h"

#include <QDBusConnection>

namespace {
Badge* g_badgeOverride = nullptr;
}

Badge::Badge(QObject* parent) : QObject(parent) {}

Badge::~Badge() = default;

Badge& Badge::shared()
{
    if (g_badgeOverride)
        return *g_badgeOverride;
    // The application object ends it as it goes.
    static AppOwned<UnityBadge> launcher;
    return launcher.get([] { return new UnityBadge(QDBusConnection::sessionBus()); });
}

void Badge::setShared(Badge* badge)
{
    g_badgeOverride = badge;
}
