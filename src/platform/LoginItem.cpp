#include "platform/LoginItem.h"

#include "platform/AutostartLoginItem.h"

namespace {
LoginItem* g_loginItemOverride = nullptr;
}

LoginItem::~LoginItem() = default;

LoginItem& LoginItem::shared()
{
    if (g_loginItemOverride)
        return *g_loginItemOverride;
    static AutostartLoginItem autostart;
    return autostart;
}

void LoginItem::setShared(LoginItem* item)
{
    g_loginItemOverride = item;
}
