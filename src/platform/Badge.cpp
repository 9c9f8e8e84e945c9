#include "platform/Badge.h"

#include "platform/UnityBadge.h"

#include <QDBusConnection>

namespace {
Badge* g_override = nullptr;
}

Badge::Badge(QObject* parent) : QObject(parent) {}

Badge::~Badge() = default;

Badge& Badge::shared()
{
    if (g_override)
        return *g_override;
    static auto* launcher = new UnityBadge(QDBusConnection::sessionBus());
    return *launcher;
}

void Badge::setShared(Badge* badge)
{
    g_override = badge;
}
