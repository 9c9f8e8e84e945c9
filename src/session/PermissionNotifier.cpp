#include "session/PermissionNotifier.h"

namespace {
PermissionNotifier* g_notifier = nullptr;
} // namespace

PermissionNotifier::~PermissionNotifier()
{
    if (g_notifier == this)
        g_notifier = nullptr;
}

PermissionNotifier* PermissionNotifier::shared()
{
    return g_notifier;
}

void PermissionNotifier::setShared(PermissionNotifier* notifier)
{
    g_notifier = notifier;
}
